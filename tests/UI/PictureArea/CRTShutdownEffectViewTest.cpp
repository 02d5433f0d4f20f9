#include "UI/PictureArea/CRTShutdownEffectView.h"

#include "support/ClickCountingLayer.h"

#include <QImage>
#include <QTest>
#include <QWindow>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>

using namespace std::chrono_literals;
using Phase = PictureTransitionPhase;

namespace {

// The effect over a black picture area, on a clock that moves only when the test says.
struct Scene {
    explicit Scene(QSize size, double pictureWidth) {
        backdrop.resize(size);
        effect = new CRTShutdownEffectView([this] { return now; }, &backdrop);
        effect->setGeometry(backdrop.rect());
        effect->setPictureWidth(pictureWidth);
    }

    void advance(std::chrono::nanoseconds by) { now += static_cast<uint64_t>(by.count()); }
    QImage shot() { return backdrop.grab().toImage(); }

    uint64_t now = 7'000'000'000;
    ClickCountingLayer backdrop{Qt::black};
    CRTShutdownEffectView* effect = nullptr;
};

// The light is phosphor over black: its red channel says how much of it a pixel holds. The
// sharp line and core cover at least three quarters of a pixel at full strength (191 and more);
// glow and halo alone stay well below.
constexpr int brightLight = 180;

bool isLit(const QImage& image, int x, int y, int threshold = brightLight) {
    return image.pixelColor(x, y).red() >= threshold;
}

struct Span {
    int first;
    int last;
    int length() const { return last - first + 1; }
    bool operator==(const Span&) const = default;
};

void PrintTo(const Span& span, std::ostream* out) {
    *out << "[" << span.first << ", " << span.last << "]";
}

// The first and last lit pixel of a row or a column; none when nothing is lit.
std::optional<Span> litSpanOfRow(const QImage& image, int y, int threshold = brightLight) {
    std::optional<Span> span;
    for (int x = 0; x < image.width(); ++x) {
        if (isLit(image, x, y, threshold)) {
            span = Span{span ? span->first : x, x};
        }
    }
    return span;
}

std::optional<Span> litSpanOfColumn(const QImage& image, int x, int threshold = brightLight) {
    std::optional<Span> span;
    for (int y = 0; y < image.height(); ++y) {
        if (isLit(image, x, y, threshold)) {
            span = Span{span ? span->first : y, y};
        }
    }
    return span;
}

// How many pixels hold any light at all.
int litPixelCount(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += isLit(image, x, y, 1) ? 1 : 0;
        }
    }
    return count;
}

void enter(Scene& scene, std::initializer_list<Phase> phases) {
    for (Phase phase : phases) {
        scene.effect->setPhase(phase);
    }
}

} // namespace

TEST(CRTShutdownEffectView, DrawsNothingWhileThePictureItselfIsShownOrCollapsing) {
    for (Phase phase : {Phase::idle, Phase::collapsingVertical}) {
        SCOPED_TRACE(static_cast<int>(phase));
        Scene scene(QSize(320, 180), 320);
        enter(scene, {phase});
        scene.advance(50ms);
        EXPECT_EQ(litPixelCount(scene.shot()), 0);
    }
    // Back to idle from the middle of the afterglow: the dot is gone at once.
    Scene scene(QSize(320, 180), 320);
    enter(scene, {Phase::beam, Phase::collapsingHorizontal, Phase::afterglow});
    scene.advance(10ms);
    ASSERT_GT(litPixelCount(scene.shot()), 0);
    enter(scene, {Phase::idle});
    EXPECT_EQ(litPixelCount(scene.shot()), 0);
}

