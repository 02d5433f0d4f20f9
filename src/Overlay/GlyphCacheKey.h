#pragma once

#include "Overlay/TimecodeOverlayStyle.h"

#include <cstdint>

// Everything a timecode glyph set depends on. Two keys are equal only when all four fields are;
// the two sizes are compared exactly, so any change of font size or display scale rebuilds.
struct GlyphCacheKey {
    TimecodeOverlayStyle style = TimecodeOverlayStyle::classic;
    // The active style's parameter hash (TimecodeOverlaySettings::styleParametersHash).
    int64_t styleParametersHash = 0;
    // Points.
    double fontSize = 0;
    // Device pixels per point.
    double backingScale = 0;

    bool operator==(const GlyphCacheKey&) const = default;
};
