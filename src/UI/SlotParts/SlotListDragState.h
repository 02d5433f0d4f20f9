#pragma once

#include "UI/SlotParts/SlotDragPayload.h"

#include <QUuid>
#include <optional>

// The part of a slot list's view state that drags and drops read and write: what a drag begun
// in the list carries, the pocket (or extract zone) it is over, and whether the pointer is in
// that pocket's merge band. Lost with the list; never saved.
struct SlotListDragState {
    std::optional<SlotDragPayload> drag;
    std::optional<QUuid> dropTargetID;
    bool isPointerInsideTargetPocket = false;

    // A drag ended, dropped or not.
    void clear() { *this = SlotListDragState{}; }

    bool operator==(const SlotListDragState&) const = default;
};
