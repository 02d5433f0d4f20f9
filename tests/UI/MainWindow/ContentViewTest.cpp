/*
 * Drives a real content view over a model built by the test harness: pointer moves, keys, drops
 * and model changes go in, and visibility, texts, geometry and stacking order are read back. Two
 * clocks are at work. The harness's scheduler moves only when a test advances it, and it times the
 * model's slot message and the switch-off phases; the fades run in real time and have to be waited
 * for. Many expectations directly follow a model change, so the view has to react within that
 * call, while layout may first need a turn of the event loop.
 */
#include "UI/MainWindow/ContentView.h"

#include "support/EventLoopWaiting.h"

#include "Model/AppModelDebugChannel.h"
#include "Model/AppModelTestSupport.h"
#include "Navigator/PictureNavigatorPlayhead.h"
#include "Playback/PictureTransitionController.h"
#include "Timeline/TimelineTestSupport.h"
#include "UI/Kit/PlainIconButton.h"
#include "UI/Kit/StatusPill.h"
#include "UI/Kit/SurfaceNotice.h"
#include "UI/MainWindow/ControlBar.h"
#include "UI/MainWindow/MainWindowAlerts.h"
#include "UI/Navigator/PictureNavigatorStrip.h"
#include "UI/Navigator/PictureNavigatorView.h"
#include "UI/OrsanApp.h"
#include "UI/PictureArea/CRTShutdownEffectView.h"
#include "UI/PictureArea/HUIDisconnectedOverlay.h"
#include "UI/PictureArea/OverlayStackView.h"
#include "UI/PictureArea/PictureAreaWarning.h"
#include "UI/PictureArea/PictureCanvasView.h"
#include "UI/Settings/PictureSettingsSection.h"
#include "UI/Settings/SettingsSection.h"
#include "UI/Settings/VideoAudioSettingsSection.h"
#include "UI/Settings/WaveformSettingsSection.h"
#include "UI/SlotList/VideoTimelineListView.h"
#include "UI/WaveformBand/WaveformOverlayView.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <gtest/gtest.h>

using namespace AppModelTestSupport;

namespace {

// A movie description in which only the picture size varies between tests. Nothing checks the size
// here, so a caller can pass a width of 0 to get a movie that is known but has no usable aspect.
MediaInfo movieOf(int64_t width, int64_t height) {
    MediaInfo info;
    info.url = QStringLiteral("/movies/Reel 1.mov");
    info.frameRate = FrameRate::fps25();
    info.duration = MediaTime(125, 25);
    info.width = width;
    info.height = height;
    return info;
}

// A content view on the screen with the model behind it. The harness makes the model and is taken
// by reference, so a test declares its Harness before its View: locals are destroyed in reverse
// order, and the view then goes first.
struct View {
    explicit View(Harness& h)
        : model(&h.make())
        , owned(OrsanApp::makeContentView(*model))
        , view(*owned) {
        // The pointer positions and picture widths in the tests are worked out from this size: the
        // middle lies at y = 200, and a 16:9 picture 400 high is 711.1 wide. Changing it means
        // reworking those numbers.
        view.resize(1000, 400);
        view.show();
        // EXPECT and not ASSERT, because a fatal assertion returns from its function with a value,
        // which a constructor cannot do. A window that never shows is reported, and the test runs
        // on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        // The chrome takes the control bar's height once the bar has chosen its rows.
        QCoreApplication::processEvents();
    }
    // The fade and rise take 0.22 s; a loaded machine may run their last step later.
    void finishChromeAnimation(bool shown) {
        // Both values must reach their ends, since the fade and the rise are separate properties.
        // The result of the wait is dropped, so a timeout is not reported here; a test that
        // depends on the end state checks the opacity or offset itself afterwards.
        waitUntil([&] {
            return view.chromeOpacity() == (shown ? 1.0 : 0.0) &&
                   view.chromeOffset() == (shown ? 0 : ContentView::chromeHiddenOffset);
        });
    }
    // The order of these fields matters: members are initialised as declared, so the model must
    // exist before the view is built from it, and the view before the reference is bound to it.
    // The model is a plain pointer that this struct does not delete.
    AppModel* model;
    std::unique_ptr<ContentView> owned;
    ContentView& view;
};

} // namespace

