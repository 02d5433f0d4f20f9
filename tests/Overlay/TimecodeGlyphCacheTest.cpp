/*
 * Tests the glyph cache with a fake renderer whose image size is chosen by each test, so the byte
 * budget can be met or exceeded exactly. On a miss the cache calls the factory from maker, and the
 * SizedRenderer it gets notes every request in a shared Calls object. The tests then compare those
 * requests, the returned set, the rebuild count and the diagnostic lines. A set over the budget is
 * rendered again with smaller bleed limits.
 */
#include "Overlay/TimecodeGlyphCache.h"

#include <QImage>
#include <QRegularExpression>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

namespace {

// 1024 premultiplied RGBA pixels: 4096 bytes per row, so 8192 rows are exactly the budget.
constexpr int kWidth = 1024;
constexpr int64_t kRowBytes = 4 * kWidth;
constexpr int kBudgetRows = static_cast<int>(TimecodeGlyphCache::budgetBytes / kRowBytes);

// What the fake renderers of one test were asked for: the bleed limit of every makeGlyphSet
// call (none for the full set) and how many renderers were made.
struct Calls {
    int renderersMade = 0;
    std::vector<std::optional<double>> limits;
};

// A style whose one glyph image is as tall as `rows` says for the limit it is given, as a
// fraction of its bleed (1 for the full set).
class SizedRenderer final : public TimecodeGlyphRenderer {
public:
    // The bleed must not be zero, because limits are divided by it. Calls is shared with the
    // fixture so that the record outlives the renderer.
    SizedRenderer(double bleed, std::function<int(double fraction)> rows,
                  std::shared_ptr<Calls> calls)
        : m_bleed(bleed)
        , m_rows(std::move(rows))
        , m_calls(std::move(calls)) {}

    double bleed(double) const override { return m_bleed; }
    GlyphSet makeGlyphSet(double, double) const override {
        m_calls->limits.push_back(std::nullopt);
        return set(1);
    }
    // Turns the limit into a fraction of the bleed: 12.5 of 20 asks rows for the height at 0.625.
    GlyphSet makeGlyphSet(double, double, double bleedLimit) const override {
        m_calls->limits.push_back(bleedLimit);
        return set(bleedLimit / m_bleed);
    }

private:
    // The pixels are never filled in, since the tests look at the image's size and identity alone.
    // The set costs 4096 bytes for each row.
    GlyphSet set(double fraction) const {
        GlyphSet glyphs;
        glyphs.glyphs[QChar(u'0')] = RenderedGlyph{
            QImage(kWidth, m_rows(fraction), QImage::Format_ARGB32_Premultiplied), {}, 1, 0, 0};
        return glyphs;
    }

    double m_bleed;
    std::function<int(double)> m_rows;
    std::shared_ptr<Calls> m_calls;
};

class TimecodeGlyphCacheTest : public ::testing::Test {
protected:
    // The factory copies bleed and rows but reads m_calls through this when it runs, so a test
    // that replaces m_calls must do so before it asks the cache for a set.
    TimecodeGlyphCache::MakeRenderer maker(double bleed, std::function<int(double)> rows) {
        return [this, bleed, rows] {
            ++m_calls->renderersMade;
            return std::make_unique<SizedRenderer>(bleed, rows, m_calls);
        };
    }
    // Not part of the set-up, because one test needs a cache that starts without a log.
    void collectLines() {
        m_cache.setDiagnosticLog([this](const QString& line) { m_lines << line; });
    }

