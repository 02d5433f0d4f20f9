/*
 * Drives a text watermark controller through frame, settings and substitution changes and checks
 * when it builds, keeps or drops its bitmap. The first usable frame builds at once; later frame
 * changes wait for a single-shot timer, while changes to settings or resolved text act
 * immediately. Each rebuild raises a counter and writes a log line with its reason, so the tests
 * read counter, log and image cache key together to tell a real rebuild from a retained bitmap.
 * Updates made before the first frame have no bitmap to rebuild.
 */
#include "Overlay/TextWatermarkController.h"

#include "Overlay/TextWatermarkRasterizer.h"
#include "support/EventLoopWaiting.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QStringList>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QSizeF hd{1280, 720};

// Everything except the switch and the text keeps its default, so the tests rely on the defaults
// of 3 % size, 2.6 % margin and the bottom right position.
TextWatermarkSettings enabled(const QString& text) {
    TextWatermarkSettings settings;
    settings.isEnabled = true;
    settings.text = text;
    return settings;
}

// The locale is fixed to US English so that the expected date text does not depend on the machine.
// The time defaults to noon, which lets a test move within one day by passing another time.
OverlayTextSubstitution::Context context(std::optional<QString> filename, QDate day,
                                         QTime time = QTime(12, 0)) {
    return {std::move(filename), QDateTime(day, time),
            QLocale(QLocale::English, QLocale::UnitedStates)};
}

// Collects the controller's diagnostic lines in the fixture, which outlives the controllers
// created in a test body, so the captured pointer stays valid for as long as they can log.
class TextWatermarkControllerTest : public ::testing::Test {
protected:
    std::unique_ptr<TextWatermarkController> make(const TextWatermarkSettings& settings) {
        auto controller = std::make_unique<TextWatermarkController>(settings);
        // Attached only after construction, so the collected lines start with what the controller
        // does from here on.
        controller->setDiagnosticLog([this](const QString& line) { m_lines << line; });
        return controller;
    }

    QStringList rebuildLines() const {
        return m_lines.filter(QRegularExpression(QStringLiteral("^text watermark raster")));
    }

    QStringList m_lines;
};

TEST_F(TextWatermarkControllerTest, TheFirstFrameBuildsTheRasterAndLogsIt) {
    auto controller = make(enabled(QStringLiteral("Reel 1")));
    EXPECT_FALSE(controller->raster());
    // The spy starts before the first frame, so the count of 1 below covers the whole first build.
    QSignalSpy rasters(controller.get(), &TextWatermarkController::rasterChanged);

    // 3 % of the height 720.
    controller->updateFrame(hd, 2);
    ASSERT_TRUE(controller->raster());
    EXPECT_EQ(rasters.count(), 1);
    EXPECT_DOUBLE_EQ(controller->rasterKey()->fontSize, 21.6);
    ASSERT_EQ(m_lines.size(), 1);
    // The pattern is anchored at both ends and leaves only the byte count and the duration open;
    // any added, missing or reordered field fails the match.
    const QRegularExpressionMatch line =
        QRegularExpression(QStringLiteral("^text watermark raster rebuild count=1 "
                                          "reason=first layout font_size=21\\.6 lines=1 "
                                          "frame=1280x720 scale=2\\.0 bytes=(\\d+) "
                                          "duration_ms=\\d+\\.\\d\\d$"))
            .match(m_lines[0]);
    ASSERT_TRUE(line.hasMatch()) << m_lines[0].toStdString();
    const QImage& image = controller->raster()->image;
    // The logged size is the memory of the bitmap including row padding, not width × height × 4.
    // Widening one factor first keeps the product out of int range limits.
    EXPECT_EQ(line.captured(1).toLongLong(), int64_t{image.bytesPerLine()} * image.height());
    EXPECT_EQ(image.height(), std::ceil(controller->raster()->size.height() * 2));

    // Bottom right, 2.6 % of the shorter side from the edges, not centred.
    const std::optional<OverlayPlacementRequest> request = controller->placementRequest(hd);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->kind, OverlayKind::textWatermark);
    EXPECT_EQ(request->position, OverlayPosition::bottomRight);
    EXPECT_EQ(request->contentSize, controller->raster()->size);
    // 0.026 × 720 = 18.72, in points and therefore independent of the scale 2.
    EXPECT_DOUBLE_EQ(request->marginPoints, 18.72);
    EXPECT_FALSE(request->ignoresPosition);
    EXPECT_EQ(controller->rasterKey()->alignment, OverlayPositions::Horizontal::trailing);
}

