/*
 * Sums the images' pixel storage, row padding included; an empty set costs 0.
 */
#include "Overlay/GlyphSet.h"

int64_t GlyphSet::byteCost() const {
    int64_t total = 0;
    for (const auto& [character, glyph] : glyphs) {
        total += static_cast<int64_t>(glyph.image.bytesPerLine()) * glyph.image.height();
    }
    return total;
}
