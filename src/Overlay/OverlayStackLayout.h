#pragma once

#include "Overlay/OverlayKind.h"
#include "Overlay/OverlayPlacementRequest.h"
#include "Overlay/OverlayRenderPass.h"

#include <QRectF>
#include <QSizeF>
#include <map>
#include <vector>

// Turns the overlays' placement requests into one frame per overlay kind, in the
// canvas's own coordinates (origin top-left, y downwards). Overlays that share an
// anchor are stacked away from the edge in kind order. Nothing is rounded or
// clamped: content larger than the canvas gets negative coordinates.
namespace OverlayStackLayout {

std::map<OverlayKind, QRectF> resolve(const std::vector<OverlayPlacementRequest>& requests,
                                      QSizeF canvas);
// Laid out from all requests together, then only the kinds the pass draws are kept,
// so the timecode sits in the same place whichever pass asks.
std::map<OverlayKind, QRectF> resolve(const std::vector<OverlayPlacementRequest>& requests,
                                      QSizeF canvas, OverlayRenderPass pass);

} // namespace OverlayStackLayout
