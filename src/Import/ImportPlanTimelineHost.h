#pragma once

#include "Import/ImportPlanApplication.h"

// The owner of the timeline that an applied plan is installed into.
class ImportPlanTimelineHost {
public:
    virtual ~ImportPlanTimelineHost() = default;

    // Runs inside the plan's apply, before it returns.
    virtual void applyImportPlan(const ImportPlanApplication& application) = 0;
};
