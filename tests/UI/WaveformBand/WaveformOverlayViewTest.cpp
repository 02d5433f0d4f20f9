/*
 * Drives a waveform overlay view through timeline positions and checks which tiles it asks for,
 * installs and shows. Except in the movie case, which follows a controller and a clock,
 * configure() hands the view a map, settings and a snapshot. The required tile keys and the motion
 * plan can be read straight after it, while drawn tiles arrive later, so waitForTiles() comes
 * before the checks that need them. The view of 1100 × 700 points showing 10 s gives the 110
 * points a second behind the worked numbers. Some cases read the view's state, others compare the
 * pixels it paints.
 */
#include "UI/WaveformBand/WaveformOverlayView.h"

#include "Diagnostics/WaveformStutterProbe.h"
#include "Platform/HostClock.h"
#include "Platform/UserDefaults.h"
#include "Timeline/PictureSlot.h"
#include "Timeline/ResolvedTimeline.h"
#include "Waveform/WaveformCache.h"
#include "Waveform/WaveformFeatureController.h"
#include "Waveform/WaveformTileCache.h"
#include "support/TestMovies.h"
#include "support/WaveformTestMaps.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Marks a side on which nothing ends a plan's validity. Infinities of the same sign compare equal,
// so EXPECT_EQ works on them.
constexpr double kNoEnd = std::numeric_limits<double>::infinity();

// The casts cut towards zero: 100.5 s becomes frame 2512 at 25 frames a second, while the media
// time keeps the half second as 100500/1000.
VisualTimelineSnapshot positionedAt(double seconds) {
    return VisualTimelineSnapshot::positioned(
        static_cast<int64_t>(seconds * 25), MediaTime(static_cast<int64_t>(seconds * 1000), 1000));
}

// The position holds at `hostNanos` and moves on from there at rate 1.0, so a caller passes the
// present host time to start the roll at `seconds` now.
VisualTimelineSnapshot playingFrom(double seconds, uint64_t hostNanos) {
    return VisualTimelineSnapshot::playing(static_cast<int64_t>(seconds * 25),
                                           MediaTime(static_cast<int64_t>(seconds * 1000), 1000),
                                           hostNanos, 1.0);
}

class WaveformOverlayViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tile indices worked out below rest on tiles of 2 s. With another length this fatal
        // check keeps the test body from running at all.
        ASSERT_EQ(WaveformTileRenderer::tileDuration(), 2.0);
        ASSERT_TRUE(
            m_defaults.set(QStringLiteral("DebugLoggingEnabled"), UserDefaults::Value(true)));
        // A fixed density makes the pixel sizes independent of the screen: a tile 220 points wide
        // is 440 pixels. The tests that photograph the shown view lift it again with std::nullopt.
        m_view.setBackingScale(2.0);
        m_view.resize(1100, 700);
    }

    // Built on first use and then shared. Handing out the same map matters, because its
    // renderIdentity() is part of every tile key: a repeated configure() with it asks for the same
    // tiles.
    static const WaveformTimelineMap& hourMap() {
        static const WaveformTimelineMap map(
            {makeSegment(0, 3600, makeSteadyAnalysis(3600, -0.6f, 0.6f))});
        return map;
    }

    std::vector<int64_t> installedIndices() const {
        std::vector<int64_t> indices;
        for (const auto& [index, key] : m_view.installedTileKeys()) {
            indices.push_back(index);
        }
        return indices;
    }

    // Runs the event loop until both conditions hold. The count alone is not enough: after a
    // change of settings a full set of earlier tiles may still be installed while the new ones are
    // being drawn. The macro leaves its function with a plain return on a timeout, so this helper
    // has to be void.
    void waitForTiles(size_t count) {
        QTRY_VERIFY_WITH_TIMEOUT(m_view.installedTileKeys().size() == count &&
                                     m_view.inFlightRequestCount() == 0,
                                 10000);
    }

    // The order of these members matters: the defaults and the log live in the folder, the probe
    // uses the defaults, and the view holds pointers to the probe and the cache. Destruction runs
    // the other way, so the view goes first.
    QTemporaryDir m_dir;
    UserDefaults m_defaults{m_dir.filePath(QStringLiteral("defaults.plist"))};
    WaveformStutterProbe m_probe{m_defaults, m_dir.filePath(QStringLiteral("stutter.log"))};
    WaveformTileCache m_cache{WaveformTileCache::costLimit(2.0)};
    WaveformOverlayView m_view{nullptr, &m_probe, &m_cache};
};

} // namespace

