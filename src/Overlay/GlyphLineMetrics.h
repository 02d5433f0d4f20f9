#pragma once

// The ascent and descent, in points, of the line the glyphs of a set sit on.
struct GlyphLineMetrics {
    double ascent = 0;
    double descent = 0;

    bool operator==(const GlyphLineMetrics&) const = default;
};
