#pragma once

#include "UI/SlotParts/SlotDropProposal.h"

#include <QUuid>

class ImportPlanModel;
struct SlotListDragState;

// The drop rules of the extract zone under the planner's new slots: a planned file dropped
// here becomes a slot of its own; a dragged slot is never taken.
class ImportPlannerExtractDropDelegate {
public:
    ImportPlannerExtractDropDelegate(QUuid zoneID, SlotListDragState& state,
                                     ImportPlanModel& model);

    void dropEntered();
    SlotDropProposal dropUpdated() const;
    void dropExited();
    // Whether the drop was taken; the drag state is cleared whatever the outcome.
    bool performDrop();

private:
    QUuid m_zoneID;
    SlotListDragState& m_state;
    ImportPlanModel& m_model;
};
