#pragma once

#include "Overlay/RGBAColor.h"

// The plate drawn behind a whole timecode; it extends beyond the text by the insets (points).
struct GlyphBackgroundStyle {
    RGBAColor color;
    double cornerRadius = 0;
    double horizontalInset = 0;
    double verticalInset = 0;

    bool operator==(const GlyphBackgroundStyle&) const = default;
};