TEST_F(TextWatermarkControllerTest, TheLogDropsTheFrameFractionAndCountsTheLines) {
    // The CRLF counts as one break, the empty line in the middle counts, and the trailing breaks
    // add nothing: "one", "two", "" and "four" make 4.
    auto controller = make(enabled(QStringLiteral("one\r\ntwo\n\nfour\n\n")));
    // Both fractions would round up to 1281 and 721, so the expected 1280x720 proves truncation.
    controller->updateFrame(QSizeF(1280.9, 720.6), 1);
    ASSERT_EQ(m_lines.size(), 1);
    EXPECT_TRUE(m_lines[0].contains(QStringLiteral(" lines=4 frame=1280x720 scale=1.0 ")))
        << m_lines[0].toStdString();
}

TEST_F(TextWatermarkControllerTest, FitSpreadsTheWidthAt100PointsOverThePictureInsideTheMargins) {
    struct Case {
        QSizeF frame;
        double marginPercent;
        double widthAt100;
        double expected;
    };
    // The margin is a percentage of the shorter side and is taken off the width twice: 1280 − 2 ×
    // 18.72 = 1242.56. In the last case 0.5 − 2 × 0.05 = 0.4 is raised to 1 point, and 1 × 100 /
    // 50 gives 2.
    const Case cases[] = {
        // margin 18.72, available 1242.56; 1242.56 × 100 / 500.
        {hd, 2.6, 500, 248.512},
        {hd, 0, 640, 200},
        // A text without width keeps 100 points.
        {hd, 2.6, 0, 100},
        // margin 1, available 8.
        {QSizeF(10, 16), 10, 50, 16},
        // A sliver narrower than a point still has one point to fill.
        {QSizeF(0.5, 200), 10, 50, 2},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(
            TextWatermarkController::fitFontSize(c.frame, c.marginPercent, c.widthAt100),
            c.expected)
            << c.widthAt100;
    }

    // Long enough that the font stays below 374.4 points, where the padding (0.05 × size on each
    // side) would outgrow the margins and the bitmap be shrunk into the picture.
    const QString text = QStringLiteral("Orsan watermark");
    TextWatermarkSettings settings = enabled(text);
    settings.scaleMode = TextWatermarkScaleMode::fit;
    // A left position would normally mean leading alignment. Fit must override it, which the
    // middle alignment and the ignored position below confirm.
    settings.position = OverlayPosition::topLeft;
    auto controller = make(settings);
    controller->updateFrame(hd, 2);
    ASSERT_TRUE(controller->raster());
    // Measured at 100 points with the same weight and default font as the controller, because the
    // expected size is scaled up linearly from this width.
    const double width =
        TextWatermarkRasterizer::measure(
            text, TextWatermarkRasterizer::drawingFont(std::nullopt, settings.weight, 100))
            .width;
    ASSERT_GT(width, 0);
    EXPECT_NEAR(controller->rasterKey()->fontSize, 1242.56 * 100 / width, 1e-9);
    EXPECT_EQ(controller->rasterKey()->alignment, OverlayPositions::Horizontal::middle);
    EXPECT_TRUE(controller->placementRequest(hd)->ignoresPosition);
}

