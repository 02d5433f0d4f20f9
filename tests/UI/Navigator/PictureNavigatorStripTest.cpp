/*
 * Drives a real strip widget with synthetic mouse, key and help events and checks what it reports
 * back. Each test builds a Rig, whose callbacks store the reported moves, selections and snap
 * picks; state comes from the strip's inputs, session and layout, and colours are read from a
 * rendered image. The strip changes no timeline itself: a finished drag comes out as a session,
 * and new state goes in through setInputs. The expected numbers share one scale: 720 points at 250
 * frames each, starting at frame 90000, which is 01:00:00:00 at 25 fps.
 */
#include "UI/Navigator/PictureNavigatorStrip.h"

#include "Timeline/TimelineResolver.h"
#include "Timeline/TimelineTestSupport.h"
#include "UI/Kit/EscapeClosingWindow.h"
#include "support/EventLoopWaiting.h"
#include "support/QStringPrinting.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace TimelineTestSupport;

namespace {

const FrameRate kStripRate = FrameRate::fps25();

// A strip whose area is 720 points wide, in a window that Escape closes, recording what it
// reports. One slot at 01:30:00:00 of ten minutes: its card lies at x 180…240, y 19…39.
struct Rig {
    explicit Rig(std::vector<PictureSlot> slotList = {}) {
        // An empty list is replaced by the default slot, so this rig cannot show a strip without
        // slots. 600 seconds at 25 fps are 15000 frames, or 60 points.
        if (slotList.empty()) {
            slotList.push_back(slot(QStringLiteral("01:30:00:00"),
                                    {inspected(QStringLiteral("Reel 1"), kStripRate, 600)}));
        }
        PictureNavigatorStrip::Inputs inputs;
        inputs.timeline = timeline(std::move(slotList));
        // Resolved from the timeline just stored in the inputs, so both fields describe the same
        // slots and the same ids.
        inputs.resolved = TimelineResolver::resolve(inputs.timeline);
        inputs.snap = PictureNavigatorSnap::tenMinutes;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        strip = new PictureNavigatorStrip(&window);
        layout->addWidget(strip);
        layout->addStretch(1);
        QPalette palette = strip->palette();
        // A fixed blue highlight keeps the colour checks independent of the desktop theme: blue
        // 255 is far above red 10.
        palette.setColor(QPalette::Highlight, QColor(10, 132, 255));
        strip->setPalette(palette);
        strip->setInputs(inputs);
        // The callbacks capture this and write to the vectors below, so they hold only while the
        // rig stays at its address.
        strip->onMove = [this](const PictureNavigatorDragSession& session) {
            moves.push_back(session);
        };
        strip->onSelect = [this](const std::optional<QUuid>& id) { selections.push_back(id); };
        strip->onSnapChange = [this](PictureNavigatorSnap snap) { snaps.push_back(snap); };
        // The area is the strip less its padding on both sides, so adding the padding back gives
        // 720 points.
        window.resize(720 + 2 * PictureNavigatorStrip::horizontalPadding, 120);
        window.show();
        // The layout must have run before the width is read. The x positions in the tests hold
        // only at a width of 720.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_EQ(area().width(), 720);
    }

    QWidget& area() { return strip->stripArea(); }
    QUuid slotID(size_t index = 0) const { return strip->inputs().timeline.items[index].id; }
    void press(QPointF at) { QTest::mousePress(&area(), Qt::LeftButton, {}, at.toPoint()); }
    // Built by hand so that the left button counts as held and a fractional position survives.
    // press and release round to whole points.
    void move(QPointF to) {
        QMouseEvent event(QEvent::MouseMove, to, area().mapToGlobal(to), Qt::NoButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&area(), &event);
    }
    void release(QPointF at) { QTest::mouseRelease(&area(), Qt::LeftButton, {}, at.toPoint()); }
    // Press on the card, travel dx in steps, release at y.
    void drag(double dx, double releaseY, QPointF from = {210, 29}) {
        press(from);
        move(from + QPointF(dx / 2, 0));
        move(QPointF(from.x() + dx, releaseY));
        release(QPointF(from.x() + dx, releaseY));
    }

