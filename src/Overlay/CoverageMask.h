#pragma once

#include <QImage>
#include <QRect>
#include <optional>

class QPainterPath;
class QTransform;

// One shape's antialiased coverage at device resolution, placed in device pixels of the image
// it will be laid on (which it may overhang). The drawn styles rasterise and blur each shape
// once per glyph set and then lay colours through the masks, which is far cheaper than asking
// the painter for every translucent, blurred fill.
struct CoverageMask {
    QRect region;
    // Format_Alpha8, the size of the region; null when there is nothing to cover.
    QImage coverage;

    bool isEmpty() const { return coverage.isNull(); }

    // The filled path's coverage, with `reach` transparent pixels around it (room for a blur
    // to spread into), cut to `limit` when one is given. Paths whose device bounds are not
    // finite or absurdly large give an empty mask.
    static CoverageMask of(const QPainterPath& path, const QTransform& toDevice, int reach = 0,
                           const std::optional<QRect>& limit = std::nullopt);

    // What the mask casts when drawn at this opacity as a shadow or glow: its coverage times
    // the opacity, blurred by a Gaussian of σ device pixels, over the mask's region grown by as
    // far as the blur spreads and cut to `limit` when one is given.
    CoverageMask blurred(double opacity, double sigma,
                         const std::optional<QRect>& limit = std::nullopt) const;
};
