#pragma once

#include "Overlay/GlyphSet.h"
#include "Overlay/RenderedGlyph.h"

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>
#include <vector>

// Where each glyph image of a timecode text goes, in points on a canvas whose origin is its
// top-left corner, y downwards. The text box (contentSize) is what the overlay occupies; the
// canvas adds the bleed on every side so that outlines, glows and shadows are not cut.
struct TimecodeGlyphLayout {
    struct Placement {
        RenderedGlyph glyph;
        // Of the image's size in points.
        QRectF rect;
    };

    QSizeF contentSize;
    QSizeF bleed;
    QSizeF canvasSize;
    QRectF backgroundRect;
    std::vector<Placement> placements;

    // None when no character of the text has a glyph in the set. Characters without a glyph
    // take no room.
    static std::optional<TimecodeGlyphLayout> make(const GlyphSet& glyphSet,
                                                   const QString& timecode);
};
