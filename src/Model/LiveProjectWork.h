#pragma once

#include "Model/ProjectWork.h"

class DawInputService;
class ImportPlannerBridge;
class MovieIntakeService;
class SettingsService;
class TimelineEditorService;

// The project's work as the services hold it: each fills and adopts its own part, and this takes
// them in the one order a session moves in and out.
class LiveProjectWork final : public ProjectWork {
public:
    // The services the work lies in; all must outlive this.
    struct Holders {
        TimelineEditorService& timelineEditor;
        SettingsService& settings;
        DawInputService& dawInput;
        MovieIntakeService& movieIntake;
        ImportPlannerBridge& importPlanner;
    };

    explicit LiveProjectWork(Holders holders)
        : m_holders(holders) {}

    ProjectSession capture() const override;
    const VideoTimeline& timeline() const override;
    void adopt(const ProjectSession& session) override;
    void endOpenImportPlan() override;

private:
    Holders m_holders;
};
