#pragma once

#include "Overlay/ClassicStyleSettings.h"
#include "Overlay/TextGlyphRasterizer.h"
#include "Overlay/TimecodeGlyphRenderer.h"

// White monospaced digits with a black outline and a soft shadow, on a dark plate; inverted,
// black digits with a white outline on a light plate.
class ClassicGlyphRenderer : public TimecodeGlyphRenderer {
public:
    ClassicStyleSettings settings;

    explicit ClassicGlyphRenderer(ClassicStyleSettings settings = {});

    double bleed(double fontSize) const override;
    using TimecodeGlyphRenderer::makeGlyphSet;
    GlyphSet makeGlyphSet(double fontSize, double scale) const override;

    // What every character is drawn with at this font size.
    TextGlyphRasterizer rasterizer(double fontSize) const;
    // The plate, when the settings show one.
    std::optional<GlyphBackgroundStyle> plate(double fontSize) const;
};
