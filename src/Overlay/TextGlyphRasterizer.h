#pragma once

#include "Overlay/RGBAColor.h"
#include "Overlay/RenderedGlyph.h"

#include <QChar>
#include <QFont>
#include <QRawFont>
#include <optional>

// Rasterises one character of a font into a glyph image with a margin of 0.4 × font size on every
// side, in which the outline and the shadow are drawn: shadow first (cast by the outline when
// there is one, else by the fill), then the outline centred on the glyph's edge, then the fill.
struct TextGlyphRasterizer {
    // A soft shadow cast straight downwards; blur and offset as the styles give them.
    struct Shadow {
        RGBAColor color;
        double blur = 0;
        double offset = 0;

        bool operator==(const Shadow&) const = default;
    };

    // At the requested font size.
    QRawFont font;
    // Points added to every glyph's advance.
    double tracking = 0;
    RGBAColor fillColor{1, 1, 1, 1};
    // None: no outline.
    std::optional<RGBAColor> strokeColor;
    // Points; no outline is drawn unless it is above 0.
    double strokeWidth = 0;
    std::optional<Shadow> shadow;

    // Nothing when the font has no glyph for the character or no bitmap can be made. A glyph
    // without an outline (a space) gives an empty image of the full size.
    std::optional<RenderedGlyph> render(QChar character, double fontSize, double scale) const;

    // The system's monospaced font at this size (points) and weight, with unhinted outlines and
    // advances so that the geometry follows the font's design.
    static QRawFont monospacedSystemFont(double size, QFont::Weight weight);
};