// The window gives the width of the visible picture: a 4:3 movie in a 1600 × 900 canvas is
// 900 × 4/3 = 1200 wide, leaving 200 on each side; without a movie it is the canvas width.
TEST(CRTShutdownEffectView, TheBeamIsAThinLineAsWideAsThePictureAcrossTheCentre) {
    struct Case {
        const char* name;
        QSize canvas;
        double pictureWidth;
        Span row;
    };
    const Case cases[] = {
        {"a 4:3 movie in a 16:9 canvas", QSize(1600, 900), 1200, {200, 1399}},
        {"no media information", QSize(1600, 900), 1600, {0, 1599}},
        {"a narrow picture in a small canvas", QSize(400, 300), 100, {150, 249}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene(c.canvas, c.pictureWidth);
        enter(scene, {Phase::beam});
        const QImage shot = scene.shot();
        const int centreY = c.canvas.height() / 2;
        const std::optional<Span> row = litSpanOfRow(shot, centreY);
        ASSERT_TRUE(row.has_value());
        EXPECT_NEAR(row->first, c.row.first, 1);
        EXPECT_NEAR(row->last, c.row.last, 1);
        // A 1.5-point line across the two rows about the centre line.
        const int inside = c.row.first + 20;
        EXPECT_EQ(litSpanOfColumn(shot, inside), (Span{centreY - 1, centreY}));
        // Its glow reaches a little further, faintly, and fades out within a few points.
        EXPECT_TRUE(isLit(shot, inside, centreY - 3, 1));
        EXPECT_FALSE(isLit(shot, inside, centreY - 3));
        EXPECT_FALSE(isLit(shot, inside, centreY - 20, 1));
    }
}

TEST(CRTShutdownEffectView, WithoutAPictureWidthOnlyTheDotShows) {
    Scene scene(QSize(400, 300), 0);
    enter(scene, {Phase::beam});
    const QImage shot = scene.shot();
    EXPECT_TRUE(isLit(shot, 200, 150));
    EXPECT_FALSE(isLit(shot, 150, 150, 1));
    EXPECT_FALSE(isLit(shot, 250, 150, 1));
}

// The beam of 1200 shrinks about the centre (x = 800) to 1 % of its width, 12 points, easing in:
// more than what a steady shrink would leave (606 points) remains half-way through.
TEST(CRTShutdownEffectView, TheBeamShrinksAboutItsCentreIntoTheDot) {
    Scene scene(QSize(1600, 900), 1200);
    enter(scene, {Phase::beam, Phase::collapsingHorizontal});
    const int y = 450;
    EXPECT_EQ(litSpanOfRow(scene.shot(), y)->length(), 1200);

    scene.advance(CRTShutdownEffectView::beamCollapseDuration / 2);
    const Span halfway = *litSpanOfRow(scene.shot(), y);
    EXPECT_GT(halfway.length(), 606);
    EXPECT_LT(halfway.length(), 1200);
    EXPECT_NEAR((halfway.first + halfway.last) / 2.0, 799.5, 1.0);

    scene.advance(CRTShutdownEffectView::beamCollapseDuration / 2);
    const Span end = *litSpanOfRow(scene.shot(), y);
    EXPECT_NEAR(end.first, 794, 1);
    EXPECT_NEAR(end.last, 805, 1);
    // Time going on changes nothing more.
    scene.advance(1s);
    EXPECT_EQ(litSpanOfRow(scene.shot(), y), end);
}

TEST(CRTShutdownEffectView, TheAfterglowDropsTheBeamAtOnceAndFadesTheDotAway) {
    Scene scene(QSize(400, 300), 300);
    enter(scene, {Phase::beam});
    const QImage beam = scene.shot();
    ASSERT_TRUE(isLit(beam, 100, 150));
    // The fresh dot: a core at full strength inside a halo larger than the line is high.
    EXPECT_GE(beam.pixelColor(200, 150).red(), 250);
    const Span freshDot = *litSpanOfColumn(beam, 200, 1);

    // Straight from the full beam, so that nothing of it could hide behind the dot.
    enter(scene, {Phase::afterglow});
    const QImage start = scene.shot();
    EXPECT_FALSE(isLit(start, 100, 150, 1));
    EXPECT_EQ(litSpanOfColumn(start, 200, 1), freshDot);
    const int freshLight = litPixelCount(start);

    scene.advance(30ms);
    const QImage fading = scene.shot();
    EXPECT_GT(litPixelCount(fading), 0);
    EXPECT_LT(litPixelCount(fading), freshLight);
    EXPECT_LT(fading.pixelColor(200, 150).red(), start.pixelColor(200, 150).red());

    // The halo is out after 0.055 s, the core after 0.075 s.
    scene.advance(CRTShutdownEffectView::coreFadeDuration - 30ms);
    EXPECT_EQ(litPixelCount(scene.shot()), 0);
}

// Whatever it draws, a click goes to what lies under the effect.
TEST(CRTShutdownEffectView, NeverTakesAClick) {
    Scene scene(QSize(400, 300), 400);
    scene.backdrop.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene.backdrop));
    int expected = 0;
    for (Phase phase : {Phase::idle, Phase::collapsingVertical, Phase::beam,
                        Phase::collapsingHorizontal, Phase::afterglow}) {
        SCOPED_TRACE(static_cast<int>(phase));
        scene.effect->setPhase(phase);
        QTest::mouseClick(scene.backdrop.windowHandle(), Qt::LeftButton, {}, QPoint(200, 150));
        EXPECT_EQ(scene.backdrop.presses, ++expected);
    }
}