// At 100 s the band shows 95 to 105 s, which touches tiles 47 to 52. One tile of margin on either
// side makes it 46 to 53, eight tiles for eight slots.
TEST_F(WaveformOverlayViewTest, WindowKeysPlanAndSessionFollowTheGeometry) {
    m_view.configure(hourMap(), WaveformSettings::standard(), positionedAt(100));
    EXPECT_EQ(m_view.pixelsPerSecond(), 110);
    EXPECT_EQ(m_view.slotPool().size(), 8u);
    ASSERT_EQ(m_view.requiredTileKeys().size(), 8u);
    EXPECT_EQ(m_view.requiredTileKeys().begin()->first, 46);
    EXPECT_EQ(m_view.requiredTileKeys().rbegin()->first, 53);
    const WaveformTileKey& key = m_view.requiredTileKeys().at(50);
    // 2 s × 110 points × density 2 is 440 pixels. The height of 308 pixels is 154 points, or 0.22
    // of the view's 700.
    EXPECT_EQ(key.pixelWidth, 440);
    EXPECT_EQ(key.pixelHeight, 308);
    EXPECT_EQ(key.pixelsPerSecondMilli, 110000);
    EXPECT_EQ(key.timelineIdentity, hourMap().renderIdentity());
    EXPECT_TRUE(key.spectralColorsEnabled);
    const auto plan = m_view.motion().plan();
    ASSERT_TRUE(plan);
    // The same eight tiles serve as long as the left edge stays in tile 47 and the right edge in
    // tile 52: 99 − 5 = 94 s begins tile 47, and 101 + 5 = 106 s begins tile 53.
    EXPECT_EQ(plan->validFromAssetSeconds, 99.0);
    EXPECT_EQ(plan->validUntilAssetSeconds, 101.0);
    EXPECT_EQ(plan->geometry.tileWidth, 220);
    EXPECT_EQ(plan->geometry.centerX, 550);

    // One request per key, however often the window is asked for.
    m_view.configure(hourMap(), WaveformSettings::standard(), positionedAt(100.5));
    // 100.5 s lies within the plan's 99 to 101 s, so the second configure() needs the same keys.
    // The count is read before and after the wait: neither the repeated call nor the arrival of
    // the tiles may start a request.
    EXPECT_EQ(m_view.startedRequestCount(), 8);
    waitForTiles(8);
    EXPECT_EQ(m_view.startedRequestCount(), 8);
    // Tile 50 starts at 100 s, half a second after the playhead's 100.5: left edge at 550 − 55.
    const auto slot = std::find_if(m_view.slotPool().begin(), m_view.slotPool().end(),
                                   [](const auto& s) { return s->assignment() == 100.0; });
    ASSERT_NE(slot, m_view.slotPool().end());
    // The slot's position is its centre, so half a tile, 110 points, is added to the left edge of
    // 495: 605.
    EXPECT_DOUBLE_EQ((*slot)->center().x(), 110 + 550 - 55);

    // The probe's lines must be written out before the file is read back. The tile_bytes in the
    // expected text are 440 × 308 pixels of 4 bytes.
    m_probe.flush();
    QFile log(m_probe.logFilePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral(
        "tile_duration=2.0 visible_range=10.0 bounds=1100x700 scale=2.0 baseline=0.50 "
        "backdrop=0.00 tile_pixels=440x308 tile_bytes=542080 slot_pool=8 spectral_colors=true "
        "mach_timebase=1/1 timeline_items=1 timeline_span=3600.0")))
        << text.toStdString();
}

