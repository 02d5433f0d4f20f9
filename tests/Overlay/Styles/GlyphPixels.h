#pragma once

#include "Overlay/RenderedGlyph.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>

// Reading glyph images the way the styles write them: RGBA8888, premultiplied.
namespace GlyphPixels {

struct Pixel {
    int red, green, blue, alpha;
    bool operator==(const Pixel&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Pixel& p) {
    return out << "(" << p.red << ", " << p.green << ", " << p.blue << ", " << p.alpha << ")";
}

// Premultiplied components as stored.
inline Pixel pixelAt(const QImage& image, int x, int y) {
    const uchar* p = image.constScanLine(y) + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

// The pixel under a point of a style's design grid of `unit` points a step, whose cell is
// `cellHeight` points high and stands on the baseline (an unslanted glyph).
inline Pixel gridPixel(const RenderedGlyph& glyph, double scale, double unit, double cellHeight,
                       double gridX, double gridY) {
    const int x = static_cast<int>(std::floor((glyph.leadingOffset + gridX * unit) * scale));
    const int y =
        static_cast<int>(std::floor((glyph.baselineOffset - cellHeight + gridY * unit) * scale));
    return pixelAt(glyph.image, x, y);
}

// The largest difference of any component of two images of one size.
inline int largestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const Pixel p = pixelAt(a, x, y);
            const Pixel q = pixelAt(b, x, y);
            largest = std::max({largest, std::abs(p.red - q.red), std::abs(p.green - q.green),
                                std::abs(p.blue - q.blue), std::abs(p.alpha - q.alpha)});
        }
    }
    return largest;
}

} // namespace GlyphPixels
