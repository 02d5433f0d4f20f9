#pragma once

#include "Import/ImportPlanApplication.h"

// The owner of the timeline that an applied plan is installed into.
class ImportPlanTimelineHost {
public:
    virtual ~ImportPlanTimelineHost() = default;

    // The timeline as it is now: an applied plan grows this one, not the one the planner
    // opened on, so that what the user did meanwhile stays, and its new slots are placed at
    // the rate this one has or will adopt.
    virtual const VideoTimeline& importPlanTimeline() const = 0;

    // Runs inside the plan's apply, before it returns.
    virtual void applyImportPlan(const ImportPlanApplication& application) = 0;
};