// The window is cut off where the timeline stops, and a side that is cut off sets no bound to the
// plan: moving further that way needs no other tiles.
TEST_F(WaveformOverlayViewTest, WindowEndsAtTheTimeline) {
    struct Case {
        const char* name;
        WaveformTimelineMap map;
        double playhead;
        std::optional<std::pair<int64_t, int64_t>> window;
        double from;
        double until;
    };
    const auto late = makeSteadyAnalysis(3600, -0.5f, 0.5f);
    // At 2 s the band reaches to 7 s, in tile 3, and the margin adds tile 4; the right edge enters
    // tile 4 at a playhead of 3 s. At 3599 s the left edge is at 3594 s, the start of tile 1797,
    // so the window begins with 1796 and a step back would need 1795. Its last tile, 1800, begins
    // exactly at the end of 3600 s.
    const std::vector<Case> cases = {
        {"at the start", hourMap(), 2, std::pair{0, 4}, -kNoEnd, 3.0},
        {"starting late", WaveformTimelineMap({makeSegment(3600, 3600, late)}), 3601,
         std::pair{1800, 1804}, -kNoEnd, 3603.0},
        {"at the end", hourMap(), 3599, std::pair{1796, 1800}, 3599.0, kNoEnd},
        {"past the end", hourMap(), 3608.5, std::nullopt, -kNoEnd, kNoEnd},
    };
    for (const Case& c : cases) {
        m_view.configure(c.map, WaveformSettings::standard(), positionedAt(c.playhead));
        const auto& required = m_view.requiredTileKeys();
        if (c.window) {
            ASSERT_FALSE(required.empty()) << c.name;
            EXPECT_EQ(required.begin()->first, c.window->first) << c.name;
            EXPECT_EQ(required.rbegin()->first, c.window->second) << c.name;
        } else {
            // At 3608.5 s the band would show 3603.5 to 3613.5 s, wholly past the hour. No tile
            // may be left, yet the plan below still exists, without a bound on either side.
            EXPECT_TRUE(required.empty()) << c.name;
            EXPECT_TRUE(m_view.installedTileKeys().empty()) << c.name;
        }
        const auto plan = m_view.motion().plan();
        ASSERT_TRUE(plan) << c.name;
        EXPECT_EQ(plan->validFromAssetSeconds, c.from) << c.name;
        EXPECT_EQ(plan->validUntilAssetSeconds, c.until) << c.name;
    }
}

TEST_F(WaveformOverlayViewTest, UnavailableClockHidesAndPositionedShowsInstalledTilesAgain) {
    // The tick runs for the screen of the view's window.
    m_view.show();
    m_view.configure(hourMap(), WaveformSettings::standard(),
                     playingFrom(100, HostClock::nowNanoseconds()));
    // The link exists only once the view has a window, so this must hold before isRunning() is
    // called through the pointer.
    ASSERT_NE(m_view.displayLink(), nullptr);
    EXPECT_TRUE(m_view.displayLink()->isRunning());
    waitForTiles(8);
    // Kept as a number instead of a fixed 8, because the roll may have moved the window on and
    // started further requests before the wait ended.
    const int64_t started = m_view.startedRequestCount();
    // The roll runs on while the tiles are drawn, longer on a busy machine: the playhead stands
    // wherever the installed tiles were asked for.
    const std::vector<int64_t> installed = installedIndices();
    ASSERT_EQ(installed.size(), 8u);

    // Without a position there is nothing to place, so the plan goes and the tick stops. The
    // installed tiles stay, which is what lets the band come back without drawing.
    m_view.configure(hourMap(), WaveformSettings::standard(),
                     VisualTimelineSnapshot::unavailable());
    EXPECT_FALSE(m_view.isBandVisible());
    EXPECT_FALSE(m_view.isPlayheadVisible());
    EXPECT_FALSE(m_view.motion().hasPlan());
    EXPECT_FALSE(m_view.displayLink()->isRunning());
    EXPECT_EQ(installedIndices(), installed);

    // Positioned where those tiles belong (tiles first … first + 7 cover 2 · first + 8 s, the
    // middle of a 10 s band with a tile of margin either side), the band shows them again at
    // once, without drawing any anew.
    m_view.configure(hourMap(), WaveformSettings::standard(),
                     positionedAt(2.0 * static_cast<double>(installed.front()) + 8.2));
    EXPECT_TRUE(m_view.isBandVisible());
    EXPECT_EQ(installedIndices(), installed);
    EXPECT_EQ(m_view.startedRequestCount(), started);
    // A fixed position needs no tick, though the band is visible again.
    EXPECT_FALSE(m_view.displayLink()->isRunning());

    WaveformSettings off = WaveformSettings::standard();
    off.isEnabled = false;
    // The position is the one that has just shown the band, so only the switched-off setting can
    // hide it.
    m_view.configure(hourMap(), off,
                     positionedAt(2.0 * static_cast<double>(installed.front()) + 8.2));
    EXPECT_FALSE(m_view.isBandVisible());
}