    EscapeClosingWindow window;
    // Owned by the window as its child widget; the rig never deletes it.
    PictureNavigatorStrip* strip = nullptr;
    std::vector<PictureNavigatorDragSession> moves;
    std::vector<std::optional<QUuid>> selections;
    std::vector<PictureNavigatorSnap> snaps;
};

// The strip as painted, backdrop and all, at a point of its area.
QColor pixel(PictureNavigatorStrip& strip, QPoint inArea) {
    const QPoint at = strip.stripArea().mapTo(&strip, inArea);
    // The grabbed image is in device pixels while the point is in logical ones, so the point is
    // scaled by the device pixel ratio.
    return strip.grab().toImage().pixelColor(at * strip.devicePixelRatioF());
}

} // namespace

TEST(PictureNavigatorStripTest, ADragHandsOverTheSessionOnRelease) {
    Rig rig;
    rig.drag(60, 29);
    ASSERT_EQ(rig.moves.size(), 1u);
    const PictureNavigatorDragSession& session = rig.moves.front();
    EXPECT_EQ(session.slotID, rig.slotID());
    EXPECT_EQ(session.framesPerPoint, 250.0);
    // Frame 135000 is 01:30:00:00 at 25 fps. The 60 points travelled add 60 × 250 = 15000 frames,
    // giving 150000, which is already a multiple of the ten-minute step, so the free and snapped
    // frames agree.
    EXPECT_EQ(session.originFrame, 135000);
    EXPECT_EQ(session.freeFrame, 150000);
    EXPECT_EQ(session.snappedFrame, 150000);
    EXPECT_TRUE(session.isPointerInsideStrip);
    EXPECT_FALSE(session.isCancelled);
    EXPECT_TRUE(rig.selections.empty());
    // The session lives only as long as the gesture; the copy handed to onMove is what remains.
    EXPECT_FALSE(rig.strip->session().has_value());
    EXPECT_FALSE(rig.strip->isCatchingEscape());
}

TEST(PictureNavigatorStripTest, TheReleaseHeightDecidesWhetherThePointerWasInside) {
    struct Case {
        double y;
        bool inside;
    };
    // The pointer may leave the area a little and still count as inside: -10 is accepted and -10.5
    // is not, while the lower limit falls between 63 and 68.
    for (const Case c : {Case{63, true}, Case{-10, true}, Case{-10.5, false}, Case{68, false}}) {
        Rig rig;
        rig.press({210, 29});
        rig.move({240, 29});
        rig.move({270, c.y});
        rig.release({270, c.y});
        ASSERT_EQ(rig.moves.size(), 1u) << c.y;
        EXPECT_EQ(rig.moves[0].isPointerInsideStrip, c.inside) << c.y;
    }
}

TEST(PictureNavigatorStripTest, AShortPressIsAClick) {
    Rig rig;
    rig.press({210, 29});
    // Two points of travel are too few to start a drag, so the release counts as a click.
    rig.move({212, 29});
    rig.release({212, 29});
    EXPECT_TRUE(rig.moves.empty());
    EXPECT_FALSE(rig.strip->isCatchingEscape());
    // On the card it names the slot, on the empty strip nothing.
    QTest::mouseClick(&rig.area(), Qt::LeftButton, {}, QPoint(500, 29));
    EXPECT_EQ(rig.selections, (std::vector<std::optional<QUuid>>{rig.slotID(), std::nullopt}));
}

TEST(PictureNavigatorStripTest, AnUnavailableCardIsNotDragged) {
    Rig rig({slot(QStringLiteral("01:30:00:00"), {version(QStringLiteral("gone"))})});
    // The 12-point card at 180.
    rig.drag(60, 29, {186, 29});
    EXPECT_TRUE(rig.moves.empty());
    EXPECT_FALSE(rig.strip->isCatchingEscape());
}

