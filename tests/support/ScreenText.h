#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QRect>
#include <algorithm>
#include <cmath>
#include <optional>

// Text as the screen shows it: the glyph pixels of a rectangle of a screen photograph against
// the ground beside them, by the contrast ratio of WCAG 2. No palette is looked at: what counts is
// what was painted.
namespace ScreenText {

// WCAG 2 relative luminance of an sRGB colour.
inline double luminance(QRgb colour) {
    const auto channel = [](int value) {
        const double v = value / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) +
           0.0722 * channel(qBlue(colour));
}

inline double contrast(QRgb a, QRgb b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct Measure {
    // The colour most pixels of the rectangle have: the ground the text stands on.
    QRgb ground = 0;
    // The glyph pixel that stands out most from it: the core of a stroke, where antialiasing
    // leaves the text's own colour.
    QRgb glyph = 0;
    double ratio = 1;
    // Pixels that differ from the ground at all: none means no text was painted there.
    int inkPixels = 0;
};

// The text painted in `rect` of the screen photograph; none when the rectangle lies off the
// photograph.
inline std::optional<Measure> measure(const QImage& screen, QRect rect) {
    rect = rect.intersected(screen.rect());
    if (rect.width() < 2 || rect.height() < 2) {
        return std::nullopt;
    }
    QHash<QRgb, int> counts;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            ++counts[screen.pixel(x, y) | 0xFF000000u];
        }
    }
    Measure result;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            result.ground = it.key();
        }
    }
    result.glyph = result.ground;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QRgb pixel = screen.pixel(x, y) | 0xFF000000u;
            if (pixel == result.ground) {
                continue;
            }
            ++result.inkPixels;
            const double ratio = contrast(pixel, result.ground);
            if (ratio > result.ratio) {
                result.ratio = ratio;
                result.glyph = pixel;
            }
        }
    }
    return result;
}

// The columns of `rect` in which some pixel differs from the ground by more than a trace, from
// left to right: where ink was painted.
inline std::vector<int> inkColumns(const QImage& screen, QRect rect, QRgb ground,
                                   double atLeast = 1.5) {
    std::vector<int> columns;
    rect = rect.intersected(screen.rect());
    for (int x = rect.left(); x <= rect.right(); ++x) {
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            if (contrast(screen.pixel(x, y) | 0xFF000000u, ground) >= atLeast) {
                columns.push_back(x);
                break;
            }
        }
    }
    return columns;
}

} // namespace ScreenText
