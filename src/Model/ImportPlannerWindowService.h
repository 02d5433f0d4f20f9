#pragma once

#include "Import/ImportPlanModel.h"
#include "Platform/AppLanguage.h"

#include <functional>
#include <memory>

// The import planner window as the model uses it. It shows one plan at a time and holds it
// until the user applies or cancels it; then it reports the finish once.
class ImportPlannerWindowService {
public:
    // The plan and whether it was applied.
    using Finish = std::function<void(ImportPlanModel& plan, bool applied)>;

    virtual ~ImportPlannerWindowService() = default;

    // A plan already shown is first finished as not applied and its window closed.
    virtual void show(std::unique_ptr<ImportPlanModel> plan, int fileCount, AppLanguage language,
                      Finish onFinish) = 0;
    // The plan shown now; null while the planner is closed.
    virtual ImportPlanModel* plan() const = 0;
    // The confirm button: applies the plan and, when that succeeds, finishes it as applied.
    // False when no plan is open or the apply failed (the window then stays open).
    virtual bool confirm() = 0;
    // The cancel button: finishes the plan shown as not applied and closes its window; nothing
    // while the planner is closed.
    virtual void cancel() = 0;
    // For the debug channel: moves the first file of the plan's last new slot into the plan's
    // timeline slot at that index; true when that slot then holds a file.
    virtual bool dropFirstVersionIntoTimelineSlot(int index) = 0;
};