    std::shared_ptr<Calls> m_calls = std::make_shared<Calls>();
    TimecodeGlyphCache m_cache;
    QStringList m_lines;
};

const GlyphCacheKey kKey{TimecodeOverlayStyle::led, -5, 36, 2};

// Four rows make 16384 bytes, far below the budget, so no narrowing starts.
int smallRows(double) {
    return 4;
}

TEST_F(TimecodeGlyphCacheTest, AnEqualKeyReturnsTheCachedImagesWithoutARendererOrALine) {
    collectLines();
    EXPECT_EQ(m_cache.rebuildCount(), 0);
    EXPECT_FALSE(m_cache.key());
    const GlyphSet first = m_cache.glyphSet(kKey, maker(10, smallRows));
    const GlyphSet second = m_cache.glyphSet(kKey, maker(10, smallRows));

    // The second call was given a factory too, but on a hit it must not run.
    EXPECT_EQ(m_calls->renderersMade, 1);
    EXPECT_EQ(m_cache.rebuildCount(), 1);
    EXPECT_EQ(m_cache.key(), kKey);
    // The same images, not a second rendering of them.
    EXPECT_EQ(second.glyphs.at(QChar(u'0')).image.cacheKey(),
              first.glyphs.at(QChar(u'0')).image.cacheKey());
    // The hit adds no line. The duration differs from run to run, so the pattern fixes just its
    // two decimals.
    ASSERT_EQ(m_lines.size(), 1);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^timecode overlay glyph cache rebuild count=1 style=led "
                                          "params_hash=-5 font_size=36 scale=2\\.0 glyphs=1 "
                                          "bytes=16384 duration_ms=\\d+\\.\\d\\d$"))
            .match(m_lines[0])
            .hasMatch())
        << m_lines[0].toStdString();
}

TEST_F(TimecodeGlyphCacheTest, EachFieldOfTheKeyRebuildsWhenItChanges) {
    collectLines();
    (void)m_cache.glyphSet(kKey, maker(10, smallRows));
    struct Case {
        const char* name;
        std::function<void(GlyphCacheKey&)> change;
        const char* expected;
    };
    // The log shows 36.4 as 36, yet the key keeps the exact size. The space at the end of an
    // expected text stops a longer number from matching, such as 70 for 7.
    const std::vector<Case> cases{
        {"style", [](GlyphCacheKey& k) { k.style = TimecodeOverlayStyle::nixie; }, "style=nixie"},
        {"hash", [](GlyphCacheKey& k) { k.styleParametersHash = 7; }, "params_hash=7 "},
        {"font size", [](GlyphCacheKey& k) { k.fontSize = 36.4; }, "font_size=36 "},
        {"scale", [](GlyphCacheKey& k) { k.backingScale = 1; }, "scale=1.0 "},
    };
    // Starts at 1 for the set built before the loop.
    int64_t count = 1;
    for (const Case& c : cases) {
        GlyphCacheKey key = kKey;
        c.change(key);
        (void)m_cache.glyphSet(key, maker(10, smallRows));
        ++count;
        EXPECT_EQ(m_cache.rebuildCount(), count) << c.name;
        EXPECT_EQ(m_cache.key(), key) << c.name;
        ASSERT_EQ(m_lines.size(), count) << c.name;
        EXPECT_TRUE(m_lines.back().contains(QStringLiteral("count=%1 ").arg(count))) << c.name;
        EXPECT_TRUE(m_lines.back().contains(QLatin1String(c.expected)))
            << c.name << ": " << m_lines.back().toStdString();
    }
}

