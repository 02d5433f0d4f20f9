#include "Overlay/TimecodeGlyphLayout.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace {

// The glyphs of the text's characters in order. A character is what the reader sees as one
// (a grapheme): a digit carrying a combining mark is not that digit and has no glyph.
std::vector<const RenderedGlyph*> keptGlyphs(const GlyphSet& glyphSet, const QString& text) {
    std::vector<const RenderedGlyph*> kept;
    kept.reserve(static_cast<size_t>(text.size()));
    const auto keep = [&](QStringView character) {
        if (character.size() != 1)
            return;
        const auto found = glyphSet.glyphs.find(character.front());
        if (found != glyphSet.glyphs.end())
            kept.push_back(&found->second);
    };
    // Timecode texts are plain ASCII, where every code unit is a character of its own (the one
    // exception, CR LF, has no glyph either way); only other texts need the boundary search.
    const bool plain =
        std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (plain) {
        for (qsizetype i = 0; i < text.size(); ++i)
            keep(QStringView(text).sliced(i, 1));
        return kept;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        keep(QStringView(text).sliced(start, end - start));
        start = end;
    }
    return kept;
}

} // namespace

std::optional<TimecodeGlyphLayout> TimecodeGlyphLayout::make(const GlyphSet& glyphSet,
                                                             const QString& timecode) {
    const std::vector<const RenderedGlyph*> kept = keptGlyphs(glyphSet, timecode);
    if (kept.empty())
        return std::nullopt;

    const double ascent = glyphSet.metrics.ascent;
    const double descent = glyphSet.metrics.descent;
    double horizontalBleed = 0;
    double verticalBleed = 0;
    double advances = 0;
    for (const RenderedGlyph* glyph : kept) {
        horizontalBleed = std::max({horizontalBleed, glyph->leadingOffset,
                                    glyph->size.width() - glyph->leadingOffset - glyph->advance});
        verticalBleed = std::max({verticalBleed, glyph->baselineOffset - ascent,
                                  glyph->size.height() - glyph->baselineOffset - descent});
        advances += glyph->advance;
    }
    const double horizontalInset = glyphSet.background ? glyphSet.background->horizontalInset : 0;
    const double verticalInset = glyphSet.background ? glyphSet.background->verticalInset : 0;

    TimecodeGlyphLayout layout;
    layout.contentSize =
        QSizeF(advances + 2 * horizontalInset, ascent + descent + 2 * verticalInset);
    layout.bleed = QSizeF(horizontalBleed, verticalBleed);
    layout.canvasSize = QSizeF(layout.contentSize.width() + 2 * horizontalBleed,
                               layout.contentSize.height() + 2 * verticalBleed);
    layout.backgroundRect = QRectF(QPointF(horizontalBleed, verticalBleed), layout.contentSize);

    double pen = horizontalBleed + horizontalInset;
    const double baseline = verticalBleed + verticalInset + ascent;
    layout.placements.reserve(kept.size());
    for (const RenderedGlyph* glyph : kept) {
        layout.placements.push_back(
            {*glyph, QRectF(QPointF(pen - glyph->leadingOffset, baseline - glyph->baselineOffset),
                            glyph->size)});
        pen += glyph->advance;
    }
    return layout;
}
