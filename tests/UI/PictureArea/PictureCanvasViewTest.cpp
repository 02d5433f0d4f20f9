#include "UI/PictureArea/PictureCanvasView.h"

#include "Playback/PictureTransitionController.h"
#include "UI/PictureArea/CRTShutdownEffectView.h"
#include "support/ClickCountingLayer.h"
#include "support/ManualScheduler.h"

#include <QImage>
#include <QTest>
#include <QWindow>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

using namespace std::chrono_literals;
using Phase = PictureTransitionPhase;

namespace {

constexpr QSize areaSize(400, 300);

// A red picture in the canvas, over a black area, on a clock that moves only when the test
// says; the effect lies over the canvas as the window places it.
struct CanvasScene {
    CanvasScene() {
        backdrop.resize(areaSize);
        canvas = new PictureCanvasView([this] { return now(); }, &backdrop);
        canvas->setGeometry(backdrop.rect());
        picture = new ClickCountingLayer(Qt::red, &canvas->content());
        picture->setGeometry(canvas->rect());
        effect = new CRTShutdownEffectView([this] { return now(); }, &backdrop);
        effect->setGeometry(backdrop.rect());
        effect->setPictureWidth(areaSize.width());
    }

    uint64_t now() const { return base + static_cast<uint64_t>(scheduler->now().count()); }
    void advance(std::chrono::nanoseconds by) { scheduler->advance(by); }
    QImage shot() { return backdrop.grab().toImage(); }

    void show() {
        backdrop.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&backdrop));
    }
    // A click at the centre, routed by the window like a user's.
    void clickCentre() {
        QTest::mouseClick(backdrop.windowHandle(), Qt::LeftButton, {}, QPoint(200, 150));
    }

    // The canvas and the effect follow a controller as the window wires them.
    void follow(PictureTransitionController& controller) {
        QObject::connect(&controller, &PictureTransitionController::phaseChanged, canvas,
                         [this](Phase phase) {
                             canvas->setPhase(phase);
                             effect->setPhase(phase);
                         });
        QObject::connect(&controller, &PictureTransitionController::pictureOutputEnabledChanged,
                         canvas, &PictureCanvasView::setPictureVisible);
    }

    const uint64_t base = 3'000'000'000;
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    ClickCountingLayer backdrop{Qt::black};
    PictureCanvasView* canvas = nullptr;
    ClickCountingLayer* picture = nullptr;
    CRTShutdownEffectView* effect = nullptr;
};

bool isRed(const QImage& image, int x, int y) {
    const QColor colour = image.pixelColor(x, y);
    return colour.red() > 200 && colour.green() < 60 && colour.blue() < 60;
}

// The effect's warm white at nearly full strength, unlike the red picture.
bool isPhosphorLight(const QImage& image, int x, int y) {
    const QColor colour = image.pixelColor(x, y);
    return colour.red() > 180 && colour.green() > 180 && colour.blue() > 180;
}

bool isBlack(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != qRgb(0, 0, 0)) {
                return false;
            }
        }
    }
    return true;
}

// The rows of a column where the picture is drawn; none when it is not.
std::optional<std::pair<int, int>> redRows(const QImage& image, int x) {
    std::optional<std::pair<int, int>> rows;
    for (int y = 0; y < image.height(); ++y) {
        if (isRed(image, x, y)) {
            rows = std::pair(rows ? rows->first : y, y);
        }
    }
    return rows;
}

} // namespace

