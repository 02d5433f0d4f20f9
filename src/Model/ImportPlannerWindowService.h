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
};