// A dot is so narrow that fitting by width alone would make the font enormous, so the height has
// to limit it too. The pixel bounds are the frame times the scale: 3840 × 2 = 7680 and 2160 × 2 =
// 4320.
TEST_F(TextWatermarkControllerTest, ADotFittedToA4KFrameStaysInsideTheFrame) {
    TextWatermarkSettings settings = enabled(QStringLiteral("."));
    settings.scaleMode = TextWatermarkScaleMode::fit;
    auto controller = make(settings);
    controller->updateFrame(QSizeF(3840, 2160), 2);
    ASSERT_TRUE(controller->raster());
    const QSizeF size = controller->raster()->size;
    EXPECT_LE(size.width(), 3840);
    EXPECT_LE(size.height(), 2160);
    EXPECT_LE(controller->raster()->image.height(), 4320);
    EXPECT_LE(controller->raster()->image.width(), 7680);
    // Far below what the width alone would give.
    EXPECT_LT(controller->rasterKey()->fontSize, 2000);
}

// The key holds what affects the bitmap's pixels. Opacity and a manual margin are left out of it,
// and so is the position in fit mode; in manual mode the position matters through the line
// alignment.
TEST_F(TextWatermarkControllerTest, EditsOutsideTheKeyRebuildNothing) {
    struct Case {
        const char* name;
        TextWatermarkScaleMode mode;
        std::function<void(TextWatermarkSettings&)> edit;
        bool rebuilds;
    };
    const Case cases[] = {
        {"the same settings", TextWatermarkScaleMode::manual, [](TextWatermarkSettings&) {}, false},
        {"opacity", TextWatermarkScaleMode::manual, [](auto& s) { s.opacity = 0.3; }, false},
        {"margin in manual", TextWatermarkScaleMode::manual, [](auto& s) { s.marginPercent = 8; },
         false},
        {"position in fit", TextWatermarkScaleMode::fit,
         [](auto& s) { s.position = OverlayPosition::topLeft; }, false},
        // Bottom right and bottom left align their lines differently.
        {"position in manual", TextWatermarkScaleMode::manual,
         [](auto& s) { s.position = OverlayPosition::bottomLeft; }, true},
        {"colour", TextWatermarkScaleMode::manual,
         [](auto& s) {
             s.color = {1, 0, 0, 1};
         },
         true},
        {"outline width", TextWatermarkScaleMode::manual, [](auto& s) { s.outlineWidth = 4; },
         true},
    };
    for (const Case& c : cases) {
        // All cases share the fixture's log, so each starts from an empty one to make the line
        // counts below its own.
        m_lines.clear();
        TextWatermarkSettings settings = enabled(QStringLiteral("Take 3"));
        settings.scaleMode = c.mode;
        auto controller = make(settings);
        controller->updateFrame(hd, 2);
        ASSERT_TRUE(controller->raster()) << c.name;
        // The cache key identifies the image's data, so an unchanged key shows that the same
        // bitmap was kept and not redrawn with equal pixels.
        const qint64 image = controller->raster()->image.cacheKey();
        QSignalSpy settingsChanges(controller.get(), &TextWatermarkController::settingsChanged);

        const TextWatermarkSettings before = settings;
        c.edit(settings);
        controller->updateSettings(settings);
        // The signal follows the settings and not the bitmap: an opacity edit is announced
        // although nothing is rebuilt, while identical settings stay silent.
        EXPECT_EQ(settingsChanges.count(), settings == before ? 0 : 1) << c.name;
        EXPECT_EQ(controller->settings(), settings) << c.name;
        // The first layout already counts as 1, so a rebuild brings the counter to 2.
        EXPECT_EQ(controller->rasterRebuildCount(), c.rebuilds ? 2 : 1) << c.name;
        EXPECT_EQ(controller->raster()->image.cacheKey() != image, c.rebuilds) << c.name;
        if (c.rebuilds) {
            ASSERT_EQ(m_lines.size(), 2) << c.name;
            EXPECT_TRUE(m_lines[1].startsWith(
                QStringLiteral("text watermark raster rebuild count=2 reason=settings ")))
                << m_lines[1].toStdString();
        } else {
            EXPECT_EQ(m_lines.size(), 1) << c.name;
        }
    }
}

