#pragma once

#include "support/ScreenText.h"

#include <QHash>
#include <QImage>
#include <QRect>
#include <QRegion>
#include <algorithm>
#include <optional>

// What the screen shows of the parts of a control that are not text (a check box's square and
// its tick, the chosen segment of a segmented control) and of where things were painted: colours
// and boxes read from a screen photograph, compared by the contrast ratio of WCAG 2 as
// ScreenText does for text. No palette is looked at.
namespace ScreenParts {

// The colour most pixels of the region have; none when no pixel of it lies on the photograph.
inline std::optional<QRgb> dominant(const QImage& screen, const QRegion& region) {
    QHash<QRgb, int> counts;
    for (const QRect& rect : region.intersected(screen.rect())) {
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x) {
                ++counts[screen.pixel(x, y) | 0xFF000000u];
            }
        }
    }
    std::optional<QRgb> result;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            result = it.key();
        }
    }
    return result;
}

// The ground around a rectangle: the colour most pixels have in a ring `width` pixels wide that
// begins `gap` pixels outside it.
inline std::optional<QRgb> groundAround(const QImage& screen, QRect rect, int gap = 2,
                                        int width = 3) {
    const QRect outer = rect.adjusted(-(gap + width), -(gap + width), gap + width, gap + width);
    const QRect inner = rect.adjusted(-gap, -gap, gap, gap);
    return dominant(screen, QRegion(outer).subtracted(QRegion(inner)));
}

// The pixel of the region that stands out most from `against`, and by how much.
struct Strongest {
    QRgb colour = 0;
    double ratio = 1;
};

inline Strongest strongest(const QImage& screen, const QRegion& region, QRgb against) {
    Strongest result{against, 1};
    for (const QRect& rect : region.intersected(screen.rect())) {
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x) {
                const QRgb pixel = screen.pixel(x, y) | 0xFF000000u;
                const double ratio = ScreenText::contrast(pixel, against);
                if (ratio > result.ratio) {
                    result = {pixel, ratio};
                }
            }
        }
    }
    return result;
}

// The smallest rectangle holding every pixel of `rect` that differs from the ground by at least
// `atLeast`: where something was painted. Empty when nothing was.
inline QRect inkBox(const QImage& screen, QRect rect, QRgb ground, double atLeast = 1.5) {
    rect = rect.intersected(screen.rect());
    int left = rect.right() + 1;
    int right = rect.left() - 1;
    int top = rect.bottom() + 1;
    int bottom = rect.top() - 1;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (ScreenText::contrast(screen.pixel(x, y) | 0xFF000000u, ground) >= atLeast) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return left > right ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace ScreenParts