TEST(PictureCanvasView, ShowsItsContentWhileThePictureIsOnOrCollapsing) {
    struct Case {
        Phase phase;
        bool isPictureVisible;
        bool showsContent;
    };
    const Case cases[] = {
        {Phase::idle, true, true},
        {Phase::idle, false, false},
        // The controller counts the picture as off from the start of the collapse.
        {Phase::collapsingVertical, false, true},
        {Phase::beam, false, false},
        {Phase::collapsingHorizontal, false, false},
        {Phase::afterglow, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "phase " << static_cast<int>(c.phase) << ", visible "
                                        << c.isPictureVisible);
        CanvasScene scene;
        scene.show();
        scene.canvas->setPictureVisible(c.isPictureVisible);
        scene.canvas->setPhase(c.phase);
        // Only the picture: the effect draws its own light in the later phases.
        scene.effect->hide();
        EXPECT_EQ(scene.canvas->showsContent(), c.showsContent);

        const QImage shot = scene.shot();
        EXPECT_EQ(isRed(shot, 200, 150), c.showsContent);
        if (!c.showsContent) {
            EXPECT_TRUE(isBlack(shot));
        }
        scene.clickCentre();
        EXPECT_EQ(scene.picture->presses, c.showsContent ? 1 : 0);
        EXPECT_EQ(scene.backdrop.presses, c.showsContent ? 0 : 1);
    }
}

TEST(PictureCanvasView, ThePictureOnIsDrawnWholeAndUnscaled) {
    CanvasScene scene;
    const QImage shot = scene.shot();
    for (QPoint corner : {QPoint(0, 0), QPoint(399, 0), QPoint(0, 299), QPoint(399, 299)}) {
        EXPECT_TRUE(isRed(shot, corner.x(), corner.y())) << corner.x() << "," << corner.y();
    }
    EXPECT_EQ(scene.canvas->verticalScale(), 1.0);
    EXPECT_EQ(scene.canvas->content().graphicsEffect(), nullptr);
}

// The picture, 300 high, squashes towards its centre line (y = 150) to 1.5 % of its height,
// 4.5 rows, easing in: more than a steady squash would leave (152 rows) remains half-way.
TEST(PictureCanvasView, TheCollapseSquashesThePictureTowardsItsCentreLine) {
    CanvasScene scene;
    scene.canvas->setPictureVisible(false);
    scene.canvas->setPhase(Phase::collapsingVertical);
    EXPECT_EQ(redRows(scene.shot(), 200), std::pair(0, 299));

    scene.advance(PictureCanvasView::collapseDuration / 2);
    const auto halfway = *redRows(scene.shot(), 200);
    EXPECT_GT(halfway.second - halfway.first + 1, 152);
    EXPECT_LT(halfway.second - halfway.first + 1, 300);
    EXPECT_NEAR((halfway.first + halfway.second) / 2.0, 149.5, 1.0);

    scene.advance(PictureCanvasView::collapseDuration / 2);
    const QImage collapsed = scene.shot();
    const auto line = *redRows(collapsed, 200);
    EXPECT_GE(line.first, 147);
    EXPECT_LE(line.second, 152);
    EXPECT_DOUBLE_EQ(scene.canvas->verticalScale(), PictureCanvasView::collapsedVerticalScale);
    // Still the whole width.
    EXPECT_TRUE(isRed(collapsed, 0, 150));
    EXPECT_TRUE(isRed(collapsed, 399, 150));
    EXPECT_FALSE(isRed(collapsed, 200, 140));
}

// Leaving the collapse restores the full height at once, while the picture is hidden, so that
// switching on shows it whole at the same instant.
TEST(PictureCanvasView, LeavingTheCollapseRestoresTheFullHeightAtOnce) {
    CanvasScene scene;
    scene.canvas->setPictureVisible(false);
    scene.canvas->setPhase(Phase::collapsingVertical);
    scene.advance(30ms);
    scene.canvas->setPhase(Phase::idle);
    EXPECT_EQ(scene.canvas->verticalScale(), 1.0);
    EXPECT_EQ(scene.canvas->content().graphicsEffect(), nullptr);
    EXPECT_FALSE(scene.canvas->content().isVisibleTo(scene.canvas));
    scene.canvas->setPictureVisible(true);
    EXPECT_EQ(redRows(scene.shot(), 200), std::pair(0, 299));
}

