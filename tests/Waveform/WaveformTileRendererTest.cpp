/*
 * Renders small tiles from made-up timelines and inspects their pixels, and checks the tile
 * duration setting and the cache's eviction. A test builds a map of segments, picks a tile with
 * keyFor, draws it through the local render helper and looks for painted rows. Tiles last 2
 * seconds here, so tile i covers the half-open span from 2i to 2i + 2 seconds, and the expected
 * columns follow from that. Segment ends paint marks of their own, so tests of bars or silence
 * place them outside the tile or account for them.
 */
#include "Waveform/WaveformTileRenderer.h"

#include "Platform/UserDefaults.h"
#include "Waveform/WaveformTileCache.h"
#include "support/WaveformTestMaps.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

constexpr double kD = 2.0;

// The timeline identity is fixed, so keys for different maps can be equal; a cache test must
// therefore keep to one map. The width sets the time per column: 100 pixels over 2 seconds give
// 0.02 s each.
WaveformTileKey keyFor(int64_t index, int width, int height, bool spectral) {
    return WaveformTileKey{.timelineIdentity = 1,
                           .tileIndex = index,
                           .pixelWidth = width,
                           .pixelHeight = height,
                           .pixelsPerSecondMilli = 110000,
                           .spectralColorsEnabled = spectral,
                           .colorRenderingVersion = 1};
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failed
// render the caller gets a default tile and the test carries on, already marked as failed.
RenderedWaveformTile render(const WaveformTimelineMap& map, const WaveformTileKey& key) {
    auto tile = WaveformTileRenderer().render(map, key, 2.0, kD, nullptr);
    EXPECT_TRUE(tile.has_value());
    return tile.value_or(RenderedWaveformTile{});
}

// Rows of a column that are not transparent, counted from the bitmap's top.
std::vector<int> paintedRows(const QImage& image, int x) {
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y) {
        if (qAlpha(image.pixel(x, y)) != 0) {
            rows.push_back(y);
        }
    }
    return rows;
}

// Boundary marks count as paint too, and an image without pixels counts as transparent.
bool isTransparent(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

TEST(WaveformTileRendererTest, TileDurationIsReadFromTheSettingWithinOneToSixteenSeconds) {
    struct Case {
        const char* name;
        std::optional<UserDefaults::Value> stored;
        double expected;
    };
    // A value outside 1 to 16 is replaced by the default 2 rather than clamped: 17 gives 2, not
    // 16. Integers and numeric strings are accepted as well as doubles.
    const std::vector<Case> cases = {
        {"absent", std::nullopt, 2.0},
        {"too short", UserDefaults::Value(0.5), 2.0},
        {"too long", UserDefaults::Value(17.0), 2.0},
        {"not a number", UserDefaults::Value(QStringLiteral("long")), 2.0},
        {"upper end", UserDefaults::Value(16.0), 16.0},
        {"lower end", UserDefaults::Value(int64_t{1}), 1.0},
        {"in between", UserDefaults::Value(QStringLiteral("4.5")), 4.5},
    };
    for (const Case& c : cases) {
        // A new directory for each case keeps a stored value from reaching the next one.
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("defaults.plist")));
        if (c.stored) {
            ASSERT_TRUE(defaults.set(QStringLiteral("WaveformTileDurationSeconds"), *c.stored));
        }
        EXPECT_EQ(WaveformTileRenderer::tileDuration(defaults), c.expected) << c.name;
    }
}

