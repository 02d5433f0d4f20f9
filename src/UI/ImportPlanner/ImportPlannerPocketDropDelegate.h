#pragma once

#include "UI/SlotParts/SlotDropProposal.h"

#include <QUuid>

class ImportPlanModel;
struct SlotListDragState;

// The drop rules of one planned slot's pocket in the import planner's table: a planned slot
// dropped here merges into this slot, a planned file moves into it. Only what the table's own
// drag state says counts; the dragged text itself is never read.
class ImportPlannerPocketDropDelegate {
public:
    ImportPlannerPocketDropDelegate(QUuid targetSlotID, SlotListDragState& state,
                                    ImportPlanModel& model);

    void dropEntered();
    SlotDropProposal dropUpdated() const;
    void dropExited();
    // Whether the drop was taken; the plan itself may still refuse the change. The drag state
    // is cleared whatever the outcome.
    bool performDrop();

private:
    QUuid m_targetSlotID;
    SlotListDragState& m_state;
    ImportPlanModel& m_model;
};
