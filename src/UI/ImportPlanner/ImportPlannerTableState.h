#pragma once

#include "UI/SlotParts/SlotListDragState.h"

#include <QUuid>
#include <set>

// What the planner's window keeps of its table while it is open; a new window starts empty.
struct ImportPlannerTableState {
    std::set<QUuid> selection;
    SlotListDragState dragState;
    std::set<QUuid> collapsedSlotIDs;
};
