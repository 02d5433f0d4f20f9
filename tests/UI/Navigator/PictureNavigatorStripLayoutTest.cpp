/*
 * Checks the picture strip's layout as plain numbers, texts and colours, with no window shown.
 * Most tests resolve a timeline through inputsFor, build a Layout from the inputs, a width in
 * points and a fixed palette, and read back its cards, ticks, playhead, ghost or readout. Others
 * call the layout's static functions directly, some with a card filled in by hand. The drag test
 * moves a session over the resting layout's geometry and then builds a new Layout with that
 * session, since a Layout shows the drag as it stood at construction. Many expected positions come
 * from a two-hour range over 720 points, which is 250 frames a point.
 */
#include "UI/Navigator/PictureNavigatorStripLayout.h"

#include "Timeline/TimelineResolver.h"
#include "Timeline/TimelineTestSupport.h"
#include "support/QStringPrinting.h"

#include <QFontMetricsF>
#include <gtest/gtest.h>

using namespace TimelineTestSupport;
using Layout = PictureNavigatorStripLayout;
using Card = PictureNavigatorGeometry::Card;

namespace {

// At 25 frames a second an hour is 90000 frames and ten minutes are 15000; the frame numbers
// written out in the tests depend on this rate.
const FrameRate kRate = FrameRate::fps25();

// Highlight and Base are set by hand so that the expected colours do not follow the desktop's
// theme. Highlight comes back as the palette's accent, which the colour test checks at its end.
Layout::Palette testPalette() {
    QPalette palette;
    palette.setColor(QPalette::Highlight, QColor(10, 132, 255));
    palette.setColor(QPalette::Base, QColor(30, 30, 30));
    return Layout::Palette::of(palette, Layout::Appearance::overPicture);
}

// Multiplies the colour's own alpha instead of replacing it, so a palette colour that is already
// translucent gets fainter still: alpha 0.5 at opacity 0.4 gives 0.2.
QColor layoutAt(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

Layout::Inputs inputsFor(VideoTimeline timeline) {
    Layout::Inputs inputs;
    // Resolving comes before the move below; in the other order the resolver would read a timeline
    // whose contents had been moved away.
    inputs.resolved = TimelineResolver::resolve(timeline);
    inputs.timeline = std::move(timeline);
    return inputs;
}

} // namespace

// The fill looks at unavailable first, then overlapping, dimmed and disabled; the stroke looks at
// overlapping before unavailable. The row with both flags shows the difference: an orange fill
// inside a red stroke. Disabled halves the red fill from 0.32 to 0.16 but leaves the red stroke at
// 0.85, and a card both dimmed and disabled gets the dimmed opacities, 0.18 and 0.45.
TEST(PictureNavigatorStripLayoutTest, CardColoursFollowTheirTwoOrders) {
    const Layout::Palette p = testPalette();
    enum Named { accent, secondary, red, orange };
    // Lets the table name a colour before its opacity is applied. The return statements must all
    // give the same type, because the lambda's return type is deduced from them.
    const auto named = [&](Named name) {
        switch (name) {
        case accent:
            return p.accent;
        case secondary:
            return p.secondary;
        case red:
            return p.red;
        case orange:
            return p.orange;
        }
        // Reached only by a value outside the enum; it gives an invalid colour, which equals none
        // of the expected ones.
        return QColor();
    };
    struct Case {
        bool unavailable, overlapping, disabled, dimmed;
        Named fill;
        double fillOpacity;
        Named stroke;
        double strokeOpacity;
    };
    const Case cases[] = {
        {false, false, false, false, accent, 0.3, accent, 0.55},
        {false, false, true, false, secondary, 0.14, secondary, 0.4},
        {false, true, false, false, red, 0.32, red, 0.85},
        {false, true, true, false, red, 0.16, red, 0.85},
        {true, false, false, false, orange, 0.16, orange, 0.7},
        {true, true, false, false, orange, 0.16, red, 0.85},
        {false, false, false, true, secondary, 0.18, secondary, 0.45},
        {false, false, true, true, secondary, 0.18, secondary, 0.45},
        {false, true, false, true, red, 0.32, red, 0.85},
        {true, false, false, true, orange, 0.16, orange, 0.7},
    };
    for (const Case& c : cases) {
        Card card;
        card.isUnavailable = c.unavailable;
        card.isOverlapping = c.overlapping;
        card.isDisabled = c.disabled;
        // The row number is the distance from the array's start, which works only while c is a
        // reference into the array and not a copy.
        const std::string row = std::to_string(&c - cases);
        EXPECT_EQ(Layout::fill(card, c.dimmed, p), layoutAt(named(c.fill), c.fillOpacity)) << row;
        EXPECT_EQ(Layout::stroke(card, c.dimmed, p), layoutAt(named(c.stroke), c.strokeOpacity))
            << row;
    }
    EXPECT_EQ(p.accent, QColor(10, 132, 255));
}

// The limits are inclusive: 40 points are enough for one row and 96 for two, the latter only with
// more than one version. A card without a slot has nothing to name, so even 200 points give no
// label, while the unavailable mark needs neither the width nor the slot.
TEST(PictureNavigatorStripLayoutTest, TheLabelDependsOnTheCardsWidth) {
    struct Case {
        double width;
        int versions;
        bool unavailable;
        bool hasSlot;
        Layout::LabelKind kind;
    };
    using K = Layout::LabelKind;
    const Case cases[] = {
        {39.9, 1, false, true, K::none},          {40, 1, false, true, K::oneRow},
        {95.9, 2, false, true, K::oneRow},        {96, 2, false, true, K::twoVersions},
        {96, 1, false, true, K::oneRow},          {200, 3, false, false, K::none},
        {12, 1, true, false, K::unavailableMark},
    };
    for (const Case& c : cases) {
        Card card;
        card.width = c.width;
        card.versionCount = c.versions;
        card.isUnavailable = c.unavailable;
        EXPECT_EQ(Layout::labelKind(card, c.hasSlot), c.kind) << c.width << " " << c.versions;
    }
}

TEST(PictureNavigatorStripLayoutTest, CardsCarryTheirLabelsHelpAndRings) {
    PictureSlot three =
        slot(QStringLiteral("01:00:00:00"), {inspected(QStringLiteral("Reel 1 v1"), kRate, 1800),
                                             inspected(QStringLiteral("Reel 1 v2"), kRate, 1800),
                                             inspected(QStringLiteral("Reel 1 v3"), kRate, 1800)});
    // The spaces around the label are there to be trimmed: the card's second line is expected to
    // read "Grade".
    three.versions[1].label = QStringLiteral("  Grade  ");
    // The second version is active, so the help has to name its file and not simply the first one.
    three.activeVersionID = three.versions[1].id;
    PictureSlot missing = slot(QStringLiteral("01:00:00:00"), {version(QStringLiteral("gone"))});
    missing.name = QStringLiteral("Reel 1");
    PictureSlot named = slot(QStringLiteral("01:40:00:00"),
                             {inspected(QStringLiteral("Titles"), kRate, 600)}, false);
    Layout::Inputs inputs = inputsFor(timeline({three, missing, named}));
    // Active and selected are different slots here, so a layout that mixed up the two IDs would
    // fail.
    inputs.activeSlotID = named.id;
    inputs.selectedSlotID = three.id;
    // Two hours over 720 points: half an hour is 180 points, ten minutes 60.
    const Layout layout(inputs, 720, testPalette());
    ASSERT_EQ(layout.cards().size(), 3u);
    const auto& first = layout.cards()[0];
    EXPECT_EQ(first.label, Layout::LabelKind::twoVersions);
    // Three versions still give two lines; the third appears only in the help's count. A line
    // shows the version's own label when it has one, otherwise the file name.
    ASSERT_EQ(first.lines.size(), 2u);
    EXPECT_EQ(first.lines[0].text, QStringLiteral("Reel 1 v1.mov"));
    EXPECT_FALSE(first.lines[0].isActive);
    EXPECT_EQ(first.lines[1].text, QStringLiteral("Grade"));
    EXPECT_TRUE(first.lines[1].isActive);
    EXPECT_TRUE(first.isSelected);
    // The 1800 seconds are 45000 frames, 180 points wide. The card's top at 19 is just under the
    // one-point baseline that starts at 18.
    EXPECT_EQ(first.rect, QRectF(0, 19, 180, 20));
    // The help keeps to the active version's file name although that version has the label
    // "Grade".
    EXPECT_EQ(first.help, QStringLiteral("Reel 1 v2.mov  ·  01:00:00:00  ·  3 versions"));

    const auto& second = layout.cards()[1];
    EXPECT_EQ(second.label, Layout::LabelKind::unavailableMark);
    // An unavailable card cannot be dragged, whereas the slot left off the timeline further down
    // still can.
    EXPECT_FALSE(second.takesDrag);
    EXPECT_EQ(second.help, QStringLiteral("Reel 1  ·  01:00:00:00  ·  File not found"));

    const auto& third = layout.cards()[2];
    // Ten minutes are 60 points, between the limits of 40 and 96, so there is room for one row.
    EXPECT_EQ(third.label, Layout::LabelKind::oneRow);
    EXPECT_EQ(third.name, QStringLiteral("Titles.mov"));
    EXPECT_TRUE(third.isNameBold);
    // The name is grey because the slot is off the timeline, yet the ring is the full accent
    // colour: being the active slot overrides the faint grey stroke that a disabled card otherwise
    // gets.
    EXPECT_EQ(third.nameColor, testPalette().secondary);
    EXPECT_DOUBLE_EQ(third.strokeWidth, 1.5);
    EXPECT_EQ(third.stroke, testPalette().accent);
    EXPECT_TRUE(third.takesDrag);
    EXPECT_EQ(third.help, QStringLiteral("Titles.mov  ·  01:40:00:00  ·  Not on the timeline"));

    inputs.language = AppLanguage::russian;
    const Layout russian(inputs, 720, testPalette());
    EXPECT_EQ(russian.cards()[0].help,
              QStringLiteral("Reel 1 v2.mov  ·  01:00:00:00  ·  Версий: 3"));
    EXPECT_EQ(russian.cards()[1].help, QStringLiteral("Reel 1  ·  01:00:00:00  ·  Файл не найден"));
}

// The parts keep a fixed order: name, timecode, file not found, not on the timeline, overlap. The
// fallback name "Video" is the same in both languages, while the remarks are translated.
TEST(PictureNavigatorStripLayoutTest, HelpNamesOverlapsAndFallsBackToVideo) {
    PictureSlot bare = PictureSlot::make(std::nullopt, std::nullopt, QStringLiteral("01:00:00:00"),
                                         true, false, false, {});
    // With no name and no versions, nothing is left to take a title from, which forces the
    // fallback.
    bare.versions.clear();
    Card card;
    card.isUnavailable = true;
    card.isOverlapping = true;
    card.isDisabled = true;
    EXPECT_EQ(Layout::cardHelp(card, &bare, AppLanguage::english),
              QStringLiteral("Video  ·  01:00:00:00  ·  File not found  ·  Not on the timeline  "
                             "·  Overlaps another slot"));
    EXPECT_EQ(Layout::cardHelp(card, &bare, AppLanguage::russian),
              QStringLiteral("Video  ·  01:00:00:00  ·  Файл не найден  ·  Не учитывается на "
                             "таймлайне  ·  Пересекается с другим слотом"));
    // Without a slot there is no name or timecode to show, so the help is empty even though the
    // card's flags are set.
    EXPECT_EQ(Layout::cardHelp(card, nullptr, AppLanguage::english), QString());
}

TEST(PictureNavigatorStripLayoutTest, TheRulerMarksEachLevelAndKeepsLabelsInside) {
    Layout::Inputs inputs = inputsFor(timeline(
        {slot(QStringLiteral("01:00:00:00"), {inspected(QStringLiteral("A"), kRate, 60)})}));
    inputs.snap = PictureNavigatorSnap::oneMinute;
    const Layout layout(inputs, 720, testPalette());
    // Two hours of minutes: 121 ticks three points apart at 6 points a minute.
    ASSERT_EQ(layout.ticks().size(), 121u);
    struct Case {
        size_t index;
        double opacity;
        double top;
        double height;
        std::optional<QString> label;
        double labelX;
    };
    // Ticks stand on the baseline at 18 and grow upwards: 7 points for an hour, 4.2 for ten
    // minutes, 2.45 for a minute. A label starts 2 points right of its tick, so minute 60 at x 360
    // has it at 362. The last tick is at 720, where 722 would be outside the strip, so its label
    // is pulled back to 698.
    const Case cases[] = {
        {0, 0.55, 11, 7, QStringLiteral("01h"), 2},
        {1, 0.2, 15.55, 2.45, std::nullopt, 0},
        {10, 0.35, 13.8, 4.2, std::nullopt, 0},
        {60, 0.55, 11, 7, QStringLiteral("02h"), 362},
        {120, 0.55, 11, 7, QStringLiteral("03h"), 698},
    };
    for (const Case& c : cases) {
        const auto& mark = layout.ticks()[c.index];
        EXPECT_DOUBLE_EQ(mark.opacity, c.opacity) << c.index;
        // Compared with a tolerance because heights such as 2.45 and tops such as 15.55 are not
        // exact in binary.
        EXPECT_NEAR(mark.rect.top(), c.top, 1e-9) << c.index;
        EXPECT_NEAR(mark.rect.height(), c.height, 1e-9) << c.index;
        EXPECT_NEAR(mark.rect.bottom(), 18, 1e-9) << c.index;
        EXPECT_DOUBLE_EQ(mark.rect.width(), 1);
        EXPECT_EQ(mark.label, c.label) << c.index;
        if (c.label) {
            EXPECT_DOUBLE_EQ(mark.labelPosition.x(), c.labelX) << c.index;
            EXPECT_DOUBLE_EQ(mark.labelPosition.y(), 0);
        }
    }
    EXPECT_EQ(layout.baseline(), QRectF(0, 18, 720, 1));
}

// Every hour tick is labelled while the labels have room; on a range past a day, where hours
// stand closer than a label is wide, a label that would print over the one before it is left out,
// so "24h" and "25h" never run together. The ticks themselves all stay.
TEST(PictureNavigatorStripLayoutTest, HourLabelsThatWouldOverlapAreLeftOut) {
    // A slot from midnight that lasts 26 hours: a ruler of 27 hour ticks.
    Layout::Inputs inputs = inputsFor(timeline(
        {slot(QStringLiteral("00:00:00:00"), {inspected(QStringLiteral("A"), kRate, 26 * 3600)})}));
    inputs.snap = PictureNavigatorSnap::oneHour;
    // The boxes must be measured in the font the layout itself uses, or the gaps checked below
    // would mean nothing.
    const QFontMetricsF metrics(Layout::labelFont());
    // The 26 hours give 10 points an hour at the narrowest width and about 77 at the widest, which
    // covers both crowded and roomy labels.
    for (const double width : {260.0, 400.0, 700.0, 2000.0}) {
        const Layout layout(inputs, width, testPalette());
        ASSERT_EQ(layout.ticks().size(), 27u) << width;
        std::optional<QRectF> previous;
        int labelled = 0;
        for (const auto& mark : layout.ticks()) {
            if (!mark.label) {
                continue;
            }
            ++labelled;
            const QRectF box(mark.labelPosition,
                             QSizeF(metrics.horizontalAdvance(*mark.label), metrics.height()));
            EXPECT_GE(box.left(), 0) << width;
            EXPECT_LE(box.right(), width) << width;
            if (previous) {
                EXPECT_GE(box.left(), previous->right() + Layout::labelGap)
                    << width << ": " << mark.label->toStdString();
            }
            // Only labelled ticks get this far, so each label is compared with the last one drawn,
            // however many unlabelled ticks lie between.
            previous = box;
        }
        // The first hour is always named; with room enough, every one is.
        EXPECT_EQ(layout.ticks().front().label, QStringLiteral("00h")) << width;
        // Guards against a layout that meets the spacing rule simply by dropping all labels after
        // the first.
        EXPECT_GE(labelled, 2) << width;
        if (width >= 2000) {
            EXPECT_EQ(labelled, 27);
        }
    }
}

TEST(PictureNavigatorStripLayoutTest, ThePlayheadShowsOnlyInsideTheRange) {
    Layout::Inputs inputs = inputsFor(timeline(
        {slot(QStringLiteral("01:00:00:00"), {inspected(QStringLiteral("A"), kRate, 60)})}));
    struct Case {
        std::optional<int64_t> frame;
        double width;
        std::optional<double> x;
    };
    // Both ends belong to the range: 90000 is at 0 and 270000 at 720, and one frame beyond either
    // end shows nothing. With no width the position is 0, even for frame 0, which is before the
    // range.
    const Case cases[] = {
        {std::nullopt, 720, std::nullopt},
        {90000, 720, 0.0},
        {180000, 720, 360.0},
        {270000, 720, 720.0},
        {270001, 720, std::nullopt},
        {89999, 720, std::nullopt},
        {0, 0, 0.0},
    };
    for (const Case& c : cases) {
        inputs.playheadFrame = c.frame;
        const Layout layout(inputs, c.width, testPalette());
        EXPECT_EQ(layout.playheadX(), c.x) << c.frame.value_or(-1) << " " << c.width;
        if (c.x) {
            // The line runs from 11, the top of an hour tick, to 40, one point below the cards.
            EXPECT_EQ(layout.playheadRect(), QRectF(*c.x, 11, 1, 29));
        }
    }
}

TEST(PictureNavigatorStripLayoutTest, ADragShowsItsLandingAndTheOverlapsItWouldMake) {
    PictureSlot moved =
        slot(QStringLiteral("01:30:00:00"), {inspected(QStringLiteral("Moved"), kRate, 600)});
    PictureSlot other =
        slot(QStringLiteral("02:00:00:00"), {inspected(QStringLiteral("Other"), kRate, 600)});
    Layout::Inputs inputs = inputsFor(timeline({moved, other}));
    const Layout resting(inputs, 720, testPalette());
    ASSERT_EQ(resting.cards().size(), 2u);
    const Card& movedCard = resting.geometry().cards[0];

    // The session starts from the resting card, which stands at (135000 - 90000) / 250 = 180
    // points.
    auto session = PictureNavigatorDragSession::starting(movedCard, inputs.snap, kRate);
    // 250 frames a point: 177 points is 44250 frames, landing on 02:00:00:00.
    session.drag(177, resting.geometry(), true);
    // The free position is 135000 + 44250 = 179250, 30 seconds before two o'clock, and it snaps to
    // 180000.
    ASSERT_EQ(session.snappedFrame, 180000);
    const Layout dragging(inputs, 720, testPalette(), session);
    ASSERT_EQ(dragging.cards().size(), 2u);
    EXPECT_EQ(dragging.cards().back().card.slotID, moved.id) << "the dragged card is on top";
    EXPECT_TRUE(dragging.cards().back().isLifted);
    // The moved card would land exactly on the other one, so both turn red while the drag is still
    // going on; overlaps are judged at the landing, not where the card started.
    for (const auto& look : dragging.cards()) {
        EXPECT_TRUE(look.card.isOverlapping);
        EXPECT_EQ(look.stroke, layoutAt(testPalette().red, 0.85));
    }
    // The lifted card follows the pointer at 357, while the ghost marks the snapped landing at
    // 360. The readout stands under the card but names the landing's time.
    EXPECT_DOUBLE_EQ(dragging.cards().back().rect.x(), 180 + 177);
    ASSERT_TRUE(dragging.ghost().has_value());
    EXPECT_EQ(dragging.ghost()->rect, QRectF(360, 19, 60, 20));
    EXPECT_EQ(dragging.ghost()->fill, layoutAt(testPalette().accent, 0.18));
    ASSERT_TRUE(dragging.readout().has_value());
    EXPECT_EQ(dragging.readout()->text, QStringLiteral("02:00:00:00"));
    EXPECT_EQ(dragging.readout()->topLeft, QPointF(357, 40));

    // Outside the strip the ghost fades and the readout turns grey.
    session.drag(177, resting.geometry(), false);
    // Each drag gives the whole distance from the start, not a step added to the last one, so
    // repeating 177 leaves the card where it was.
    const Layout outside(inputs, 720, testPalette(), session);
    EXPECT_EQ(outside.ghost()->fill, layoutAt(testPalette().accent, 0.06));
    EXPECT_EQ(outside.ghost()->stroke, layoutAt(testPalette().accent, 0.3));
    EXPECT_EQ(outside.readout()->color, testPalette().secondary);

    // Far right the ruler widens to the card's end, and the readout stops 62 points short.
    session.drag(2000, resting.geometry(), true);
    const Layout farRight(inputs, 720, testPalette(), session);
    EXPECT_EQ(farRight.geometry().rangeEndFrame, session.freeFrame + 15000);
    EXPECT_DOUBLE_EQ(farRight.readout()->topLeft.x(), 720 - 62);

    // Far left it lands on frame 0, on a ruler that now starts there.
    session.drag(-2000, resting.geometry(), true);
    const Layout farLeft(inputs, 720, testPalette(), session);
    // 2000 points to the left are 500000 frames, far more than the 135000 available, so the
    // landing stops at frame 0.
    EXPECT_EQ(farLeft.geometry().rangeStartFrame, 0);
    EXPECT_DOUBLE_EQ(farLeft.ghost()->rect.x(), 0);
    EXPECT_EQ(farLeft.readout()->text, QStringLiteral("00:00:00:00"));

    // A cancelled drag draws its card at home and nothing else.
    session.cancel();
    const Layout cancelled(inputs, 720, testPalette(), session);
    EXPECT_FALSE(cancelled.ghost().has_value());
    EXPECT_FALSE(cancelled.readout().has_value());
    // The whole geometry is compared, so a ruler left widened by the earlier drags would be
    // noticed as well as a misplaced card.
    EXPECT_EQ(cancelled.geometry(), resting.geometry());
}

TEST(PictureNavigatorStripLayoutTest, ALandingWithoutATimecodeLeavesTheTimelineAsItIs) {
    PictureSlot moved =
        slot(QStringLiteral("01:30:00:00"), {inspected(QStringLiteral("Moved"), kRate, 600)});
    const VideoTimeline original = timeline({moved});
    auto session = PictureNavigatorDragSession::starting(moved.id, 135000, 15000,
                                                         PictureNavigatorSnap::oneHour, kRate);
    // A hundred hours have no timecode to write into the slot, so the timeline comes back equal to
    // the original.
    session.snappedFrame = 100 * 3600 * 25;
    EXPECT_EQ(Layout::landingTimeline(original, session), original);
    session.snappedFrame = 2 * 3600 * 25;
    EXPECT_EQ(Layout::landingTimeline(original, session).items[0].startTimecode,
              QStringLiteral("02:00:00:00"));
    // A session whose slot is not in the timeline, for example one removed during the drag, also
    // changes nothing.
    session.slotID = QUuid::createUuid();
    EXPECT_EQ(Layout::landingTimeline(original, session), original);
}

TEST(PictureNavigatorStripLayoutTest, PickerTitlesInBothLanguages) {
    struct Case {
        PictureNavigatorSnap snap;
        const char* english;
        const char* russian;
    };
    const Case cases[] = {{PictureNavigatorSnap::oneMinute, "1 min", "1 мин"},
                          {PictureNavigatorSnap::tenMinutes, "10 min", "10 мин"},
                          {PictureNavigatorSnap::oneHour, "1 hour", "1 час"}};
    for (const Case& c : cases) {
        // The titles are stored as UTF-8 bytes, so they are decoded as such; the Russian ones are
        // not ASCII.
        EXPECT_EQ(Layout::title(c.snap, AppLanguage::english), QString::fromUtf8(c.english));
        EXPECT_EQ(Layout::title(c.snap, AppLanguage::russian), QString::fromUtf8(c.russian));
    }
}