TEST(WaveformTileRendererTest, CacheIsBoundedByBitmapBytesPerSecondOfTileDuration) {
    // The limit grows by 25,165,824 bytes (24 MiB) per second of tile duration: 2 seconds give 48
    // MiB, 16 give 384 MiB.
    EXPECT_EQ(WaveformTileCache::costLimit(2.0), 50'331'648);
    EXPECT_EQ(WaveformTileCache::costLimit(16.0), 402'653'184);
    EXPECT_EQ(WaveformTileCache::shared().maxCost(),
              WaveformTileCache::costLimit(WaveformTileRenderer::tileDuration()));

    // Room for two 100 × 100 tiles: a third pushes out the one used least recently.
    WaveformTileCache cache(2 * 40'000);
    const WaveformTimelineMap map({makeSegment(0, 10, makeSteadyAnalysis(10, -0.5f, 0.5f))});
    for (int64_t i = 0; i < 2; ++i) {
        cache.insert(render(map, keyFor(i, 100, 100, false)));
    }
    // This lookup is part of the setup: it makes tile 0 the more recently used, so the next insert
    // evicts tile 1. Without it tile 0 would go.
    ASSERT_TRUE(cache.tile(keyFor(0, 100, 100, false)));
    cache.insert(render(map, keyFor(2, 100, 100, false)));
    EXPECT_TRUE(cache.tile(keyFor(0, 100, 100, false)));
    EXPECT_FALSE(cache.tile(keyFor(1, 100, 100, false)));
    EXPECT_TRUE(cache.tile(keyFor(2, 100, 100, false)));
    EXPECT_FALSE(cache.tile(keyFor(2, 100, 100, true)));
    EXPECT_EQ(cache.totalCost(), 80'000);
}

TEST(WaveformTileRendererTest, TileSizeCostAndBarsFollowTheExtremes) {
    // Unequal extremes show which way up the bar is drawn; with equal ones a flipped image would
    // look nearly the same.
    const WaveformTimelineMap map({makeSegment(0, 10, makeSteadyAnalysis(10, -0.5f, 0.25f))});
    const RenderedWaveformTile tile = render(map, keyFor(1, 440, 308, false));
    EXPECT_EQ(tile.image.size(), QSize(440, 308));
    EXPECT_EQ(tile.image.format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(tile.logicalWidth, 220);
    EXPECT_EQ(tile.logicalHeight, 154);
    EXPECT_EQ(tile.byteCost, 542'080);
    // h = 154; −0.5 is stored just below it (−16384 / 32767), so the bar rises from y = 76
    // (floor of 76.997) for ceil(115.504) = 116 pixels, y up: rows 116 … 231 from the top.
    const std::vector<int> rows = paintedRows(tile.image, 100);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front(), 308 - 1 - (76 + 115));
    EXPECT_EQ(rows.back(), 308 - 1 - 76);
    EXPECT_EQ(rows.size(), 116u);
    // Row 200 lies inside the bar. The blue of 245 agrees with the palette's neutralBlue: 0.96 ×
    // 255 = 244.8, rounded.
    const QColor neutral = tile.image.pixelColor(100, 200);
    EXPECT_EQ(neutral, QColor(214, 227, 245));
}

TEST(WaveformTileRendererTest, SilenceGapsAndMissingColoursStayTransparent) {
    // A tile over nothing is still a tile.
    const WaveformTimelineMap far({makeSegment(100, 10, makeSteadyAnalysis(10, -0.5f, 0.5f))});
    const RenderedWaveformTile gap = render(far, keyFor(0, 64, 32, false));
    EXPECT_EQ(gap.byteCost, 64 * 32 * 4);
    EXPECT_TRUE(isTransparent(gap.image));

    // Tile 2 covers 4 to 6 seconds, away from the segment's ends at 0 and 10, whose marks would
    // otherwise be painted.
    const WaveformTimelineMap silent({makeSegment(0, 10, makeSteadyAnalysis(10, 0, 0))});
    EXPECT_TRUE(isTransparent(render(silent, keyFor(2, 64, 32, false)).image));

    // ±0.001 is drawn one pixel high.
    const WaveformTimelineMap quiet({makeSegment(0, 10, makeSteadyAnalysis(10, -0.001f, 0.001f))});
    // The middle is at y = 16, so the bar starts just below it, in pixel 15 counted from the
    // bottom. That is row 32 − 1 − 15 = 16 from the top.
    const RenderedWaveformTile faint = render(quiet, keyFor(2, 64, 32, false));
    for (int x : {0, 31, 63}) {
        EXPECT_EQ(paintedRows(faint.image, x), std::vector<int>{16}) << x;
    }

    // Spectral colours asked for but none made: no bars, the segment's end still marked.
    const WaveformTimelineMap uncoloured(
        {makeSegment(0, 3, makeSteadyAnalysis(3, -0.5f, 0.5f, std::nullopt))});
    const RenderedWaveformTile marksOnly = render(uncoloured, keyFor(1, 64, 32, true));
    for (int x = 0; x < 64; ++x) {
        // The segment ends at 3 s, halfway through the tile from 2 to 4 s, so its mark fills
        // column 32 over the full height.
        EXPECT_EQ(paintedRows(marksOnly.image, x).size(), x == 32 ? 32u : 0u) << x;
    }
    const QColor mark = marksOnly.image.pixelColor(32, 5);
    // The bitmap holds premultiplied colour, but pixelColor divides the alpha out again, so a
    // translucent white mark still reads as red 255.
    EXPECT_EQ(mark.alpha(), 89);
    EXPECT_EQ(mark.red(), 255);

    // The same with colours: bars in the analysis's colour.
    const WaveformTimelineMap coloured({makeSegment(0, 3, makeSteadyAnalysis(3, -0.5f, 0.5f))});
    EXPECT_EQ(render(coloured, keyFor(1, 64, 32, true)).image.pixelColor(10, 16),
              QColor(200, 40, 90));
}

TEST(WaveformTileRendererTest, BoundaryMarksFollowTheHalfOpenSpan) {
    struct Case {
        double boundary;
        std::vector<int> markedColumns;
    };
    // Tile 1 spans [2, 4) in 100 columns of 0.02 s.
    const std::vector<Case> cases = {{2.0, {0}}, {4.0, {}}, {3.0, {50}}, {3.999, {99}}};
    for (const Case& c : cases) {
        // A silent segment ending at the boundary, so only the marks are drawn.
        const WaveformTimelineMap map(
            {makeSegment(c.boundary - 10, 10, makeSteadyAnalysis(10, 0, 0))});
        const RenderedWaveformTile tile = render(map, keyFor(1, 100, 20, false));
        std::vector<int> marked;
        for (int x = 0; x < 100; ++x) {
            if (paintedRows(tile.image, x).size() == 20u) {
                marked.push_back(x);
            }
        }
        EXPECT_EQ(marked, c.markedColumns) << c.boundary;
    }
}

TEST(WaveformTileRendererTest, OneColumnCoversTheWholeTile) {
    // Tile 1 spans [2, 4); loud only in its last half, which the one column still reads.
    auto data = std::const_pointer_cast<WaveformAnalysisData>(makeSteadyAnalysis(4, 0, 0));
    for (size_t b = 600; b < 800; ++b) {
        data->amplitudeMax[b] = WaveformAnalysisData::storedAmplitude(1.0);
    }
    const WaveformTimelineMap map({makeSegment(0, 4, data)});
    const RenderedWaveformTile tile = render(map, keyFor(1, 1, 10, false));
    // The peak of 1.0 fills the upper half, 5 of 10 rows. Averaging the samples would give a
    // shorter bar, so the column has to take the extremes.
    EXPECT_EQ(paintedRows(tile.image, 0).size(), 5u);
}

TEST(WaveformTileRendererTest, CancelledRenderGivesNothing) {
    const WaveformTimelineMap map({makeSegment(0, 10, makeSteadyAnalysis(10, -0.5f, 0.5f))});
    // The flag is set before the call, and the result is no tile at all rather than a partly drawn
    // one.
    const std::atomic<bool> cancelled = true;
    EXPECT_FALSE(
        WaveformTileRenderer().render(map, keyFor(0, 440, 308, true), 2.0, kD, &cancelled));
}
