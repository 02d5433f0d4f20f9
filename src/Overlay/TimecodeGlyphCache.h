#pragma once

#include "Overlay/GlyphCacheKey.h"
#include "Overlay/GlyphSet.h"
#include "Overlay/TimecodeGlyphRenderer.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// Holds exactly one timecode glyph set and the key it was built for, so that frames only place
// images and glyphs are rasterised again only when the key changes. A set larger than the budget
// is rebuilt with a narrower drawing margin. Main thread only, no lock.
class TimecodeGlyphCache {
public:
    using MakeRenderer = std::function<std::unique_ptr<TimecodeGlyphRenderer>()>;
    using DiagnosticLog = std::function<void(const QString& line)>;

    // 32 MiB, measured by GlyphSet::byteCost.
    static constexpr int64_t budgetBytes = 33'554'432;
    // Halvings of the bleed tried when a full set is over the budget.
    static constexpr int bisectionSteps = 8;

    int64_t rebuildCount() const { return m_rebuildCount; }
    const std::optional<GlyphCacheKey>& key() const { return m_key; }
    const std::optional<GlyphSet>& glyphSet() const { return m_glyphSet; }

    const DiagnosticLog& diagnosticLog() const { return m_diagnosticLog; }
    void setDiagnosticLog(DiagnosticLog log) { m_diagnosticLog = std::move(log); }

    // The cached set when the key matches (no renderer is made, nothing is logged); otherwise a
    // renderer from makeRenderer builds a new one, which replaces the entry and is logged.
    GlyphSet glyphSet(const GlyphCacheKey& key, const MakeRenderer& makeRenderer);

private:
    int64_t m_rebuildCount = 0;
    std::optional<GlyphCacheKey> m_key;
    std::optional<GlyphSet> m_glyphSet;
    DiagnosticLog m_diagnosticLog;
};
