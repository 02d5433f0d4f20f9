/*
 * Supplies what the glyph styles share: the fixed character list, the bleed arithmetic and the
 * loop that turns a per-character callback into a set.
 */
#include "Overlay/TimecodeGlyphRenderer.h"

#include <algorithm>

GlyphSet TimecodeGlyphRenderer::makeGlyphSet(double fontSize, double scale,
                                             double /*bleedLimit*/) const {
    // Calls the style's own two-argument form, so a style that overrides only that one returns the
    // same full set for each limit the glyph cache tries.
    return makeGlyphSet(fontSize, scale);
}

const std::array<QChar, 12>& TimecodeGlyphRenderer::timecodeGlyphSet() {
    static const std::array<QChar, 12> characters{
        QChar(u'0'), QChar(u'1'), QChar(u'2'), QChar(u'3'), QChar(u'4'), QChar(u'5'),
        QChar(u'6'), QChar(u'7'), QChar(u'8'), QChar(u'9'), QChar(u':'), QChar(u'-')};
    return characters;
}

double TimecodeGlyphRenderer::effectiveBleed(double fontSize, std::optional<double> limit) const {
    const double full = bleed(fontSize);
    // With a full bleed of 12, a limit of 5 gives 5 and a limit of 20 leaves 12.
    return limit ? std::min(full, *limit) : full;
}

GlyphSet TimecodeGlyphRenderer::makeStandardGlyphSet(const CharacterRendering& renderCharacter,
                                                     std::optional<GlyphBackgroundStyle> background,
                                                     GlyphLineMetrics metrics) {
    GlyphSet set;
    for (const QChar character : timecodeGlyphSet()) {
        if (auto glyph = renderCharacter(character)) {
            set.glyphs.emplace(character, std::move(*glyph));
        }
    }
    set.background = background;
    set.metrics = metrics;
    return set;
}
