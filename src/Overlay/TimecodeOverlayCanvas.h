#pragma once

#include "Overlay/GlyphSet.h"
#include "Overlay/TimecodeGlyphLayout.h"

#include <QRectF>
#include <QString>
#include <optional>

class QPainter;

// Draws one timecode text from a glyph set: the style's plate, then the glyph images. Nothing
// is rasterised here; a frame only places at most one rounded rectangle and the images.
struct TimecodeOverlayCanvas {
    std::optional<GlyphSet> glyphSet;
    QString timecode;
    // Device pixels per point of the screen the set was made for. Each image fills its rect
    // whatever its pixel count, so a set made for another screen still lands in place.
    double displayScale = 1;

    // What the canvas draws; none when there is no set or none of the text's characters has a
    // glyph in it.
    std::optional<TimecodeGlyphLayout> layout() const;

    // Draws into the frame the overlay was given (in the painter's points): the text box is
    // centred in it, so with a frame of the layout's contentSize the plate fills the frame
    // exactly, while glows, outlines and shadows spill out of it by the bleed.
    void draw(QPainter& painter, const QRectF& frame) const;

    // Draws a layout with the canvas's top-left corner at the painter's origin.
    static void draw(QPainter& painter, const TimecodeGlyphLayout& layout,
                     const std::optional<GlyphBackgroundStyle>& background);
};
