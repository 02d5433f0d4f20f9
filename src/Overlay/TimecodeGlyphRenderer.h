#pragma once

#include "Overlay/GlyphSet.h"

#include <QChar>
#include <array>
#include <functional>
#include <optional>

// A glyph style: renders the twelve characters a timecode can contain once per style, size and
// backing scale, so that every frame only places images. Renderers are plain values without
// state, called on the main thread.
//
// A subclass that overrides one form of makeGlyphSet should bring the other into scope
// (`using TimecodeGlyphRenderer::makeGlyphSet;`).
class TimecodeGlyphRenderer {
public:
    virtual ~TimecodeGlyphRenderer() = default;

    // How far (points) the style may draw beyond a glyph's advance box on each side.
    virtual double bleed(double fontSize) const = 0;
    // The set for a font size in points and a backing scale (device pixels per point).
    virtual GlyphSet makeGlyphSet(double fontSize, double scale) const = 0;
    // The same, keeping what is drawn outside the advance box within bleedLimit (points). A style
    // whose margin cannot shrink ignores the limit; this standard form does.
    virtual GlyphSet makeGlyphSet(double fontSize, double scale, double bleedLimit) const;

    // "0" to "9", ":" and "-" in this order; every set is built for exactly these.
    static const std::array<QChar, 12>& timecodeGlyphSet();

    // bleed(fontSize), lowered to the limit when one is given and smaller.
    double effectiveBleed(double fontSize, std::optional<double> limit) const;

protected:
    using CharacterRendering = std::function<std::optional<RenderedGlyph>(QChar)>;

    // The standard way of building a set: each timecode character in order through the style's
    // per-character rendering, leaving out those that gave nothing, then the plate and metrics.
    static GlyphSet makeStandardGlyphSet(const CharacterRendering& renderCharacter,
                                         std::optional<GlyphBackgroundStyle> background,
                                         GlyphLineMetrics metrics);
};