// Opacity, position and backdrop change how finished tiles are shown, so the tiles are kept.
// Height, range and colours change the tiles' contents and need a new generation.
TEST_F(WaveformOverlayViewTest, OnlyChangesOfWhatIsDrawnRenderAgain) {
    m_view.configure(hourMap(), WaveformSettings::standard(), positionedAt(100));
    waitForTiles(8);
    struct Case {
        const char* name;
        void (*change)(WaveformSettings&);
        bool rerenders;
        int pixelHeight;
    };
    // The changes add up, since one settings value passes through all the cases. The height of 0.3
    // × 700 points × 2 = 420 pixels is therefore expected in the later cases as well.
    const std::vector<Case> cases = {
        {"opacity", [](WaveformSettings& s) { s.opacity = 0.9; }, false, 308},
        {"position", [](WaveformSettings& s) { s.verticalPosition = 0.25; }, false, 308},
        {"backdrop", [](WaveformSettings& s) { s.backdropOpacity = 0.5; }, false, 308},
        {"height", [](WaveformSettings& s) { s.heightRatio = 0.3; }, true, 420},
        {"range",
         [](WaveformSettings& s) { s.visibleTimeRange = WaveformVisibleTimeRange::sixSeconds; },
         true, 420},
        {"colours", [](WaveformSettings& s) { s.usesSpectralColors = false; }, true, 420},
    };
    WaveformSettings settings = WaveformSettings::standard();
    for (const Case& c : cases) {
        // Both counts are read anew for each case, so that it is judged by its own change alone
        // and not by the requests of the cases before.
        const uint64_t generation = m_view.renderGeneration();
        const int64_t started = m_view.startedRequestCount();
        c.change(settings);
        m_view.configure(hourMap(), settings, positionedAt(100));
        EXPECT_EQ(m_view.renderGeneration(), generation + (c.rerenders ? 1 : 0)) << c.name;
        EXPECT_EQ(m_view.startedRequestCount() > started, c.rerenders) << c.name;
        // The number of tiles depends on the range: 6 s around 100 s shows 97 to 103 s, tiles 48
        // to 51, and with the margin six tiles instead of eight.
        waitForTiles(m_view.requiredTileKeys().size());
        for (const auto& [index, key] : m_view.installedTileKeys()) {
            // A tile left over from earlier settings would show up here with a differing key.
            EXPECT_EQ(key, m_view.requiredTileKeys().at(index)) << c.name;
            EXPECT_EQ(key.pixelHeight, c.pixelHeight) << c.name;
        }
    }
    EXPECT_TRUE(m_view.isBackdropVisible());
    // The backdrop and the position of the earlier cases are still set. The position counts from
    // the bottom: 0.25 puts the band's centre at 525 points from the top.
    EXPECT_DOUBLE_EQ(m_view.bandRect().center().y(), 700 - 0.25 * 700);
}

TEST_F(WaveformOverlayViewTest, TilesOfAnOlderGenerationAreNeverInstalled) {
    m_view.configure(hourMap(), WaveformSettings::standard(), positionedAt(100));
    // Checked before the event loop runs, while all eight requests are still open. Otherwise the
    // density change below would have none to drop.
    ASSERT_EQ(m_view.inFlightRequestCount(), 8u);
    const uint64_t generation = m_view.renderGeneration();
    // A new density asks for the same keys again; the requests of before are dropped.
    m_view.setBackingScale(2.0 + 1e-9);
    m_view.setBackingScale(2.0);
    EXPECT_EQ(m_view.renderGeneration(), generation + 2);
    EXPECT_EQ(m_view.inFlightRequestCount(), 8u);
    waitForTiles(8);
    // Three generations of eight requests each were started, but only the last one's may be
    // counted as in flight or be installed.
    EXPECT_EQ(m_view.startedRequestCount(), 24);
    EXPECT_EQ(m_view.installedTileKeys().size(), 8u);
}