// The width is that of the largest picture of the movie's shape inside the given size. In 1000 ×
// 400 the height limits it: 400 × 1920 / 1080 = 711.1. In 500 × 400 the width does, as 500 wide
// needs only 281 of height. Without a movie, or with a width of 0, there is no aspect to fit, and
// the whole width is given.
TEST(ContentViewTest, ThePictureWidthIsTheMovieAspectFitOrTheWholeWidth) {
    Harness h;
    View v(h);
    EXPECT_DOUBLE_EQ(v.view.pictureWidth({1000, 400}), 1000.0);
    showFocusedPicture(*v.model, movieOf(1920, 1080));
    EXPECT_NEAR(v.view.pictureWidth({1000, 400}), 711.1, 0.05);
    EXPECT_DOUBLE_EQ(v.view.pictureWidth({500, 400}), 500.0);
    showFocusedPicture(*v.model, movieOf(0, 1080));
    EXPECT_DOUBLE_EQ(v.view.pictureWidth({1000, 400}), 1000.0);
}

TEST(ContentViewTest, TheChromeFollowsThePointerOnlyOnceMediaIsKnown) {
    Harness h;
    // The model's hold comes as a tool asks for it, over the model's MIDI input.
    DebugChannel channel(h);
    View v(h);
    // Without media the chrome always shows and the pointer changes nothing.
    QTest::mouseMove(&v.view, QPoint(500, 350));
    // Two separate answers: whether the chrome is to be shown, with every reason counted, and the
    // state the pointer drives. At y = 350 the pointer asks for nothing, yet the missing media
    // keeps the chrome up.
    EXPECT_TRUE(v.view.shouldShowChrome());
    EXPECT_FALSE(v.view.isChromeVisible());

    // The pointer does not move here. Its last place, in the lower half, begins to count as soon
    // as the movie is known, so the chrome has to go without a new mouse event.
    showFocusedPicture(*v.model, movieOf(1920, 1080));
    EXPECT_FALSE(v.view.shouldShowChrome());
    v.finishChromeAnimation(/*shown=*/false);
    EXPECT_DOUBLE_EQ(v.view.chromeOpacity(), 0.0);
    EXPECT_EQ(v.view.chromeOffset(), ContentView::chromeHiddenOffset);
    // At opacity 0 the chrome is still a widget lying over the picture, so it must let the mouse
    // through or it would swallow clicks meant for what is below. The attribute has to be lifted
    // again once it is shown, or its buttons would be dead.
    EXPECT_TRUE(v.view.chrome().testAttribute(Qt::WA_TransparentForMouseEvents));

    // The exact middle is the upper half.
    QTest::mouseMove(&v.view, QPoint(500, 200));
    EXPECT_TRUE(v.view.shouldShowChrome());
    v.finishChromeAnimation(/*shown=*/true);
    EXPECT_DOUBLE_EQ(v.view.chromeOpacity(), 1.0);
    EXPECT_EQ(v.view.chromeOffset(), 0);
    EXPECT_FALSE(v.view.chrome().testAttribute(Qt::WA_TransparentForMouseEvents));

    // One point below the middle is enough to hide it: of 400 points, 200 still counts as the
    // upper half and 201 does not.
    QTest::mouseMove(&v.view, QPoint(500, 201));
    EXPECT_FALSE(v.view.shouldShowChrome());
    QTest::mouseMove(&v.view, QPoint(500, 20));
    EXPECT_TRUE(v.view.shouldShowChrome());
    // The pointer was last at y = 20, where the chrome shows, so only the leave event itself can
    // explain that it goes. It is sent by hand because QTest moves the pointer only to points
    // given within a widget.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&v.view, &leave);
    EXPECT_FALSE(v.view.shouldShowChrome());

    // Inspection and the model's hold keep it up whatever the pointer does. A movie read anew
    // keeps it up until its picture is known and the flag is down; then the pointer, outside,
    // hides it.
    v.model->timelineEditor().clearTimeline();
    AppModelTestAccess::setInspectingMedia(*v.model, true);
    ASSERT_TRUE(v.model->movieIntake().isInspectingMedia());
    EXPECT_TRUE(v.view.shouldShowChrome());
    ASSERT_TRUE(waitUntil([&] { return !v.model->movieIntake().isInspectingMedia(); }, 60'000));
    // Asserted before the chrome is looked at, because without media the chrome would show
    // whatever the pointer does, and the next expectation would then fail for another reason than
    // the inspection flag.
    ASSERT_TRUE(v.model->timelineEditor().mediaInfo().has_value());
    EXPECT_FALSE(v.view.shouldShowChrome());
    // The hold comes last since nothing in this test releases it. Media is known, no inspection
    // runs and the pointer is outside, which leaves the hold as the one reason for the chrome to
    // show.
    channel.start();
    channel.send(OrsanDebugCommand::holdChrome);
    EXPECT_TRUE(v.view.shouldShowChrome());
}

// The keyboard brought into the bar holds the chrome up; a click on the picture takes it out
// again, as Escape does, and the chrome follows the pointer once more. A click in the chrome
// leaves it where it is.
TEST(ContentViewTest, AClickOnThePictureTakesTheKeyboardOutOfTheBar) {
    Harness h;
    View v(h);
    showFocusedPicture(*v.model, movieOf(1920, 1080));
    // Qt gives the keyboard focus only within the active window; without this
    // QApplication::focusWidget() could stay null and the Tab keys would lead nowhere. The pointer
    // then goes to the lower half so that it does not hold the chrome up in place of the keyboard.
    QApplication::setActiveWindow(&v.view);
    QTest::mouseMove(&v.view, QPoint(500, 350));
    v.finishChromeAnimation(/*shown=*/false);
    // The stop the window gave itself as it was shown is not the keyboard's: Tab moves on.
    const auto tabIntoTheBar = [&] {
        // Each key goes to the widget that has the focus by then, as a real Tab would, or to the
        // view while none has it. The limit of 40 turns a Tab order that never reaches the bar
        // into a failure instead of an endless loop. A null focus widget counts as outside the
        // chrome.
        for (int step = 0; step < 40; ++step) {
            QWidget* from = QApplication::focusWidget();
            QTest::keyClick(from != nullptr ? from : &v.view, Qt::Key_Tab);
            if (v.view.chrome().isAncestorOf(QApplication::focusWidget())) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(tabIntoTheBar());
    EXPECT_TRUE(v.view.shouldShowChrome());

    // In the chrome: the bar itself, beside its buttons.
    QWidget& bar = v.view.controlBar();
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(2, bar.height() / 2));
    EXPECT_TRUE(v.view.chrome().isAncestorOf(QApplication::focusWidget()));
    EXPECT_TRUE(v.view.shouldShowChrome());

    // On the picture, in its lower half, where the pointer shows no chrome.
    QWidget* picture = v.view.childAt(QPoint(500, 350));
    ASSERT_NE(picture, nullptr);
    // QTest hands the click straight to the widget it is given, without looking for the one under
    // the point. Hence the lookup with childAt and the mapping of the view's point into that
    // widget's own coordinates.
    QTest::mouseClick(picture, Qt::LeftButton, {}, picture->mapFrom(&v.view, QPoint(500, 350)));
    EXPECT_FALSE(v.view.chrome().isAncestorOf(QApplication::focusWidget()));
    EXPECT_FALSE(v.view.shouldShowChrome());
    v.finishChromeAnimation(/*shown=*/false);
    EXPECT_DOUBLE_EQ(v.view.chromeOpacity(), 0.0);
}

// Local files are passed on in the order they were dropped, B before A, and the web address
// between them is left out. With no local file left the drop is refused: the result is false and
// the opener is not called at all, not even with an empty list.
TEST(ContentViewTest, ADropPassesItsFilesInOneCallAndRefusesOneWithoutFiles) {
    Harness h;
    ASSERT_TRUE(h.defaults.set("AppLanguage", "de"));
    View v(h);
    std::vector<std::pair<QStringList, AppLanguage>> calls;
    v.view.setVideoOpener([&](const QStringList& paths, AppLanguage language) {
        calls.emplace_back(paths, language);
    });

    EXPECT_TRUE(v.view.handleDrop({QUrl::fromLocalFile("/m/B.mov"),
                                   QUrl(QStringLiteral("https://example.com/A.mov")),
                                   QUrl::fromLocalFile("/m/A.mov")}));
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].first, (QStringList{"/m/B.mov", "/m/A.mov"}));
    // An unknown stored language is the default one for the work
    // the drop starts.
    EXPECT_EQ(calls[0].second, defaultAppLanguage());

    EXPECT_FALSE(v.view.handleDrop({QUrl(QStringLiteral("https://example.com/A.mov"))}));
    EXPECT_FALSE(v.view.handleDrop({}));
    EXPECT_EQ(calls.size(), 1U);
}

TEST(ContentViewTest, TheInspectionNoticeShowsWhileInspectingWithThePictureOn) {
    Harness h;
    ASSERT_TRUE(h.defaults.set("AppLanguage", "ru"));
    View v(h);
    EXPECT_FALSE(v.view.inspectionIndicator().isVisible());
    AppModelTestAccess::setInspectingMedia(*v.model, true);
    EXPECT_TRUE(v.view.inspectionIndicator().isVisible());
    EXPECT_EQ(v.view.inspectionText(), "Проверка видео…");
    // The language is read from the stored defaults while the view lives, so a change reaches the
    // text at once, without building the view anew.
    ASSERT_TRUE(h.defaults.set("AppLanguage", "en"));
    EXPECT_EQ(v.view.inspectionText(), "Inspecting video…");

    // The instant style has no phases to run through, so the scheduler need not be advanced. The
    // inspection flag stays set meanwhile, which is why turning the picture on brings the notice
    // back without a new inspection.
    v.model->pictureTransition().turnPictureOff(PictureOffAnimationStyle::instant);
    EXPECT_FALSE(v.view.inspectionIndicator().isVisible());
    // The chrome stays while the picture is off.
    EXPECT_TRUE(v.view.shouldShowChrome());
    v.model->pictureTransition().turnPictureOn();
    EXPECT_TRUE(v.view.inspectionIndicator().isVisible());
}

TEST(ContentViewTest, TheLostConnectionAndTheEnteredSlotAreToldOnlyOverAShownPicture) {
    using namespace TimelineTestSupport;
    Harness h;
    View v(h);
    // No movie: nothing to follow, so no word of the DAW.
    ASSERT_EQ(v.model->dawInput().huiConnectionState(), HUIConnectionState::disconnected);
    EXPECT_FALSE(v.view.huiNotice().isVisible());

    publishTimeline(*v.model,
                    timeline({slot("01:00:00:00", {inspected("A", FrameRate::fps25(), 10)}),
                              slot("02:00:00:00", {inspected("B", FrameRate::fps25(), 10)})}));
    // The slot's name is told on a change of the active slot, so publishing the timeline is
    // followed by naming its second item as the active one, by its id. That also gives the model
    // the movie which the HUI notice depends on.
    v.model->timelineEditor().noteActiveSlotChanged(
        v.model->timelineEditor().timeline().items[1].id);
    ASSERT_TRUE(v.model->timelineEditor().mediaInfo().has_value());
    EXPECT_TRUE(v.view.huiNotice().isVisible());
    EXPECT_EQ(v.view.huiNotice().title(), "HUI Disconnected");
    EXPECT_TRUE(v.view.isSlotNoticeShown());
    EXPECT_TRUE(v.view.slotNotice().isVisible());
    EXPECT_EQ(v.view.slotNotice().firstLine(), *v.model->timelineEditor().activeSlotMessage());
    EXPECT_EQ(v.view.slotNotice().secondLine(), "Now playing");
    // The slot's name sits 64 points above the bottom, centred.
    const QRect notice = v.view.slotNotice().geometry();
    // QRect::bottom() is the last row inside the rectangle, top + height - 1, so 1 is added to get
    // the edge the padding is measured from. The centring below allows 1 point for an odd width.
    EXPECT_EQ(notice.bottom() + 1, v.view.height() - ContentView::slotNoticeBottomPadding);
    EXPECT_NEAR(notice.x() + notice.width() / 2.0, v.view.width() / 2.0, 1);
    ASSERT_TRUE(h.defaults.set("AppLanguage", "ru"));
    EXPECT_EQ(v.view.slotNotice().secondLine(), "Сейчас играет");
    EXPECT_EQ(v.view.huiNotice().title(), "HUI отключён");

    // Turning the picture off only hides the notices. The scheduler has not moved, so the model
    // still holds the slot's message, and both come back with the picture.
    v.model->pictureTransition().turnPictureOff(PictureOffAnimationStyle::instant);
    EXPECT_FALSE(v.view.huiNotice().isVisible());
    EXPECT_FALSE(v.view.isSlotNoticeShown());
    v.model->pictureTransition().turnPictureOn();
    EXPECT_TRUE(v.view.huiNotice().isVisible());
    EXPECT_TRUE(v.view.isSlotNoticeShown());

    // The model takes the name away after its time; the notice
    // fades and goes.
    h.scheduler->advance(TimelineEditorService::activeSlotMessageDuration);
    // The view's decision changes as soon as the model drops the message, but the widget stays
    // visible while it fades in real time, so its going is waited for.
    EXPECT_FALSE(v.view.isSlotNoticeShown());
    EXPECT_TRUE(waitUntil([&] { return !v.view.slotNotice().isVisible(); }));

    // The DAW's time display connects HUI, and the notice goes.
    h.accept(timeDisplay("01000010"), 1);
    EXPECT_EQ(v.model->dawInput().huiConnectionState(), HUIConnectionState::connected);
    EXPECT_FALSE(v.view.huiNotice().isVisible());
}

TEST(ContentViewTest, TheSwitchOffReachesThePictureAndItsBeamAsWideAsThePicture) {
    Harness h;
    View v(h);
    showFocusedPicture(*v.model, movieOf(1920, 1080));
    // 1920 / 1080 × 400 points high.
    EXPECT_NEAR(v.view.crtEffect().pictureWidth(), 711.1, 0.1);
    EXPECT_TRUE(v.view.canvas().showsContent());

    PictureTransitionController& transition = v.model->pictureTransition();
    transition.turnPictureOff(PictureOffAnimationStyle::crt);
    // The first phase is taken straight after the switch, before any time passes, and later ones
    // are added only when they change. Ten steps of 50 ms bound the run at 500 ms. After each step
    // the canvas and the beam must both be in the controller's phase, or the two would be drawn
    // out of step.
    std::vector<PictureTransitionPhase> seen{v.view.canvas().phase()};
    for (int step = 0; step < 10 && transition.phase() != PictureTransitionPhase::idle; ++step) {
        h.scheduler->advance(std::chrono::milliseconds(50));
        EXPECT_EQ(v.view.canvas().phase(), transition.phase());
        EXPECT_EQ(v.view.crtEffect().phase(), transition.phase());
        if (seen.back() != transition.phase()) {
            seen.push_back(transition.phase());
        }
    }
    EXPECT_EQ(seen.front(), PictureTransitionPhase::collapsingVertical);
    EXPECT_EQ(seen.back(), PictureTransitionPhase::idle);
    EXPECT_GE(seen.size(), 4U);
    // Idle alone does not mean that the picture is on: it is also the phase after a finished
    // switch-off. Whether the canvas shows its content tells the two apart.
    EXPECT_FALSE(v.view.canvas().showsContent());
    transition.turnPictureOn();
    EXPECT_TRUE(v.view.canvas().showsContent());

    // A narrower window caps the beam at its width.
    v.view.resize(700, 400);
    // The height is still 400, at which the movie would be 711.1 wide, so 700 is just narrow
    // enough for the width to become the limit.
    EXPECT_NEAR(v.view.crtEffect().pictureWidth(), 700, 0.1);
}

TEST(ContentViewTest, TheChromeHoldsTheBarWithTheOneWarningUnderItAndTheAlertsFollowTheModel) {
    Harness h;
    View v(h);
    const QRect bar = v.view.controlBar().geometry();
    EXPECT_EQ(v.view.controlBar().parentWidget(), &v.view.chrome());
    EXPECT_EQ(bar.width(), v.view.chrome().width());
    EXPECT_FALSE(v.view.warningPill().isVisible());

    // A start timecode that does not parse is the most pressing
    // warning; it sits under the bar, centred, in red, and goes
    // when the error is mended.
    publishTimeline(*v.model, TimelineTestSupport::timeline({TimelineTestSupport::slot(
                                  "01:00:00:00",
                                  {TimelineTestSupport::inspected("A", FrameRate::fps25(), 10)})}));
    // Minute 60 is out of range, so the text is refused as a timecode and the error is set.
    v.model->dawInput().setVideoStartTC(QStringLiteral("01:60:00:00"));
    ASSERT_TRUE(v.model->dawInput().videoStartTCError().has_value());
    ASSERT_TRUE(v.view.warningPill().isVisible());
    EXPECT_EQ(v.view.warningPill().color(),
              PictureAreaWarning::color(PictureAreaWarning::Tone::red));
    // The timeline's slot brings the navigator in between.
    ASSERT_TRUE(v.view.navigator().isVisible());
    // The movie's description line came into the bar's title
    // block.
    QCoreApplication::processEvents();
    // The geometry is read only after the events have run, and the bar's is asked for anew below:
    // its title block may have changed its height, so the rectangle taken at the start of the test
    // no longer serves for it. From top to bottom come the bar, the navigator and the warning,
    // with 8 points between neighbours.
    const QRect navigator = v.view.navigator().geometry();
    EXPECT_EQ(navigator.top(), v.view.controlBar().geometry().bottom() + 1 + 8);
    EXPECT_EQ(navigator.width(), v.view.chrome().width());
    const QRect pill = v.view.warningPill().geometry();
    EXPECT_EQ(pill.top(), navigator.bottom() + 1 + 8);
    EXPECT_NEAR(pill.x() + pill.width() / 2.0, v.view.chrome().width() / 2.0, 1);
    // A child widget is clipped to its parent, so the chrome has to grow with the warning or the
    // pill would be cut off.
    EXPECT_GE(v.view.chrome().height(), pill.bottom() + 1);
    v.model->dawInput().setVideoStartTC(QStringLiteral("01:00:00:00"));
    EXPECT_FALSE(v.view.warningPill().isVisible());

    // The model's error is put in front of the user, and
    // dismissing it clears it.
    AppModelTestAccess::setErrorMessage(*v.model, QStringLiteral("Broken file"));
    ASSERT_NE(v.view.alerts().errorAlert(), nullptr);
    EXPECT_EQ(v.view.alerts().errorAlert()->informativeText(), "Broken file");
    QTest::keyClick(v.view.alerts().errorAlert(), Qt::Key_Escape);
    EXPECT_EQ(v.model->mainWindow().errorMessage(), std::nullopt);
}

TEST(ContentViewTest, TheNavigatorsPlayheadRunsOnlyWhileTheChromeIsShown) {
    using namespace TimelineTestSupport;
    Harness h;
    View v(h);
    PictureNavigatorPlayhead& playhead = v.model->pictureNavigatorPlayhead();
    publishTimeline(*v.model,
                    timeline({slot("01:00:00:00", {inspected("A", FrameRate::fps25(), 10)})}));
    // isVisibleTo asks whether the navigator itself is hidden within the chrome, leaving aside
    // whether the chrome is on the screen.
    ASSERT_TRUE(v.view.navigator().isVisibleTo(&v.view.chrome()));
    ASSERT_TRUE(h.defaults.set("AppLanguage", "ru"));
    EXPECT_EQ(v.view.navigator().strip().inputs().language, AppLanguage::russian);

    // The slot's movie is known now, so the chrome follows the
    // pointer.
    for (const bool shown : {true, false, true}) {
        // Stands in for the pointer entering and leaving the upper half. The third step checks
        // that the playhead starts again after it has been stopped.
        v.view.setChromeVisible(shown);
        EXPECT_EQ(v.view.shouldShowChrome(), shown);
        EXPECT_EQ(playhead.isVisible(), shown);
    }
}

TEST(ContentViewTest, TheBarsSlotListButtonOpensTheSlotListInTheWindowsLanguage) {
    Harness h;
    (void)h.defaults.set(QStringLiteral("AppLanguage"), QStringLiteral("ru"));
    View v(h);
    ControlBar& bar = v.view.controlBar();
    // The panel is reached the way a user does, by a click, and its content is then looked up by
    // type. findChild gives null when there is no such child, hence the assertion before the list
    // is used.
    bar.popoverButton(ControlBar::Popover::slotList).click();
    ASSERT_TRUE(bar.isShowingPopover(ControlBar::Popover::slotList));
    auto* list = bar.popover(ControlBar::Popover::slotList)->findChild<VideoTimelineListView*>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->language(), AppLanguage::russian);
    EXPECT_EQ(list->emptyLabel().text(), QStringLiteral("Пока пусто. Добавьте видео…"));
}