TEST_F(TimecodeGlyphCacheTest, ALargeSetIsNarrowedToTheWidestBleedFoundInEightHalvings) {
    collectLines();
    // 40 MiB in full; within 32 MiB from 60 % of the bleed down.
    const auto rows = [](double fraction) {
        return kBudgetRows + static_cast<int>(std::ceil(5 * kBudgetRows / 8.0 * (fraction - 0.6)));
    };
    // In full, 8192 + 5120 * 0.4 = 10240 rows, which is 40 MiB; at a fraction of 0.6 the result is
    // the budget's 8192 rows.
    ASSERT_EQ(rows(1) * kRowBytes, 40 * 1024 * 1024);
    const GlyphSet set = m_cache.glyphSet(kKey, maker(20, rows));

    // One full set, eight trials and a last rendering at the widest limit that fitted.
    ASSERT_EQ(m_calls->limits.size(), 10u);
    EXPECT_FALSE(m_calls->limits.front());
    // Halvings from half the bleed: 10, 15, 12.5, 11.25, 11.875, 12.1875, 12.03125, 11.953125.
    const std::vector<double> trials{10, 15, 12.5, 11.25, 11.875, 12.1875, 12.03125, 11.953125};
    for (size_t i = 0; i < trials.size(); ++i) {
        EXPECT_EQ(m_calls->limits[i + 1], trials[i]) << i;
    }
    EXPECT_EQ(m_calls->limits.back(), 11.953125);
    EXPECT_LE(set.byteCost(), TimecodeGlyphCache::budgetBytes);
    // The set chosen is about 12 rows short of the budget, so little of the bleed is given away.
    EXPECT_GT(set.byteCost(), TimecodeGlyphCache::budgetBytes - 16 * kRowBytes);
    // Without arguments the cache hands out the set it holds, which must be the narrowed one.
    EXPECT_EQ(m_cache.glyphSet(), set);
    ASSERT_EQ(m_lines.size(), 2);
    EXPECT_TRUE(m_lines[0].contains(QStringLiteral(" bytes=%1 ").arg(set.byteCost())));
    // The clamp line follows the rebuild line and rounds 11.953125 to 12.0.
    EXPECT_EQ(m_lines[1], QStringLiteral("glyph cache bleed clamped style=led requested=20.0 "
                                         "applied=12.0"));
}

TEST_F(TimecodeGlyphCacheTest, SetsAtTheBudgetAreKeptAndThoseThatNeverFitAreUsedAtHalfTheBleed) {
    struct Case {
        const char* name;
        std::function<int(double)> rows;
        size_t calls;
        std::optional<double> finalLimit;
        int64_t bytes;
        bool clamped;
    };
    // A set of exactly the budget counts as fitting and needs one call. With one row too many at
    // any limit, all eight trials fail, and the tenth call falls back to half the bleed, 5 of 10,
    // although the set is still 4096 bytes over.
    const std::vector<Case> cases{
        {"exactly the budget", [](double) { return kBudgetRows; }, 1, std::nullopt,
         TimecodeGlyphCache::budgetBytes, false},
        {"a style whose margin cannot shrink", [](double) { return kBudgetRows + 1; }, 10, 5.0,
         TimecodeGlyphCache::budgetBytes + kRowBytes, true},
    };
    for (const Case& c : cases) {
        m_calls = std::make_shared<Calls>();
        m_lines.clear();
        // A new cache for each case: both use kKey, so a shared one would answer the second from
        // the first.
        TimecodeGlyphCache cache;
        cache.setDiagnosticLog([this](const QString& line) { m_lines << line; });
        const GlyphSet set = cache.glyphSet(kKey, maker(10, c.rows));
        EXPECT_EQ(m_calls->limits.size(), c.calls) << c.name;
        EXPECT_EQ(m_calls->limits.back(), c.finalLimit) << c.name;
        EXPECT_EQ(set.byteCost(), c.bytes) << c.name;
        ASSERT_EQ(m_lines.size(), c.clamped ? 2 : 1) << c.name;
        if (c.clamped) {
            EXPECT_EQ(m_lines[1], QStringLiteral("glyph cache bleed clamped style=led "
                                                 "requested=10.0 applied=5.0"));
        }
    }
}

TEST_F(TimecodeGlyphCacheTest, WithoutALogTheSetIsStillBuiltAndCounted) {
    (void)m_cache.glyphSet(kKey, maker(10, smallRows));
    collectLines();
    (void)m_cache.glyphSet(kKey, maker(10, smallRows));
    // Setting a log does not report the set already held, and the equal key is a hit.
    EXPECT_TRUE(m_lines.isEmpty());
    GlyphCacheKey other = kKey;
    other.fontSize = 48;
    (void)m_cache.glyphSet(other, maker(10, smallRows));
    ASSERT_EQ(m_lines.size(), 1);
    // The count of 2 shows that the build made before there was a log was counted.
    EXPECT_TRUE(m_lines[0].startsWith(
        QStringLiteral("timecode overlay glyph cache rebuild count=2 style=led")));
}

} // namespace
