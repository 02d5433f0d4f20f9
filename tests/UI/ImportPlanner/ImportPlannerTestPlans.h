#pragma once

#include "Import/ImportPlanModel.h"
#include "Import/ImportPlanModelHarness.h"

#include <memory>
#include <vector>

// Plans in a given shape for the planner's views: the new slots given, then the timeline's
// slots, placed by hand (manual scheme) so that only the test's own edits move anything.
namespace ImportPlannerTestPlans {

using namespace ImportPlanFixtures;
using namespace ImportPlanModelHarness;

struct Shaped {
    Plan plan;
    std::vector<ImportPlanSlot> shape;

    explicit Shaped(std::vector<ImportPlanSlot> newSlots, const VideoTimeline& timeline = {},
                    Opening opening = {.scheme = ImportSchemeKind::manual})
        : plan(shapedOpening(std::move(newSlots), timeline),
               withTimeline(std::move(opening), timeline))
        , shape(plan->planSlots()) {}
    ImportPlanModel& operator*() { return *plan; }
    ImportPlanModel* operator->() { return plan.model.get(); }
    QUuid fileID(const QString& name) const { return plan.rowNamed(name).id; }
    QUuid slotOf(const QString& name) const { return plan.slotOf(name).id; }

private:
    static Opening withTimeline(Opening opening, const VideoTimeline& timeline) {
        opening.timeline = timeline;
        return opening;
    }
};

// One timeline slot at five hours with one file.
inline VideoTimeline oneSlotTimeline() {
    return timelineOf({timelineSlot("05:00:00:00", {timelineVersion(QStringLiteral("/m/x.mov"))})});
}

} // namespace ImportPlannerTestPlans