// There are two overlay stacks. The collapsing one is a child of the canvas content and goes with
// the picture; the persistent one is a child of the view itself, so the timecode stays readable
// when the canvas shows nothing. Among siblings Qt draws later children on top, so the index in
// the child list tells the stacking order.
TEST(ContentViewTest, TheBurnInFollowsTheTimecodeAboveTheBandAndStaysWithThePictureOff) {
    Harness h;
    View v(h);
    OverlayStackView& burnIn = v.view.persistentOverlays();
    EXPECT_EQ(v.view.collapsingOverlays().parentWidget(), &v.view.canvas().content());
    EXPECT_EQ(v.view.collapsingOverlays().pass(), OverlayRenderPass::collapsing);
    const QObjectList layers = v.view.children();
    EXPECT_GT(layers.indexOf(&burnIn), layers.indexOf(&v.view.crtEffect()));
    EXPECT_GT(layers.indexOf(&burnIn), layers.indexOf(&v.view.waveformBand()));
    EXPECT_LT(layers.indexOf(&burnIn), layers.indexOf(&v.view.inspectionIndicator()));
    EXPECT_FALSE(burnIn.showsTimecode());
    EXPECT_TRUE(burnIn.resolvedFrames(QSizeF(v.view.size())).empty());

    AppModelTestAccess::setTimecode(*v.model, QStringLiteral("01:00:00:10"));
    EXPECT_EQ(burnIn.timecode(), QStringLiteral("01:00:00:10"));
    const auto frames = burnIn.resolvedFrames(QSizeF(v.view.size()));
    ASSERT_TRUE(frames.contains(OverlayKind::timecode));
    const QRect frame = frames.at(OverlayKind::timecode).toAlignedRect();
    // Draws the timecode's area of the view afresh on each call and counts the pixels with a grey
    // value above 100 of 255. The area was rounded outwards to whole points, so no edge of the
    // text is cut off. Comparing with a threshold rather than an exact picture keeps the test
    // independent of the font.
    const auto litPixels = [&] {
        const QImage shot = v.view.grab(frame).toImage();
        int lit = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                lit += qGray(shot.pixel(x, y)) > 100 ? 1 : 0;
            }
        }
        return lit;
    };
    EXPECT_GT(litPixels(), 0);

    v.model->pictureTransition().turnPictureOff(PictureOffAnimationStyle::instant);
    EXPECT_FALSE(v.view.canvas().showsContent());
    EXPECT_GT(litPixels(), 0);
}

