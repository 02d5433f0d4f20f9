#pragma once

#include "UI/SlotParts/SlotDropProposal.h"

#include <QUuid>

class SlotListModel;
struct SlotListDragState;

// The drop rules of the extract zone under the slot list: only a version dragged from the list
// is taken, and it becomes a slot of its own.
class TimelineExtractDropDelegate {
public:
    TimelineExtractDropDelegate(QUuid zoneID, SlotListDragState& state, SlotListModel& model);

    void dropEntered();
    SlotDropProposal dropUpdated() const;
    void dropExited();
    bool performDrop();

private:
    QUuid m_zoneID;
    SlotListDragState& m_state;
    SlotListModel& m_model;
};