// Out-of-range values are clamped to the upper limit, not rejected: size 80 becomes 15 and outline
// 7 becomes 5. No frame is needed, since the stored settings are normalised with or without a
// bitmap.
TEST_F(TextWatermarkControllerTest, UpdatesAreNormalised) {
    auto controller = make(enabled(QStringLiteral("A")));
    TextWatermarkSettings wild = enabled(QStringLiteral("A"));
    wild.sizePercent = 80;
    wild.outlineWidth = 7;
    controller->updateSettings(wild);
    EXPECT_EQ(controller->settings().sizePercent, 15);
    EXPECT_EQ(controller->settings().outlineWidth, 5);
}

TEST_F(TextWatermarkControllerTest, AMissingFontIsLoggedThenRebuiltForTheFont) {
    auto controller = make(enabled(QStringLiteral("Font")));
    controller->updateFrame(hd, 2);
    ASSERT_EQ(m_lines.size(), 1);

    TextWatermarkSettings settings = controller->settings();
    settings.fontSource = OverlayFontSource::system(QStringLiteral("NoSuchFace-Heavy"));
    controller->updateSettings(settings);
    // The identity keeps the requested name even though drawing falls back to the default font.
    EXPECT_EQ(controller->fontIdentity(), QStringLiteral("system:NoSuchFace-Heavy"));
    // In order: the first layout, the missing font, then the rebuild. The rebuild's reason is
    // "font" and not "settings", although the change came in through the settings.
    ASSERT_EQ(m_lines.size(), 3);
    EXPECT_EQ(m_lines[1], QStringLiteral("overlay font unavailable: system font "
                                         "'NoSuchFace-Heavy' not found, falling back to system "
                                         "default"));
    EXPECT_TRUE(
        m_lines[2].startsWith(QStringLiteral("text watermark raster rebuild count=2 reason=font ")))
        << m_lines[2].toStdString();

    // The constructor resolves without a log.
    m_lines.clear();
    auto quiet = make(settings);
    EXPECT_EQ(quiet->fontIdentity(), QStringLiteral("system:NoSuchFace-Heavy"));
    EXPECT_TRUE(m_lines.isEmpty());
}

TEST_F(TextWatermarkControllerTest, ANewDayReplacesTheDateAndRebuildsForTheSubstitution) {
    auto controller = make(enabled(QStringLiteral("Reel {filename} {date}")));
    controller->updateFrame(hd, 2);
    const QDate day(2025, 1, 5);

    controller->updateSubstitutionContext(context(QStringLiteral("R1"), day));
    EXPECT_EQ(controller->resolvedText(), QStringLiteral("Reel R1 Jan 5, 2025"));
    ASSERT_EQ(m_lines.size(), 2);
    EXPECT_TRUE(m_lines[1].contains(QStringLiteral(" reason=substitution ")));

    // Later the same day, same file: nothing.
    QSignalSpy texts(controller.get(), &TextWatermarkController::resolvedTextChanged);
    controller->updateSubstitutionContext(context(QStringLiteral("R1"), day, QTime(23, 59)));
    // The stored time is still noon, which shows that the whole update was dropped, not just that
    // the text came out equal.
    EXPECT_EQ(controller->substitutionContext().date.time(), QTime(12, 0));
    EXPECT_EQ(texts.count(), 0);
    EXPECT_EQ(m_lines.size(), 2);

    // Two minutes later than the previous call but past midnight, so the calendar day alone makes
    // the difference.
    controller->updateSubstitutionContext(
        context(QStringLiteral("R1"), day.addDays(1), QTime(0, 1)));
    EXPECT_EQ(controller->resolvedText(), QStringLiteral("Reel R1 Jan 6, 2025"));
    EXPECT_EQ(texts.count(), 1);
    ASSERT_EQ(m_lines.size(), 3);
    EXPECT_TRUE(m_lines[2].startsWith(
        QStringLiteral("text watermark raster rebuild count=3 reason=substitution ")));

    // A new context that leaves the text as it was changes no bitmap.
    TextWatermarkSettings plain = controller->settings();
    plain.text = QStringLiteral("Plain");
    controller->updateSettings(plain);
    controller->updateSubstitutionContext(context(QStringLiteral("R2"), day));
    EXPECT_EQ(controller->substitutionContext().filename, QStringLiteral("R2"));
    // First layout, R1, the next day and the plain text make four; the R2 context is stored but
    // adds none.
    EXPECT_EQ(controller->rasterRebuildCount(), 4);
}

