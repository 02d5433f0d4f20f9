#pragma once

#include "Project/ProjectSession.h"
#include "Timeline/VideoTimeline.h"

// The live work a project holds: its timeline and the settings it saves. The open project takes
// it as a session for a save or a recovery copy, and hands it a project's session to adopt when
// a project opens, is made new or is recovered.
class ProjectWork {
public:
    virtual ~ProjectWork() = default;

    // The live work as a project's session.
    virtual ProjectSession capture() const = 0;
    // The live timeline, as the open project's lines count its slots.
    virtual const VideoTimeline& timeline() const = 0;
    // A project's session replaces the live work, in a fixed order; nothing is stored, and the
    // project is not marked changed.
    virtual void adopt(const ProjectSession& session) = 0;
    // A plan open in the import planner ends as not applied: it was made for the work about to
    // be replaced.
    virtual void endOpenImportPlan() = 0;
};