TEST(PictureNavigatorStripTest, EscapeCancelsTheWholeGestureAndReachesNoWindow) {
    Rig rig;
    EXPECT_FALSE(rig.strip->isCatchingEscape());
    rig.press({210, 29});
    rig.move({240, 29});
    // Escape is caught once the press has become a drag, here after 30 points of travel.
    EXPECT_TRUE(rig.strip->isCatchingEscape());
    rig.move({270, 29});
    ASSERT_TRUE(rig.strip->session().has_value());
    // The card follows the pointer: 180 plus the 60 points travelled is 240.
    EXPECT_DOUBLE_EQ(rig.strip->currentLayout().cards().back().rect.x(), 240);
    ASSERT_TRUE(rig.strip->currentLayout().ghost().has_value());

    QTest::keyClick(&rig.window, Qt::Key_Escape);
    EXPECT_TRUE(rig.window.isVisible());
    // Cancelling keeps the session alive but marked, so the moves and the release still to come
    // belong to a dead gesture and not to a new one.
    ASSERT_TRUE(rig.strip->session().has_value());
    EXPECT_TRUE(rig.strip->session()->isCancelled);
    const PictureNavigatorStripLayout cancelled = rig.strip->currentLayout();
    EXPECT_DOUBLE_EQ(cancelled.cards().back().rect.x(), 180);
    EXPECT_FALSE(cancelled.ghost().has_value());
    EXPECT_FALSE(cancelled.readout().has_value());

    // The rest of the gesture moves nothing.
    rig.move({400, 29});
    EXPECT_TRUE(rig.strip->session()->isCancelled);
    // The pointer is 190 points from the press, yet the free frame stays at the origin.
    EXPECT_EQ(rig.strip->session()->freeFrame, 135000);
    rig.release({400, 29});
    EXPECT_TRUE(rig.moves.empty());
    EXPECT_TRUE(rig.selections.empty());
    EXPECT_FALSE(rig.strip->isCatchingEscape());
    EXPECT_FALSE(rig.strip->session().has_value());

    // Without a drag Escape is the window's again.
    QTest::keyClick(&rig.window, Qt::Key_Escape);
    EXPECT_FALSE(rig.window.isVisible());
}

TEST(PictureNavigatorStripTest, LandingOnAnotherSlotTurnsBothCardsRedBeforeRelease) {
    Rig rig(
        {slot(QStringLiteral("01:30:00:00"), {inspected(QStringLiteral("A"), kStripRate, 600)}),
         slot(QStringLiteral("02:00:00:00"), {inspected(QStringLiteral("B"), kStripRate, 600)})});
    // Low in the card, clear of its label.
    const QPoint other(364, 37);
    const QColor before = pixel(*rig.strip, other);
    EXPECT_GT(before.blue(), before.red()) << "an accent card";
    rig.press({210, 29});
    rig.move({300, 29});
    // 177 points are 44250 frames, so the free frame is 179250. The nearest ten-minute step is
    // 180000, exactly where the second slot starts.
    rig.move({387, 29});
    const PictureNavigatorStripLayout layout = rig.strip->currentLayout();
    for (const auto& look : layout.cards()) {
        EXPECT_TRUE(look.card.isOverlapping);
    }
    const QColor during = pixel(*rig.strip, other);
    EXPECT_GT(during.red(), during.blue()) << "a red card";
    rig.release({387, 29});
    // The strip reports a landing on another slot like any other; refusing it is left to the
    // receiver of onMove.
    ASSERT_EQ(rig.moves.size(), 1u);
    EXPECT_EQ(rig.moves[0].snappedFrame, 180000);
}

TEST(PictureNavigatorStripTest, ThePickerReportsAPickButShowsTheOwnersStep) {
    Rig rig;
    QAbstractButton& hour = rig.strip->snapButton(PictureNavigatorSnap::oneHour);
    EXPECT_EQ(hour.text(), QStringLiteral("1 hour"));
    EXPECT_EQ(hour.parentWidget()->width(), PictureNavigatorStrip::pickerWidth);
    QTest::mouseClick(&hour, Qt::LeftButton);
    EXPECT_EQ(rig.snaps, std::vector{PictureNavigatorSnap::oneHour});
    // A click alone must not move the check mark. It follows inputs.snap, which only the owner
    // changes.
    EXPECT_FALSE(hour.isChecked());
    EXPECT_TRUE(rig.strip->snapButton(PictureNavigatorSnap::tenMinutes).isChecked());

    PictureNavigatorStrip::Inputs inputs = rig.strip->inputs();
    inputs.snap = PictureNavigatorSnap::oneHour;
    inputs.language = AppLanguage::russian;
    rig.strip->setInputs(inputs);
    // Read through the reference taken before setInputs, so the strip has to update its buttons in
    // place, not build new ones.
    EXPECT_TRUE(hour.isChecked());
    EXPECT_FALSE(rig.strip->snapButton(PictureNavigatorSnap::tenMinutes).isChecked());
    EXPECT_EQ(hour.text(), QStringLiteral("1 час"));
}