// The three panels are opened one after another with no closing click between them, so each button
// must work while the panel before it may still be up. The waveform panel keeps its title in an
// inner section, which is why it is reached through section().
TEST(ContentViewTest, TheBarsPictureSoundAndWaveformButtonsOpenTheirPanelsInTheWindowsLanguage) {
    Harness h;
    (void)h.defaults.set(QStringLiteral("AppLanguage"), QStringLiteral("ru"));
    View v(h);
    ControlBar& bar = v.view.controlBar();
    bar.popoverButton(ControlBar::Popover::pictureControls).click();
    ASSERT_TRUE(bar.isShowingPopover(ControlBar::Popover::pictureControls));
    auto* picture =
        bar.popover(ControlBar::Popover::pictureControls)->findChild<PictureSettingsSection*>();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->titleLabel()->text(), QStringLiteral("Настройки изображения"));

    bar.popoverButton(ControlBar::Popover::videoAudio).click();
    ASSERT_TRUE(bar.isShowingPopover(ControlBar::Popover::videoAudio));
    auto* sound =
        bar.popover(ControlBar::Popover::videoAudio)->findChild<VideoAudioSettingsSection*>();
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->titleLabel()->text(), QStringLiteral("Звук видео"));

    bar.popoverButton(ControlBar::Popover::waveform).click();
    ASSERT_TRUE(bar.isShowingPopover(ControlBar::Popover::waveform));
    auto* waveform =
        bar.popover(ControlBar::Popover::waveform)->findChild<WaveformSettingsSection*>();
    ASSERT_NE(waveform, nullptr);
    EXPECT_EQ(waveform->section()->titleLabel()->text(), QStringLiteral("Звуковая волна"));
}

