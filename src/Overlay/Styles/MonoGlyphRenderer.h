#pragma once

#include "Overlay/MonoStyleSettings.h"
#include "Overlay/TextGlyphRasterizer.h"
#include "Overlay/TimecodeGlyphRenderer.h"

// Monospaced digits in the chosen colour, slightly tracked, with an optional outline whose width
// is a factor of the font size, and a soft shadow; no plate.
class MonoGlyphRenderer : public TimecodeGlyphRenderer {
public:
    MonoStyleSettings settings;

    explicit MonoGlyphRenderer(MonoStyleSettings settings = {});

    double bleed(double fontSize) const override;
    using TimecodeGlyphRenderer::makeGlyphSet;
    GlyphSet makeGlyphSet(double fontSize, double scale) const override;

    // What every character is drawn with at this font size.
    TextGlyphRasterizer rasterizer(double fontSize) const;
};
