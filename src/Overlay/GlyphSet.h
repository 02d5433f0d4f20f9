#pragma once

#include "Overlay/GlyphBackgroundStyle.h"
#include "Overlay/GlyphLineMetrics.h"
#include "Overlay/RenderedGlyph.h"

#include <QChar>
#include <cstdint>
#include <map>
#include <optional>

// What a glyph renderer produces: at most the twelve timecode characters (a character the style
// could not render is absent), the plate if any, and the line's metrics.
struct GlyphSet {
    std::map<QChar, RenderedGlyph> glyphs;
    std::optional<GlyphBackgroundStyle> background;
    GlyphLineMetrics metrics;

    // Bytes per row × pixel height summed over all images: what the glyph cache budgets against.
    int64_t byteCost() const;

    bool operator==(const GlyphSet&) const = default;
};
