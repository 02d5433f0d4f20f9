#pragma once

#include "Overlay/OverlayKind.h"
#include "Overlay/OverlayPosition.h"

#include <QSizeF>

// What one overlay asks of the stack layout. Sizes and margins are in points.
struct OverlayPlacementRequest {
    OverlayKind kind = OverlayKind::timecode;
    OverlayPosition position = OverlayPosition::bottomRight;
    QSizeF contentSize;
    // Distance from the picture edges at the anchor; half of it is also the gap to the
    // overlay stacked before it at the same anchor.
    double marginPoints = 0;
    // Centred in the canvas on both axes, outside any stack.
    bool ignoresPosition = false;

    bool operator==(const OverlayPlacementRequest&) const = default;
};
