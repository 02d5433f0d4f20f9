#pragma once

#include "Overlay/OverlayKind.h"

// The two layers overlays are drawn in. The collapsing layer (the watermarks) lives
// inside the picture canvas and takes part in its transitions; the persistent layer
// (the timecode) sits above the waveform band and stays visible when the picture goes.
enum class OverlayRenderPass { collapsing, persistent };

namespace OverlayRenderPasses {
constexpr bool draws(OverlayRenderPass pass, OverlayKind kind) {
    const bool collapsingKind = static_cast<int>(kind) < 2;
    return pass == OverlayRenderPass::collapsing ? collapsingKind : !collapsingKind;
}
} // namespace OverlayRenderPasses