// The window decides which of its layers show; the canvas hides and shows only their container.
TEST(PictureCanvasView, LayersKeepTheirOwnVisibilityAcrossOffAndOn) {
    CanvasScene scene;
    auto* message = new ClickCountingLayer(Qt::green, &scene.canvas->content());
    message->setGeometry(10, 10, 40, 40);
    message->hide();
    scene.show();

    scene.canvas->setPictureVisible(false);
    EXPECT_FALSE(scene.picture->isVisible());
    scene.canvas->setPictureVisible(true);
    EXPECT_TRUE(scene.picture->isVisible());
    EXPECT_FALSE(message->isVisible());
    EXPECT_TRUE(isRed(scene.shot(), 20, 20));
}

// The whole switch-off as the controller steps it: the collapse (0.09 s), the beam (0.015 s), its
// collapse into a dot (0.065 s) and the afterglow (0.075 s); then off, and on again at once.
TEST(PictureCanvasView, FollowsACRTSwitchOffWithTheEffectStepByStep) {
    CanvasScene scene;
    scene.show();
    PictureTransitionController controller(scene.scheduler);
    scene.follow(controller);

    struct Step {
        const char* name;
        std::chrono::nanoseconds after;
        bool pictureAtCentre;
        // The beam, away from the dot at the centre.
        bool beamAt100;
        bool lightAtCentre;
    };
    const Step steps[] = {
        {"the collapse begins", 0ms, true, false, false},
        {"the beam appears", 90ms, false, true, true},
        {"the beam collapses", 15ms, false, true, true},
        {"the afterglow", 65ms, false, false, true},
        {"off", 75ms, false, false, false},
    };
    controller.turnPictureOff(PictureOffAnimationStyle::crt);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        scene.advance(step.after);
        const QImage shot = scene.shot();
        EXPECT_EQ(isRed(shot, 200, 150), step.pictureAtCentre);
        EXPECT_EQ(isPhosphorLight(shot, 100, 150), step.beamAt100);
        EXPECT_EQ(isPhosphorLight(shot, 200, 150), step.lightAtCentre);
    }
    EXPECT_EQ(scene.canvas->phase(), Phase::idle);
    EXPECT_TRUE(isBlack(scene.shot()));
    scene.clickCentre();
    EXPECT_EQ(scene.backdrop.presses, 1);
    EXPECT_EQ(scene.picture->presses, 0);

    controller.turnPictureOn();
    EXPECT_EQ(redRows(scene.shot(), 200), std::pair(0, 299));
    scene.clickCentre();
    EXPECT_EQ(scene.picture->presses, 1);
}

// What the model asks for when motion is to be reduced, or there is no picture to animate.
TEST(PictureCanvasView, AnInstantSwitchOffHidesThePictureWithoutAnyLight) {
    CanvasScene scene;
    PictureTransitionController controller(scene.scheduler);
    scene.follow(controller);
    controller.turnPictureOff(PictureOffAnimationStyle::instant);
    EXPECT_TRUE(isBlack(scene.shot()));
    scene.advance(1s);
    EXPECT_TRUE(isBlack(scene.shot()));
    EXPECT_EQ(scene.effect->phase(), Phase::idle);
}

// Switched on in the middle of the collapse: the picture is whole at once and the effect
// stays dark.
TEST(PictureCanvasView, SwitchingOnDuringTheCollapseShowsThePictureWholeAtOnce) {
    CanvasScene scene;
    PictureTransitionController controller(scene.scheduler);
    scene.follow(controller);
    controller.turnPictureOff(PictureOffAnimationStyle::crt);
    scene.advance(60ms);
    ASSERT_NE(redRows(scene.shot(), 200), std::pair(0, 299));
    controller.turnPictureOn();
    EXPECT_EQ(redRows(scene.shot(), 200), std::pair(0, 299));
    scene.advance(1s);
    EXPECT_EQ(redRows(scene.shot(), 200), std::pair(0, 299));
}
