#pragma once

#include "Overlay/OverlayFontWeight.h"
#include "Overlay/TextWatermarkRasterKey.h"
#include "Overlay/WatermarkRaster.h"

#include <QFont>
#include <QList>
#include <QRawFont>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <optional>

// Measures the text watermark and renders it, all lines at once, from glyph outlines into one
// bitmap at the backing scale, with an optional outline around the letters. Lines are laid out by
// Qt's text layout, so characters the font lacks come from the system's fallback fonts, measured
// and drawn in those fonts.
//
// Main thread only: Qt's font database is.
struct TextWatermarkRasterizer {
    // A font at a drawing size in points, which may be fractional. Qt's font database loads faces
    // at whole pixel sizes only, so the text is laid out at a fixed reference size without hinting
    // and every length is scaled to the drawing size, as the outlines are.
    struct DrawingFont {
        // At referencePixelSize, unhinted, font merging on.
        QFont layoutFont;
        // Points.
        double size = 0;
    };

    struct Measurement {
        QStringList lines;
        // One per line: the typographic width, 0 for an empty line.
        QList<double> lineWidths;
        // Ascent + descent of the font.
        double lineHeight = 0;
        double ascent = 0;
        // The widest line; 0 without lines.
        double width = 0;
        // lineHeight × n + lineGapFactor × size × (max(n, 1) − 1) for n lines.
        double height = 0;
    };

    static constexpr double referencePixelSize = 256;
    // The gap between lines, a share of the font size.
    static constexpr double lineGapFactor = 0.22;
    // The padding round the text without an outline, a share of the font size.
    static constexpr double paddingFactor = 0.05;
    // The outline's width per unit of the settings' factor, a share of the font size.
    static constexpr double outlineFactor = 0.02;

    // Split at every line break: U+000A … U+000D, U+0085, U+2028, U+2029, with a CR LF pair one
    // break (text pasted from other systems would otherwise grow an empty line after each line).
    // Trailing empty lines are dropped, but one line always stays: a text without content gives
    // one empty line.
    static QStringList lines(const QString& text);

    // The chosen font (a copy of the resolved font, whose weight is its own) or, without one, the
    // system font at `weight`; at `size` points.
    static DrawingFont drawingFont(const std::optional<QRawFont>& resolvedFont,
                                   OverlayFontWeight weight, double size);

    static Measurement measure(const QString& text, const DrawingFont& font);

    // The stroke width in points (0 without an outline) and the padding round the text.
    static double strokeWidth(const TextWatermarkRasterKey& key);
    static double padding(const TextWatermarkRasterKey& key);

    // The largest font size, at most key.fontSize, whose bitmap (text and padding, in points) is
    // neither wider nor taller than `frame`. The controller's size rules look at one direction at
    // most (fit mode only at the width), so without this a short text such as "." fitted to a 4K
    // frame would ask for a bitmap of about a gigabyte, and a long text in manual mode one far
    // wider than the picture. A key with nothing to draw keeps its size.
    static double fontSizeFitting(const TextWatermarkRasterKey& key,
                                  const std::optional<QRawFont>& resolvedFont, QSizeF frame);

    // None when the text measures 0.5 points or less either way or no bitmap can be made.
    // The raster's size is the text's plus the padding on every side, in points; the image is
    // that × key.backingScale, rounded up.
    static std::optional<WatermarkRaster> makeRaster(const TextWatermarkRasterKey& key,
                                                     const std::optional<QRawFont>& resolvedFont);
};
