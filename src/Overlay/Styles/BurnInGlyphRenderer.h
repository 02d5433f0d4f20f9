#pragma once

#include "Overlay/BurnInStyleSettings.h"
#include "Overlay/RGBAColor.h"
#include "Overlay/TimecodeGlyphRenderer.h"

#include <QChar>
#include <QRawFont>
#include <array>
#include <map>
#include <optional>

// Timecode burnt into film by a hot character generator: white glyphs of the system font inside a
// layered amber-to-white glow whose strength follows the intensity and whose hue follows the
// warmth. Digits share one advance so that a counting timecode does not jitter.
class BurnInGlyphRenderer : public TimecodeGlyphRenderer {
public:
    // One ring of the glow: the glyph filled in `color` while casting a shadow of that colour
    // without offset, `blur` device pixels wide (like every glyph shadow, not scaled with the
    // backing scale).
    struct GlowLayer {
        RGBAColor color;
        double blur = 0;

        bool operator==(const GlowLayer&) const = default;
    };

    explicit BurnInGlyphRenderer(BurnInStyleSettings settings = BurnInStyleSettings::standard());

    BurnInStyleSettings settings;

    // fontSize / 100 × 58 × intensity.
    double bleed(double fontSize) const override;
    GlyphSet makeGlyphSet(double fontSize, double scale) const override;
    // The glow margin shrinks to the limit; the widest layer keeps its full blur and is cut off.
    GlyphSet makeGlyphSet(double fontSize, double scale, double bleedLimit) const override;

    // The five layers for this font size, widest and reddest first.
    std::array<GlowLayer, 5> glowLayers(double fontSize) const;

    // The system font at fontSize points in the weight of the style.
    static QRawFont font(double fontSize, BurnInWeight weight);

    // Every digit narrower than the widest present digit gets the widest advance, its image
    // centred in it; ":" and "-" stay as they are.
    static std::map<QChar, RenderedGlyph> forceTabularDigits(std::map<QChar, RenderedGlyph> glyphs);

private:
    // Working memory for the glow, reused from glyph to glyph of a set.
    struct Canvas;

    GlyphSet buildGlyphSet(double fontSize, double scale, std::optional<double> bleedLimit) const;
    std::optional<RenderedGlyph> renderGlyph(QChar character, const QRawFont& rawFont,
                                             double fontSize, double scale,
                                             std::optional<double> bleedLimit,
                                             Canvas& canvas) const;
    // The font's glyph for the character, 0 when it has none.
    static quint32 glyphIndex(QChar character, const QRawFont& rawFont);
};
