#pragma once

#include <QImage>
#include <QSizeF>

// One rasterised character of a timecode. The image is larger than the glyph's advance box: what
// a style draws outside the box (outline, shadow, glow) lies in the margin, so the two offsets
// say where the pen position and the baseline are inside the image.
struct RenderedGlyph {
    // Pixels = points × backing scale, rounded up.
    QImage image;
    // The image's size in points.
    QSizeF size;
    // From this glyph's origin to the next glyph's origin, in points.
    double advance = 0;
    // From the image's left edge to the glyph's origin (the pen position), in points.
    double leadingOffset = 0;
    // From the image's top edge down to the baseline, in points.
    double baselineOffset = 0;

    bool operator==(const RenderedGlyph&) const = default;
};
