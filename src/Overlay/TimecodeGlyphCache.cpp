#include "Overlay/TimecodeGlyphCache.h"

#include "Platform/HostClock.h"
#include "Platform/NumberText.h"

GlyphSet TimecodeGlyphCache::glyphSet(const GlyphCacheKey& key, const MakeRenderer& makeRenderer) {
    if (m_key && *m_key == key && m_glyphSet) {
        return *m_glyphSet;
    }

    const double start = HostClock::nowSeconds();
    const std::unique_ptr<TimecodeGlyphRenderer> renderer = makeRenderer();
    GlyphSet result = renderer->makeGlyphSet(key.fontSize, key.backingScale);

    // A set over the budget is narrowed: the largest bleed limit found in a fixed number of
    // halvings that keeps the set within the budget. When none does, half the bleed is used
    // and the set stays over the budget, which the clamp line reports.
    std::optional<std::pair<double, double>> clamp; // requested, applied
    if (result.byteCost() > budgetBytes) {
        // Only one large set at a time besides the cached one: the full set goes first, and
        // each trial is released before the next is built.
        result = GlyphSet{};
        const double requested = renderer->bleed(key.fontSize);
        double low = 0;
        double high = requested;
        double applied = requested * 0.5;
        for (int step = 0; step < bisectionSteps; ++step) {
            const double mid = (low + high) * 0.5;
            if (renderer->makeGlyphSet(key.fontSize, key.backingScale, mid).byteCost() <=
                budgetBytes) {
                low = mid;
                applied = mid;
            } else {
                high = mid;
            }
        }
        result = renderer->makeGlyphSet(key.fontSize, key.backingScale, applied);
        clamp = std::pair{requested, applied};
    }

    m_key = key;
    m_glyphSet = result;
    ++m_rebuildCount;
    const double end = HostClock::nowSeconds();

    if (m_diagnosticLog) {
        const QString style = TimecodeOverlayStyles::texts.text(key.style);
        m_diagnosticLog(
            QStringLiteral("timecode overlay glyph cache rebuild count=%1 style=%2 "
                           "params_hash=%3 font_size=%4 scale=%5 glyphs=%6 bytes=%7 "
                           "duration_ms=%8")
                .arg(QString::number(m_rebuildCount), style,
                     QString::number(key.styleParametersHash), NumberText::fixed(key.fontSize, 0),
                     NumberText::fixed(key.backingScale, 1), QString::number(result.glyphs.size()),
                     QString::number(result.byteCost()),
                     NumberText::fixed((end - start) * 1000, 2)));
        if (clamp) {
            m_diagnosticLog(
                QStringLiteral("glyph cache bleed clamped style=%1 requested=%2 applied=%3")
                    .arg(style, NumberText::fixed(clamp->first, 1),
                         NumberText::fixed(clamp->second, 1)));
        }
    }
    return result;
}