TEST_F(TextWatermarkControllerTest, SwitchingOffOrBlankTextClearsTheRasterAtOnce) {
    // Whitespace and line breaks in any mix count as no text, just like switching the watermark
    // off.
    const QString blanks[] = {QStringLiteral("   "), QStringLiteral("\n"),
                              QStringLiteral(" \r\n\t ")};
    for (const QString& blank : blanks) {
        auto controller = make(enabled(QStringLiteral("Visible")));
        controller->updateFrame(hd, 2);
        ASSERT_TRUE(controller->raster());
        TextWatermarkSettings settings = controller->settings();
        settings.text = blank;
        controller->updateSettings(settings);
        EXPECT_FALSE(controller->raster());
        // Raster and key go together, and without a raster there is no placement request, so
        // nothing can be placed from stale data.
        EXPECT_FALSE(controller->rasterKey());
        EXPECT_FALSE(controller->placementRequest(hd));
    }

    auto controller = make(enabled(QStringLiteral("Visible")));
    controller->updateFrame(hd, 2);
    TextWatermarkSettings off = controller->settings();
    off.isEnabled = false;
    QSignalSpy rasters(controller.get(), &TextWatermarkController::rasterChanged);
    controller->updateSettings(off);
    EXPECT_FALSE(controller->raster());
    EXPECT_EQ(rasters.count(), 1);
    EXPECT_FALSE(controller->placementRequest(hd));
    // Clearing emits the change signal but is not a rebuild, so the counter stays at the first
    // layout.
    EXPECT_EQ(controller->rasterRebuildCount(), 1);
}

TEST_F(TextWatermarkControllerTest, ARasterThatCannotBeMadeIsLoggedAndTheOldOneStays) {
    auto controller = make(enabled(QStringLiteral("Before")));
    controller->updateFrame(hd, 2);
    const qint64 image = controller->raster()->image.cacheKey();

    // Not blank, but nothing with width: no bitmap.
    TextWatermarkSettings settings = controller->settings();
    // A zero-width space is not whitespace to the blank check, so this reaches the rasterizer and
    // fails there instead of clearing the watermark.
    settings.text = QStringLiteral("\u200B");
    controller->updateSettings(settings);
    ASSERT_EQ(m_lines.size(), 2);
    EXPECT_EQ(m_lines[1], QStringLiteral("text watermark raster failed reason=settings"));
    ASSERT_TRUE(controller->raster());
    EXPECT_EQ(controller->raster()->image.cacheKey(), image);
    // A failed attempt leaves the counter alone and writes a failure line in place of a rebuild
    // line.
    EXPECT_EQ(controller->rasterRebuildCount(), 1);
}