TEST(ContentViewTest, TheWaveformBandLiesOverThePictureUnderTheNoticesAndLetsClicksThrough) {
    Harness h;
    View v(h);
    const WaveformOverlayView& band = v.view.waveformBand();
    EXPECT_EQ(band.geometry(), v.view.rect());
    // The band covers the whole view, so if it took mouse events no click would reach the picture
    // beneath it.
    EXPECT_TRUE(band.testAttribute(Qt::WA_TransparentForMouseEvents));
    const QObjectList& layers = v.view.children();
    // A later place in the child list means drawn further in front. The band has to lie above the
    // canvas and the beam, yet below the notices and the chrome, so that a waveform never hides
    // them.
    const auto place = [&](const QObject* layer) { return layers.indexOf(layer); };
    EXPECT_GT(place(&band), place(&v.view.canvas()));
    EXPECT_GT(place(&band), place(&v.view.crtEffect()));
    EXPECT_LT(place(&band), place(&v.view.inspectionIndicator()));
    EXPECT_LT(place(&band), place(&v.view.huiNotice()));
    EXPECT_LT(place(&band), place(&v.view.chrome()));
    // Nothing analysed on the model's empty timeline: the band
    // stays hidden whatever the clock.
    v.model->visualTimelineProvider().setSnapshot(
        VisualTimelineSnapshot::positioned(250, MediaTime(10, 1)));
    EXPECT_FALSE(band.isBandVisible());
    // The band has to follow the view's size even while it is hidden, or it would appear with
    // stale bounds once there is something to draw.
    v.view.resize(1100, 700);
    EXPECT_EQ(band.geometry(), QRect(0, 0, 1100, 700));
}