TEST_F(WaveformOverlayViewTest, BandScrollsColouredBarsUnderThePlayheadOnTheRealClock) {
    // The positions below are used both as points of the view and as pixels of the photograph, so
    // the fixed density of 2 has to go.
    m_view.setBackingScale(std::nullopt);
    m_view.show();
    m_view.configure(hourMap(), WaveformSettings::standard(),
                     playingFrom(100, HostClock::nowNanoseconds()));
    waitForTiles(m_view.requiredTileKeys().size());
    const int middle = static_cast<int>(m_view.bandRect().center().y());
    // The bars are told from the ground by their hue: red above green, and bright enough not to be
    // a dark rounding difference.
    const auto coloured = [](const QImage& image, int x, int y) {
        const QColor c = image.pixelColor(x, y);
        return c.red() > c.green() && c.red() > 40;
    };
    const QImage first = m_view.grab().toImage();
    EXPECT_TRUE(coloured(first, 200, middle));
    EXPECT_TRUE(coloured(first, 900, middle));
    // Row 20 lies far above the band, whose centre is at half the view's height. The playhead, at
    // the middle column 550, does reach up there.
    EXPECT_FALSE(coloured(first, 200, 20));
    const QColor playhead = first.pixelColor(550, 20);
    EXPECT_GT(playhead.red(), 200);
    EXPECT_GT(playhead.blue(), 200);
    // The segment's start (a light line) is not in view; a slot's place is: it moves.
    const auto slot = m_view.slotPool().front();
    const QPointF before = slot->center();
    // At 110 points a second 10 points take about 0.09 s, so the time limit leaves ample room for
    // a slow machine.
    QTRY_VERIFY_WITH_TIMEOUT(slot->center().x() < before.x() - 10, 3000);
}

// The whole road from a movie to the band: the controller analyses the test movie's tone from
// the file, the visual clock runs, and the band's photographs show the tone's bars on both
// sides of the playhead, their end (the movie's end at 5 s) coming closer as it plays.
TEST_F(WaveformOverlayViewTest, AnalysedMovieScrollsUnderThePlayheadOnTheRealClock) {
    // A fresh folder holds no stored analysis, so the waveform has to come from the movie file
    // itself.
    QTemporaryDir cacheFolder;
    WaveformSettings settings = WaveformSettings::standard();
    WaveformFeatureController controller(
        settings, WaveformAnalysisConfiguration::standard(),
        std::make_unique<WaveformCache>(cacheFolder.filePath(QStringLiteral("Waveforms")),
                                        int64_t{64} * 1024 * 1024));
    const QUuid slotID = QUuid::createUuid();
    PictureVersion version;
    version.id = QUuid::createUuid();
    version.mediaInfo = MediaInfo{};
    version.mediaInfo->url = TestMovies::path(TestMovies::Kind::h264Mov25);
    // 125 frames at 25 a second are the 5 s that the placement below also covers.
    version.mediaInfo->duration = MediaTime(125, 25);
    const std::vector<PictureSlot> pictureSlots{PictureSlot::make(
        slotID, std::nullopt, "00:00:00:00", true, false, false, {version}, version.id)};
    controller.setActiveSlot(slotID);
    controller.updateTimeline(
        ResolvedTimeline(FrameRate::fps25(),
                         {TimelinePlacement{slotID, 0, 0, 125, FrameRate::fps25()}}, {}),
        pictureSlots);
    VisualTimelinePositionProvider clock;
    m_view.setBackingScale(std::nullopt);
    m_view.show();
    m_view.follow(controller, clock);
    // The clock is set only after the analysis has arrived. Started earlier, the 5 s movie could
    // have played out during the wait.
    QTRY_VERIFY_WITH_TIMEOUT(!controller.timelineMap().segments().empty() &&
                                 controller.timelineMap().segments().front().analysis,
                             60000);
    clock.setSnapshot(playingFrom(1.5, HostClock::nowNanoseconds()));
    waitForTiles(m_view.requiredTileKeys().size());

    const int middle = static_cast<int>(m_view.bandRect().center().y());
    // The last drawn column of the band's middle row.
    const auto barsEnd = [&](const QImage& image) {
        // The pixel at (10, 10) is above the band and away from the playhead, so it gives the bare
        // ground to compare with.
        const QRgb background = image.pixel(10, 10);
        for (int x = image.width() - 1; x >= 0; --x) {
            if (image.pixel(x, middle) != background) {
                return x;
            }
        }
        return -1;
    };
    const QImage first = m_view.grab().toImage();
    const QRgb background = first.pixel(10, 10);
    EXPECT_NE(first.pixel(450, middle), background);
    EXPECT_NE(first.pixel(650, middle), background);
    const int firstEnd = barsEnd(first);
    // At 1.5 s the end lies 3.5 s ahead, at 550 + 385 = 935. Waiting for the tiles and taking the
    // picture use up some of that, hence the loose limit.
    EXPECT_GT(firstEnd, 650);
    QTest::qWait(400);
    const int secondEnd = barsEnd(m_view.grab().toImage());
    // 400 ms move the end by about 44 points, of which 10 are asked for. The limit of 560 below
    // makes sure that the scan met bars and not just the playhead at 550.
    EXPECT_LT(secondEnd, firstEnd - 10);
    EXPECT_GT(secondEnd, 560);
}