TEST(PictureNavigatorStripTest, WithoutControlsTheAreaSitsUnderTheTopPadding) {
    Rig rig;
    EXPECT_TRUE(rig.strip->header().isVisible());
    EXPECT_GT(rig.area().y(), PictureNavigatorStrip::verticalPadding);
    PictureNavigatorStrip::Inputs inputs = rig.strip->inputs();
    inputs.showsControls = false;
    inputs.appearance = PictureNavigatorStrip::Appearance::inWindow;
    rig.strip->setInputs(inputs);
    // Hiding the header moves the area only when the layout is processed again, so pending events
    // run before the geometry is read.
    QApplication::processEvents();
    EXPECT_FALSE(rig.strip->header().isVisible());
    EXPECT_EQ(rig.area().y(), PictureNavigatorStrip::verticalPadding);
    EXPECT_EQ(rig.area().height(), 53);
}

TEST(PictureNavigatorStripTest, CardsTellTheirHelpOnHover) {
    PictureSlot named = slot(QStringLiteral("01:30:00:00"), {version(QStringLiteral("gone"))});
    named.name = QStringLiteral("Reel 1");
    Rig rig({named});
    // Sent directly to the area, which spares the test the hover delay.
    QHelpEvent over(QEvent::ToolTip, QPoint(186, 29), rig.area().mapToGlobal(QPoint(186, 29)));
    QApplication::sendEvent(&rig.area(), &over);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Reel 1  ·  01:30:00:00  ·  File not found"));
    QHelpEvent beside(QEvent::ToolTip, QPoint(500, 29), rig.area().mapToGlobal(QPoint(500, 29)));
    QApplication::sendEvent(&rig.area(), &beside);
    // Qt may take a tooltip down with a delay, so its disappearance is polled for.
    EXPECT_TRUE(waitUntil([] { return !QToolTip::isVisible(); }));
}

TEST(PictureNavigatorStripTest, ThePlayheadIsAWhiteLineOverTheRuler) {
    Rig rig;
    const QPoint on(550, 15);
    // Taken before the playhead is set, at y 15, above the cards that start at 19, to show that
    // the light pixel comes from the playhead.
    const QColor without = pixel(*rig.strip, on);
    PictureNavigatorStrip::Inputs inputs = rig.strip->inputs();
    // 250 frames a point from 01:00:00:00.
    inputs.playheadFrame = 90000 + 550 * 250;
    rig.strip->setInputs(inputs);
    const QColor with = pixel(*rig.strip, on);
    EXPECT_GT(with.lightness(), 200);
    EXPECT_LT(without.lightness(), 150);
}

TEST(PictureNavigatorStripTest, EitherFormOfTheEscapeKeyIsSwallowedDuringADrag) {
    // Qt offers a key first as a ShortcutOverride and then as a KeyPress. Were either let through,
    // the window or a shortcut could still act on Escape.
    for (const QEvent::Type type : {QEvent::ShortcutOverride, QEvent::KeyPress}) {
        Rig rig;
        rig.press({210, 29});
        rig.move({240, 29});
        // Another key must leave the drag running, or the Escape check below would prove nothing.
        QKeyEvent other(type, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(&rig.window, &other);
        EXPECT_FALSE(rig.strip->session()->isCancelled) << type;
        QKeyEvent escape(type, Qt::Key_Escape, Qt::NoModifier);
        // Key events start out accepted, so the flag is cleared first; finding it set afterwards
        // shows that someone took the key.
        escape.ignore();
        const bool handled = QApplication::sendEvent(&rig.window, &escape);
        EXPECT_TRUE(handled) << type;
        EXPECT_TRUE(escape.isAccepted()) << type;
        EXPECT_TRUE(rig.strip->session()->isCancelled) << type;
        EXPECT_TRUE(rig.window.isVisible()) << type;
        rig.release({240, 29});
        EXPECT_TRUE(rig.moves.empty()) << type;
    }
}
