/*
 * Recolours an image in place. The controls become one integer matrix and offset, computed before
 * any pixel is touched, and the same row loop then applies them either on the calling thread or
 * over bands of rows in the shared pool. The bands write to separate rows and only read the map,
 * so they need no locks.
 */
#include "Platform/PictureColorFilter.h"
#include "Platform/ParallelWorkPool.h"

#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <array>
#include <cmath>
#include <thread>
#include <vector>

namespace {

constexpr int kShift = 14;
// 1.0 in fixed point: 16384.
constexpr int32_t kOne = 1 << kShift;

struct AffineMap {
    // out = (m · rgb + offset) >> kShift, rows r, g, b.
    std::array<std::array<int32_t, 3>, 3> m{};
    int32_t offset = 0;
};

AffineMap affineMapFor(const PictureColorFilter::Controls& a) {
    constexpr std::array<double, 3> luma{0.2125, 0.7154, 0.0721};
    const double k = a.contrast;
    const double s = a.saturation;
    AffineMap map;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            // Each row's weights sum to the contrast, so greys stay grey. With contrast 1 and
            // saturation 0.5, green's weight in its own row is 0.5 · 0.7154 + 0.5 = 0.8577, stored
            // as 14053.
            const double value = k * (1.0 - s) * luma[column] + (row == column ? k * s : 0.0);
            map.m[row][column] = static_cast<int32_t>(std::lround(value * kOne));
        }
    }
    // In 0…255 units, plus a half for rounding.
    map.offset =
        static_cast<int32_t>(std::lround((255.0 * (k * (a.brightness - 0.5) + 0.5)) * kOne)) +
        kOne / 2;
    return map;
}

inline uint32_t clampComponent(int32_t v) {
    // Shifted before clamping: a negative sum rounds down, stays negative and ends at 0.
    v >>= kShift;
    return static_cast<uint32_t>(std::clamp(v, 0, 255));
}

void filterRows(QImage& image, int firstRow, int endRow, const AffineMap& map) {
    const int width = image.width();
    const auto& m = map.m;
    for (int y = firstRow; y < endRow; ++y) {
        auto* line = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const uint32_t pixel = line[x];
            const int32_t r = static_cast<int32_t>((pixel >> 16) & 0xff);
            const int32_t g = static_cast<int32_t>((pixel >> 8) & 0xff);
            const int32_t b = static_cast<int32_t>(pixel & 0xff);
            const uint32_t outR =
                clampComponent(m[0][0] * r + m[0][1] * g + m[0][2] * b + map.offset);
            const uint32_t outG =
                clampComponent(m[1][0] * r + m[1][1] * g + m[1][2] * b + map.offset);
            const uint32_t outB =
                clampComponent(m[2][0] * r + m[2][1] * g + m[2][2] * b + map.offset);
            // The top byte passes through, so ARGB32 keeps its alpha.
            line[x] = (pixel & 0xff000000u) | (outR << 16) | (outG << 8) | outB;
        }
    }
}

} // namespace

void PictureColorFilter::apply(QImage& image, const Controls& controls) {
    if (controls.isIdentity() || image.isNull()) {
        return;
    }
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32) {
        image.convertTo(QImage::Format_RGB32);
    }
    const AffineMap map = affineMapFor(controls);
    // Detach once here, not in every band.
    image.bits();
    const int height = image.height();
    const int bands =
        static_cast<int>(std::clamp<unsigned>(std::thread::hardware_concurrency(), 1u, 8u));
    if (bands == 1 || height < 64) {
        filterRows(image, 0, height, map);
        return;
    }
    std::vector<std::pair<int, int>> ranges;
    // Rounded up so that no rows are left over: 100 rows in 8 bands make seven of 13 and a last
    // one of 9.
    const int rowsPerBand = (height + bands - 1) / bands;
    for (int first = 0; first < height; first += rowsPerBand) {
        ranges.emplace_back(first, std::min(height, first + rowsPerBand));
    }
    // Blocks until every band is done, which keeps the captured references to the image and map
    // valid.
    QtConcurrent::blockingMap(ParallelWorkPool::pool(), ranges,
                              [&](const std::pair<int, int>& range) {
                                  filterRows(image, range.first, range.second, map);
                              });
}