TEST_F(TextWatermarkControllerTest, AResizeRebuildsOnceWhenTheSizeHasSettled) {
    auto controller = make(enabled(QStringLiteral("Resize")));
    controller->updateFrame(hd, 2);
    ASSERT_EQ(controller->rasterRebuildCount(), 1);
    const qint64 image = controller->raster()->image.cacheKey();

    // The same frame and scale again: nothing.
    controller->updateFrame(hd, 2);
    EXPECT_FALSE(controller->settleTimer());

    // A live resize: the old bitmap stays and one timer waits for the last size.
    controller->updateFrame(QSizeF(1400, 788), 2);
    const QTimer* first = controller->settleTimer();
    ASSERT_TRUE(first);
    controller->updateFrame(QSizeF(1600, 900), 2);
    controller->updateFrame(QSizeF(1920, 1080), 2);
    ASSERT_TRUE(controller->settleTimer());
    EXPECT_TRUE(controller->settleTimer()->isActive());
    EXPECT_TRUE(controller->settleTimer()->isSingleShot());
    // The delay is 150 ms. Every wait for something that must not happen uses 400 ms, long enough
    // for a leftover timer to have fired.
    EXPECT_EQ(controller->settleTimer()->interval(), 150);
    EXPECT_EQ(controller->raster()->image.cacheKey(), image);
    EXPECT_EQ(controller->rasterRebuildCount(), 1);

    ASSERT_TRUE(waitUntil([&] { return controller->rasterRebuildCount() == 2; }));
    EXPECT_FALSE(controller->settleTimer());
    ASSERT_EQ(m_lines.size(), 2);
    // 3 % of 1080.
    EXPECT_TRUE(m_lines[1].startsWith(QStringLiteral(
        "text watermark raster rebuild count=2 reason=frame settled font_size=32.4 lines=1 "
        "frame=1920x1080 ")))
        << m_lines[1].toStdString();
    // No second rebuild follows from the earlier sizes.
    EXPECT_FALSE(waitUntil([&] { return controller->rasterRebuildCount() > 2; }, 400));

    // A settings rebuild drops a pending settle.
    controller->updateFrame(QSizeF(1280, 720), 1);
    ASSERT_TRUE(controller->settleTimer());
    TextWatermarkSettings settings = controller->settings();
    settings.text = QStringLiteral("Settled");
    controller->updateSettings(settings);
    EXPECT_FALSE(controller->settleTimer());
    // The settings rebuild already uses the waiting frame: 3 % of 720 is 21.6, where the old
    // height would have given 32.4. That is why the pending settle can be dropped.
    EXPECT_TRUE(m_lines.last().contains(QStringLiteral(" reason=settings font_size=21.6 ")));

    // A controller gone before its timer fires takes the timer with it.
    controller->updateFrame(hd, 2);
    ASSERT_TRUE(controller->settleTimer());
    const int lines = m_lines.size();
    // The log lines live in the fixture, so they can still be counted after the controller is
    // destroyed.
    controller.reset();
    EXPECT_FALSE(waitUntil([&] { return m_lines.size() > lines; }, 400));
}

TEST_F(TextWatermarkControllerTest, APictureTooSmallForTextShowsNone) {
    // The choice for sizes of half a point or less: the raster goes, so no bitmap made for a
    // larger picture spills over a tiny one.
    TextWatermarkSettings settings = enabled(QStringLiteral("Small"));
    // At 1 % a height of 40 gives 0.4 points and a height of 50 exactly 0.5, so the two frames
    // below test under the limit and on it.
    settings.sizePercent = 1;
    auto controller = make(settings);
    controller->updateFrame(QSizeF(80, 40), 2);
    EXPECT_FALSE(controller->raster());
    // Too small a size is not a failure, so neither a rebuild nor an error is logged.
    EXPECT_TRUE(m_lines.isEmpty());

    controller->updateFrame(hd, 2);
    ASSERT_TRUE(controller->raster());
    controller->updateFrame(QSizeF(80, 50), 2);
    // With a bitmap on show the small frame is treated like any resize, so the raster disappears
    // only once the timer has fired.
    ASSERT_TRUE(waitUntil([&] { return !controller->raster(); }));
    EXPECT_FALSE(controller->rasterKey());

    // Back to a real size: built at once, as a first layout.
    controller->updateFrame(hd, 2);
    ASSERT_TRUE(controller->raster());
    EXPECT_TRUE(m_lines.last().contains(QStringLiteral(" reason=first layout ")));

    // A frame without area clears too.
    controller->updateFrame(QSizeF(0, 720), 2);
    ASSERT_TRUE(waitUntil([&] { return !controller->raster(); }));
}

} // namespace