// The offscreen platform has no window a render thread could draw into: the band is painted on
// the main thread, as the rest of these tests see it, and the log says so once.
TEST_F(WaveformOverlayViewTest, OffscreenBandIsPaintedOnTheMainThreadAndSaysSoOnce) {
    // A view of its own, so that the log is connected before the view is first shown.
    WaveformOverlayView view{nullptr, &m_probe, &m_cache};
    QStringList lines;
    view.setLog([&lines](const QString& line) { lines << line; });
    view.resize(1100, 700);
    EXPECT_FALSE(view.paintsOnTheMainThread());
    view.configure(hourMap(), WaveformSettings::standard(), positionedAt(100));
    view.show();
    view.configure(hourMap(), WaveformSettings::standard(),
                   playingFrom(100, HostClock::nowNanoseconds()));
    EXPECT_TRUE(view.paintsOnTheMainThread());
    EXPECT_EQ(view.renderThread(), nullptr);
    // Comparing the whole list also proves the "once": configure(), show() and a second
    // configure() have run by now and left a single line.
    EXPECT_EQ(lines, QStringList{QStringLiteral(
                         "waveform band render thread unavailable reason=offscreen-platform")});
    // The painted band still installs its tiles and ticks on the link's own thread.
    QTRY_VERIFY_WITH_TIMEOUT(view.installedTileKeys().size() == 8, 10000);
    ASSERT_TRUE(view.displayLink() && view.displayLink()->isRunning());
}

// The playhead is one even line from the top of the view to the band at any density: no row of
// it drawn twice (darker or lighter) or left out, however its fill is cut up.
TEST_F(WaveformOverlayViewTest, PlayheadIsOneEvenLineFromTheTopToTheBandAtAnyDensity) {
    for (const double scale : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(scale);
        m_view.setBackingScale(scale);
        m_view.configure(hourMap(), WaveformSettings::standard(), positionedAt(100));
        ASSERT_TRUE(m_view.isPlayheadVisible());
        // The picture has the view's size in device pixels, 1650 × 1050 at 1.5. The view draws
        // into it without being shown.
        QImage image((QSizeF(m_view.size()) * scale).toSize(), QImage::Format_RGB32);
        image.setDevicePixelRatio(scale);
        image.fill(QColor(60, 90, 120));
        m_view.render(&image);
        const QRectF line = m_view.playheadRect();
        // The band begins 350 − 77 = 273 points from the top, at 1.5 that is 409.5 pixels.
        // Rounding down leaves out row 409, which the band partly covers.
        const int bandTop = static_cast<int>(std::floor(m_view.bandRect().top() * scale));
        ASSERT_GT(bandTop, 200);
        // The light line and the dark edges either side of it.
        const int light = static_cast<int>(std::floor(line.center().x() * scale));
        // Row 0 is the measure for each column. A translucent fill laid twice over a row, or
        // missing from it, gives a pixel that differs from it.
        for (const int x : {light - 1, light, light + 1}) {
            const QRgb top = image.pixel(x, 0);
            int uneven = 0;
            for (int y = 0; y < bandTop; ++y) {
                uneven += image.pixel(x, y) != top ? 1 : 0;
            }
            EXPECT_EQ(uneven, 0) << "column " << x;
        }
        EXPECT_GT(qGray(image.pixel(light, 0)), 200);
        // The even column must not be even because nothing was drawn: the middle is far lighter
        // than the ground and the edge darker than its grey of 84.
        EXPECT_LT(qGray(image.pixel(light - 1, 0)), qGray(QColor(60, 90, 120).rgb()));
    }
}
