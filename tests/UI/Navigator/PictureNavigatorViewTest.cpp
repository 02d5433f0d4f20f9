/*
 * Checks the navigator view between a real model and the strip: timeline, selection, snap step and
 * playhead flow from the model into the strip's inputs, and gestures on the strip come back as
 * edits to the model. Each test creates a Harness first and a ViewRig over it, then publishes a
 * slot, since the view stays hidden while the timeline is empty. Results are read on both sides,
 * in the model and in the strip, to show that a change has made the full round.
 */
#include "UI/Navigator/PictureNavigatorView.h"

#include "Model/AppModelTestSupport.h"
#include "Navigator/PictureNavigatorPlayhead.h"
#include "Platform/UuidText.h"
#include "Timeline/TimelineTestSupport.h"
#include "UI/Navigator/PictureNavigatorStrip.h"
#include "Waveform/VisualTimelinePositionProvider.h"
#include "support/QStringPrinting.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace AppModelTestSupport;
using namespace TimelineTestSupport;

namespace {

// The navigator of a fresh model in a window, its strip area 720 points wide.
struct ViewRig {
    // The harness is passed by reference and declared before the rig in each test, so it is
    // destroyed after the window and the view.
    explicit ViewRig(Harness& h, bool isVisible = true)
        : model(h.make())
        , playhead(model.pictureNavigatorPlayhead()) {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        view = new PictureNavigatorView(model.timelineEditor(), model.settings(), playhead,
                                        isVisible, AppLanguage::english, &window);
        layout->addWidget(view);
        layout->addStretch(1);
        // Padding is added on both sides so that the area gets 720 points, the width on which the
        // x positions in these tests depend.
        window.resize(720 + 2 * PictureNavigatorStrip::horizontalPadding, 140);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // One slot at 01:30:00:00 lasting ten minutes at 25 fps: its card lies at x 180…240.
    QUuid publishOneSlot() {
        const VideoTimeline one =
            timeline({slot(QStringLiteral("01:30:00:00"),
                           {inspected(QStringLiteral("Reel 1"), FrameRate::fps25(), 600)})});
        publishTimeline(model, one);
        // Publishing brings the hidden view up, so pending events run before a test sends mouse
        // events to the strip.
        QApplication::processEvents();
        return one.items[0].id;
    }

    QWidget& area() { return view->strip().stripArea(); }
    void drag(double dx, double releaseY) {
        const QPoint from(210, 29);
        QTest::mousePress(&area(), Qt::LeftButton, {}, from);
        // Two moves, as in a real drag: half the way at the press height, then the full distance
        // at the release height.
        for (const QPointF to : {QPointF(210 + dx / 2, 29), QPointF(210 + dx, releaseY)}) {
            QMouseEvent move(QEvent::MouseMove, to, area().mapToGlobal(to), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&area(), &move);
        }
        QTest::mouseRelease(&area(), Qt::LeftButton, {}, QPoint(210 + int(dx), int(releaseY)));
    }

    // Declared before playhead because members are initialised in this order and playhead is taken
    // from model.
    AppModel& model;
    PictureNavigatorPlayhead& playhead;
    QWidget window;
    PictureNavigatorView* view = nullptr;
};

} // namespace

TEST(PictureNavigatorViewTest, AnEmptyTimelineShowsNothingAndNeverStartsThePlayhead) {
    Harness h;
    ViewRig rig(h);
    EXPECT_FALSE(rig.view->isVisible());
    EXPECT_FALSE(rig.view->isStripShown());
    // Switching the wish off and on again must not start the playhead either, as there is still no
    // strip to draw it on.
    rig.view->setNavigatorVisible(false);
    rig.view->setNavigatorVisible(true);
    EXPECT_FALSE(rig.playhead.isVisible());
}

TEST(PictureNavigatorViewTest, ThePlayheadRunsWhileTheStripIsShownAndMeantToBeVisible) {
    Harness h;
    ViewRig rig(h, /*isVisible=*/false);
    const QUuid id = rig.publishOneSlot();
    EXPECT_TRUE(rig.view->isVisible());
    EXPECT_FALSE(rig.playhead.isVisible());
    // The position is set while the navigator is not meant to be visible, so it must not reach the
    // strip yet.
    rig.model.visualTimelineProvider().setSnapshot(
        VisualTimelineSnapshot::positioned(150010, MediaTime(150010, 25)));
    EXPECT_EQ(rig.view->strip().inputs().playheadFrame, std::nullopt);

    rig.view->setNavigatorVisible(true);
    EXPECT_TRUE(rig.playhead.isVisible());
    // Showing the navigator picks up the position set earlier, with no new snapshot needed. Frame
    // 150010 arrives as 150000, so the strip's value is coarser than the provider's.
    EXPECT_EQ(rig.view->strip().inputs().playheadFrame, 150000);

    // Removing the only slot hides the view, which stops the playhead and clears its frame
    // although the navigator is still meant to be visible.
    rig.model.timelineEditor().removeSlot(id);
    EXPECT_FALSE(rig.view->isVisible());
    EXPECT_FALSE(rig.playhead.isVisible());
    EXPECT_EQ(rig.playhead.timelineFrame(), std::nullopt);

    rig.view->setNavigatorVisible(false);
    rig.publishOneSlot();
    // The reverse case: a strip is there but not wanted, so the playhead waits for
    // setNavigatorVisible(true).
    EXPECT_FALSE(rig.playhead.isVisible());
    rig.view->setNavigatorVisible(true);
    EXPECT_TRUE(rig.playhead.isVisible());
}

TEST(PictureNavigatorViewTest, ClicksSelectAndClearTheSlot) {
    Harness h;
    ViewRig rig(h);
    const QUuid id = rig.publishOneSlot();
    struct Step {
        QPoint at;
        std::optional<QUuid> selected;
    };
    // The steps share one rig and build on each other: a click selects, a second click on the same
    // card clears, a third selects again, and a click on the empty strip at 500 clears.
    for (const Step& step : {Step{{210, 29}, id}, Step{{210, 29}, std::nullopt},
                             Step{{210, 29}, id}, Step{{500, 29}, std::nullopt}}) {
        QTest::mouseClick(&rig.area(), Qt::LeftButton, {}, step.at);
        EXPECT_EQ(rig.model.timelineEditor().selectedSlotID(), step.selected);
        EXPECT_EQ(rig.view->strip().inputs().selectedSlotID, step.selected);
    }
}

TEST(PictureNavigatorViewTest, ASnapPickGoesToTheDefaultsOrMarksTheProjectChanged) {
    for (const bool projectOpen : {false, true}) {
        Harness h;
        ViewRig rig(h);
        // A new project starts with an empty timeline: the slot comes after it.
        if (projectOpen) {
            openProject(rig.model);
        }
        rig.publishOneSlot();
        QTest::mouseClick(&rig.view->strip().snapButton(PictureNavigatorSnap::oneHour),
                          Qt::LeftButton);
        EXPECT_EQ(rig.model.settings().pictureNavigatorSnap(), PictureNavigatorSnap::oneHour);
        EXPECT_TRUE(rig.view->strip().snapButton(PictureNavigatorSnap::oneHour).isChecked());
        // Without a project the pick is stored as a default. With one open the defaults stay
        // untouched and the project carries the change, which marks it unsaved.
        EXPECT_EQ(h.defaults.stringValue("PictureNavigatorSnap"),
                  projectOpen ? std::nullopt : std::optional<QString>("oneHour"));
        // The has_value test comes first so that the document is not dereferenced when no project
        // is open.
        EXPECT_EQ(rig.model.projectDocument().document().has_value() &&
                      rig.model.projectDocument().document()->hasUnsavedChanges,
                  projectOpen);
    }
}

TEST(PictureNavigatorViewTest, ADragMovesTheSlotOnlyWhenItLandsElsewhereInsideTheStrip) {
    struct Case {
        double dx;
        double releaseY;
        QString start;
    };
    // At 250 frames a point, 60 points are 15000 frames, or ten minutes. The second case travels
    // as far but ends below the strip. In the third, 20 points give 135000 + 5000 = 140000, which
    // snaps back to 135000, the slot's own start.
    const Case cases[] = {
        {60, 29, QStringLiteral("01:40:00:00")},
        {60, 68, QStringLiteral("01:30:00:00")},
        {20, 29, QStringLiteral("01:30:00:00")},
    };
    for (const Case& c : cases) {
        Harness h;
        ViewRig rig(h);
        const QUuid id = rig.publishOneSlot();
        // Counted after publishing, so that only lines logged by the drag are looked at.
        const int before = static_cast<int>(h.logLines().size());
        rig.drag(c.dx, c.releaseY);
        EXPECT_EQ(rig.model.timelineEditor().timeline().items[0].startTimecode, c.start)
            << c.dx << c.releaseY;
        const QStringList lines = h.logLines().mid(before);
        const QStringList moved = lines.filter(QStringLiteral("navigator slot moved"));
        // A drag that changes nothing must not log a move either.
        if (c.start == QStringLiteral("01:30:00:00")) {
            EXPECT_TRUE(moved.isEmpty()) << c.dx << " " << c.releaseY;
        } else {
            // Comparing the whole list also proves that the move was logged exactly once.
            EXPECT_EQ(moved, QStringList("navigator slot moved id=" + uuidText(id) +
                                         " start_tc=01:40:00:00"));
            // The strip now shows the card where the model put it.
            EXPECT_EQ(rig.view->strip().currentLayout().cards()[0].card.startFrame, 150000);
        }
    }
}
