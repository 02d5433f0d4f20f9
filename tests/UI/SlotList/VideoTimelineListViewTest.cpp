/*
 * Checks the slot list at two levels. The earlier tests call the presentation functions directly
 * with hand-built slots and compare the heights, texts, marks and prompts they return. The later
 * ones build the real view over a real model through the List fixture, act on it with clicks, menu
 * triggers and drag events sent straight to the widgets, then read the outcome from the model's
 * timeline or from the widgets. A simulated drag follows a fixed order: beginDrag yields the mime
 * data, events carry it to a pocket or the zone, and endDrag closes it.
 */
#include "UI/SlotList/VideoTimelineListView.h"

#include "Model/AppModelTestSupport.h"
#include "Timeline/TimelineTestSupport.h"
#include "UI/Kit/SegmentedTimecodeControl.h"
#include "UI/SlotList/SlotListPresentation.h"
#include "UI/SlotList/TimelineSlotPocket.h"
#include "UI/SlotList/TimelineVersionRow.h"
#include "UI/SlotParts/SlotExtractZone.h"
#include "UI/SlotParts/SlotVersionsDisclosure.h"
#include "support/QStringPrinting.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QFile>
#include <QGlyphRun>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextLayout>
#include <QTimeZone>
#include <QToolButton>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace AppModelTestSupport;
using namespace TimelineTestSupport;
using View = VideoTimelineListView;
using Presentation = SlotListPresentation;

namespace {

// Builds the media length on a scale of 600 ticks a second, rounded to the nearest tick, so tenths
// of a second stay exact: 600.9 s becomes 360540 ticks.
PictureVersion lasting(const QString& name, double seconds) {
    return version(name,
                   mediaInfo(FrameRate::fps25(), MediaTime(std::llround(seconds * 600), 600)));
}

// Names run from v0, and each version lasts 10 s at 25 fps, which is 250 frames. A count of zero
// gives an empty list.
std::vector<PictureVersion> versions(int count) {
    std::vector<PictureVersion> result;
    for (int i = 0; i < count; ++i) {
        result.push_back(inspected(QStringLiteral("v%1").arg(i), FrameRate::fps25(), 10));
    }
    return result;
}

} // namespace

// The rule adds 12 and 38 once, 54 for each slot and, for an expanded slot with several versions,
// 23 for each version plus 32. A slot with one version adds no version rows, so it costs 54
// whether collapsed or not. The empty timeline does not follow the sum, which would give 50, but
// has a height of its own, 120.
TEST(VideoTimelineListViewTest, TheListGrowsWithSlotsAndExpandedVersionsUpTo620) {
    const PictureSlot three = slot("01:00:00:00", versions(3));
    std::vector<PictureSlot> eleven;
    for (int i = 0; i < 11; ++i) {
        eleven.push_back(slot("01:00:00:00", versions(1)));
    }
    struct Case {
        VideoTimeline timeline;
        // Holds slot ids, not version ids: the third and fourth cases use the same timeline and
        // differ only in this set, which takes away 69 + 32 = 101.
        QSet<QUuid> collapsed;
        double height;
    };
    const std::vector<Case> cases{
        {timeline({}), {}, 120},
        {timeline({slot("01:00:00:00", versions(1))}), {}, 104}, // 12 + 54 + 38
        {timeline({three}), {}, 205},                            // 12 + 54 + 69 + 32 + 38
        {timeline({three}), {three.id}, 104},
        {timeline(eleven), {}, 620}, // 644, capped
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Presentation::popoverHeight(c.timeline, c.collapsed), c.height);
    }
}

// The end is inclusive, so it lies one frame before start plus length. Ten seconds at 25 fps are
// 250 frames, numbered 0 to 249, and frame 249 is 9 seconds and 24 frames after the start.
TEST(VideoTimelineListViewTest, TheEndIsTheSlotsLastFrame) {
    PictureSlot tenSeconds = slot("01:00:00:00", {inspected("a", FrameRate::fps25(), 10)});
    // The shortest length that still has an end: with one frame, first and last are the same, so
    // the end equals the start.
    PictureSlot oneFrame =
        slot("01:00:00:00", {version("b", mediaInfo(FrameRate::fps25(), MediaTime(1, 25)))});
    // Without media information there is no length to add, so the end shows as dashes.
    PictureSlot missing = slot("01:00:00:00", {version("c")});
    // At 25 fps the frame field runs from 0 to 24, so frame 30 does not exist and no end can be
    // counted from it.
    PictureSlot badStart = slot("01:00:00:30", {inspected("d", FrameRate::fps25(), 10)});
    // Adding 9 seconds and 24 frames here gives 100:00:08:24, which needs three digits for the
    // hours. The end then shows as dashes and does not wrap round to zero.
    PictureSlot late = slot("99:59:59:00", {inspected("e", FrameRate::fps25(), 10)});
    const QString unknown = QStringLiteral("—:—:—:—");
    EXPECT_EQ(Presentation::endTimecodeText(tenSeconds, FrameRate::fps25()),
              QStringLiteral("01:00:09:24"));
    EXPECT_EQ(Presentation::endTimecodeText(oneFrame, FrameRate::fps25()),
              QStringLiteral("01:00:00:00"));
    EXPECT_EQ(Presentation::endTimecodeText(missing, FrameRate::fps25()), unknown);
    EXPECT_EQ(Presentation::endTimecodeText(badStart, FrameRate::fps25()), unknown);
    EXPECT_EQ(Presentation::endTimecodeText(late, FrameRate::fps25()), unknown);
}

// The band covers the middle 40 percent of the height and leaves out its own limits: in a pocket
// 100 high, 30 and 70 are outside while 30.5 and 69.5 are inside. A pocket with no measured
// height, or a height of zero, has no band, so no position in it can ask for a merge.
TEST(VideoTimelineListViewTest, TheMergeBandIsTheMiddleOfAMeasuredPocket) {
    struct Case {
        std::optional<double> height;
        double y;
        bool inside;
    };
    const std::vector<Case> cases{{100, 30, false},  {100, 70, false}, {100, 30.5, true},
                                  {100, 69.5, true}, {100, 50, true},  {std::nullopt, 50, false},
                                  {0, 0, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(Presentation::isInsideThePocket(c.height, c.y), c.inside) << c.y;
    }
}

// Clock texts round to the nearest second before they are split into fields: 59.5 becomes 60 and
// carries into the minutes, and 3725.4 becomes 3725, which is 1 h 2 min 5 s. Hours do not wrap at
// a day, so 86399.6 gives 24:00:00. Values that are not finite, or too large to count in whole
// seconds, give the same dash as a missing duration.
TEST(VideoTimelineListViewTest, DurationsAndTheirDifferencesAreWholeSeconds) {
    struct Clock {
        std::optional<double> seconds;
        QString text;
    };
    const std::vector<Clock> clocks{
        {std::nullopt, QStringLiteral("—")},
        {0.4, QStringLiteral("0:00:00")},
        {59.5, QStringLiteral("0:01:00")},
        {3725.4, QStringLiteral("1:02:05")},
        {86399.6, QStringLiteral("24:00:00")},
        {std::numeric_limits<double>::quiet_NaN(), QStringLiteral("—")},
        {std::numeric_limits<double>::infinity(), QStringLiteral("—")},
        {1e300, QStringLiteral("—")},
    };
    for (const Clock& c : clocks) {
        EXPECT_EQ(Presentation::clockText(c.seconds), c.text);
    }

    // The differences are taken against this version of 600 s, the first in the slot, since no
    // active version is named below.
    const PictureVersion active = lasting("v1", 600.0);
    // A difference of 0.9 s gives no text, although rounding it by itself would make one second.
    const PictureVersion close = lasting("v2", 600.9);
    const PictureVersion longer = lasting("v3", 660.0);
    // 525 is 75 s short of 600, hence 0:01:15. The sign in the expected text is the minus
    // character U+2212, not the hyphen on the keyboard, so a comparison with a plain hyphen would
    // fail.
    const PictureVersion shorter = lasting("v4", 525.0);
    const PictureVersion unread = version("v5");
    const PictureSlot s = PictureSlot::make(std::nullopt, std::nullopt, "01:00:00:00", true, false,
                                            false, {active, close, longer, shorter, unread});
    EXPECT_EQ(Presentation::durationDeltaText(active, s), QString());
    EXPECT_EQ(Presentation::durationDeltaText(close, s), QString());
    EXPECT_EQ(Presentation::durationDeltaText(longer, s), QStringLiteral("+0:01:00"));
    EXPECT_EQ(Presentation::durationDeltaText(shorter, s), QStringLiteral("\u22120:01:15"));
    EXPECT_EQ(Presentation::durationDeltaText(unread, s), QString());
}

// The position of each item matters here, because the checks index into the returned list. An item
// with nothing to say is left out and those after it move up, so an index holds only for the
// arguments of that one call.
TEST(VideoTimelineListViewTest, TheReferenceLineListsWhatIsWorthKnowingInItsOrder) {
    using Kind = Presentation::ReferenceItem::Kind;
    PictureSlot reel2 = slot("02:00:00:00", {inspected("x", FrameRate::fps25(), 10)});
    reel2.name = QStringLiteral("Reel 2");
    PictureSlot r3 = slot("03:00:00:00", {inspected("R3", FrameRate::fps25(), 10)});
    PictureSlot plain = slot("01:00:00:00", {inspected("a", FrameRate::fps25(), 10)});
    const VideoTimeline line = timeline({plain, reel2, r3});

    // An unnamed slot already has its file name as title, so the line does not repeat it and the
    // media summary stands alone. Once the slot has a name, as below, the file name comes first.
    const std::vector<Presentation::ReferenceItem> alone =
        Presentation::referenceLine(plain, {}, line, std::nullopt, AppLanguage::english);
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone[0].text, QStringLiteral("25 fps  •  1920 × 1080"));

    PictureSlot named = plain;
    named.name = QStringLiteral("Opening");
    named.versions[0].mediaInfo->frameRate = FrameRate::fps29_97();
    // The function takes these findings as given and does not work them out again: the start
    // timecode of this slot is well formed, yet the flag alone brings the warning.
    TimelineItemDiagnostics everything;
    everything.mismatchedFrameRate = FrameRate::fps29_97();
    // The id in the middle belongs to no slot of the timeline and is skipped in the text. Of the
    // other two, one appears by its name and the other, being unnamed, by its file name.
    everything.overlappingItemIDs = {reel2.id, QUuid::createUuid(), r3.id};
    everything.hasInvalidStartTimecode = true;
    const std::vector<Presentation::ReferenceItem> all = Presentation::referenceLine(
        named, everything, line, ReplacementDurationNote{5}, AppLanguage::english);
    std::vector<Kind> kinds;
    for (const Presentation::ReferenceItem& item : all) {
        kinds.push_back(item.kind);
    }
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::fileName, Kind::mediaSummary, Kind::replacementNote,
                                        Kind::mismatchedFrameRate, Kind::overlap,
                                        Kind::invalidStartTimecode}));
    EXPECT_EQ(all[0].text, QStringLiteral("a.mov"));
    EXPECT_EQ(all[3].text, QStringLiteral("29.97 fps in a 25 fps timeline"));
    EXPECT_TRUE(all[3].tooltip.startsWith(QStringLiteral("Resolved through seconds")));
    EXPECT_EQ(all[4].text, QStringLiteral("Overlaps Reel 2, R3.mov"));
    EXPECT_EQ(all[4].symbol, QStringLiteral("arrow.triangle.merge"));
    EXPECT_EQ(all[5].text, QStringLiteral("Invalid Start TC"));
    EXPECT_EQ(all[5].tone, Presentation::ReferenceItem::Tone::red);

    // No replacement note is passed this time, so the frame rate item moves from index 3 to index
    // 2. Its text stays in English in both languages, and only its tooltip is translated.
    const std::vector<Presentation::ReferenceItem> russian =
        Presentation::referenceLine(named, everything, line, std::nullopt, AppLanguage::russian);
    EXPECT_EQ(russian[2].text, QStringLiteral("29.97 fps in a 25 fps timeline"));
    EXPECT_TRUE(russian[2].tooltip.startsWith(QStringLiteral("Разрешается через секунды")));
    EXPECT_EQ(russian.back().text, QStringLiteral("Неверный Start TC"));

    // Not read yet, but seen at a path: the path in place of the summary.
    PictureSlot unread = slot("01:00:00:00", {version("b")});
    unread.versions[0].lastKnownPath = QStringLiteral("/movies/b.mov");
    TimelineItemDiagnostics gone;
    // None of the overlapping ids can be found in the timeline, yet the item still appears, with
    // no titles after the word.
    gone.overlappingItemIDs = {QUuid::createUuid()};
    const std::vector<Presentation::ReferenceItem> path =
        Presentation::referenceLine(unread, gone, line, std::nullopt, AppLanguage::english);
    ASSERT_EQ(path.size(), 2u);
    EXPECT_EQ(path[0].kind, Kind::lastKnownPath);
    EXPECT_EQ(path[0].tone, Presentation::ReferenceItem::Tone::tertiary);
    EXPECT_EQ(path[1].text, QStringLiteral("Overlaps "));
}

// A version's mark and menu depend on its role in the slot. Of the three menu flags, the first is
// off for the active version only, the second for both the active and the compare version, and the
// third stays on for each version while the slot has several.
TEST(VideoTimelineListViewTest, VersionMarksMenusAndTheCompareMenuFollowTheRoles) {
    PictureVersion v1 = inspected("V1", FrameRate::fps25(), 10);
    PictureVersion v2 = inspected("V2", FrameRate::fps25(), 10);
    PictureVersion v3 = inspected("V3", FrameRate::fps25(), 10);
    // A label of spaces only counts as no label, so the compare menu shows the file name V2.mov
    // for this version.
    v2.label = QStringLiteral("   ");
    // Captures the versions by reference and builds both slots from the same three, so their ids
    // match and only the roles differ between the cases.
    const auto make = [&](const QUuid& active, std::optional<QUuid> compare) {
        return PictureSlot::make(std::nullopt, std::nullopt, "01:00:00:00", true, false, false,
                                 {v1, v2, v3}, active, compare);
    };
    struct Case {
        PictureSlot slot;
        std::vector<QString> marks;
        std::vector<Presentation::VersionMenuState> menus;
        std::vector<QString> compareTitles;
        QString compareLabel;
    };
    const QString dotted = QStringLiteral("circle.dotted");
    const QString active = QStringLiteral("largecircle.fill.circle");
    const QString compare = QStringLiteral("circle");
    const std::vector<Case> cases{
        {make(v1.id, std::nullopt),
         {active, dotted, dotted},
         {{false, false, true}, {true, true, true}, {true, true, true}},
         {QStringLiteral("None"), QStringLiteral("V2.mov"), QStringLiteral("V3.mov")},
         QStringLiteral("Compare: None")},
        {make(v3.id, v1.id),
         {compare, dotted, active},
         {{true, false, true}, {true, true, true}, {false, false, true}},
         {QStringLiteral("None"), QStringLiteral("V1.mov"), QStringLiteral("V2.mov")},
         QStringLiteral("Compare: V1.mov")},
    };
    for (const Case& c : cases) {
        std::vector<QString> marks;
        std::vector<Presentation::VersionMenuState> menus;
        for (const PictureVersion& v : c.slot.versions) {
            marks.push_back(Presentation::versionMark(v, c.slot));
            menus.push_back(Presentation::versionMenu(v, c.slot));
        }
        EXPECT_EQ(marks, c.marks);
        EXPECT_EQ(menus, c.menus);
        std::vector<QString> titles;
        // The menu leaves out the active version, which cannot be compared with itself, but keeps
        // the present compare version. With V3 active and V1 compared, it lists None, V1 and V2.
        for (const Presentation::CompareMenuItem& item :
             Presentation::compareMenuItems(c.slot, AppLanguage::english)) {
            titles.push_back(item.title);
        }
        EXPECT_EQ(titles, c.compareTitles);
        // The first entry carries no version id. Choosing it is how a slot is left without a
        // compare version.
        EXPECT_EQ(Presentation::compareMenuItems(c.slot, AppLanguage::english).front().versionID,
                  std::nullopt);
        EXPECT_EQ(Presentation::compareLabel(c.slot, AppLanguage::english), c.compareLabel);
    }
    EXPECT_EQ(Presentation::compareLabel(make(v1.id, std::nullopt), AppLanguage::russian),
              QStringLiteral("Сравнение: Нет"));
    EXPECT_EQ(Presentation::compareShortcutText(), QStringLiteral("Ctrl+Alt+A"));
    // A slot of one version cannot lose it.
    const PictureSlot single = slot("01:00:00:00", {v1});
    EXPECT_FALSE(Presentation::versionMenu(v1, single).canRemove);
}

// Each state holds the payload, the slot under the pointer and whether the pointer is in the merge
// band. A slot prompts only inside the band of another slot. A version prompts anywhere in a slot
// that does not hold it yet, with the number it would get there: a slot of three offers version 4.
// The last case asks about a slot that is not the one under the pointer, so it has no prompt.
TEST(VideoTimelineListViewTest, PromptsAppearOnlyWhereADropWouldChangeSomething) {
    PictureSlot a = slot("01:00:00:00", versions(1));
    PictureSlot b = slot("02:00:00:00", versions(3));
    const VideoTimeline line = timeline({a, b});
    const QUuid ofA = a.versions[0].id;
    const QUuid ofB = b.versions[0].id;
    struct Case {
        SlotListDragState state;
        const PictureSlot* over;
        std::optional<QString> prompt;
    };
    const QString merge = QStringLiteral("↳  merge the two slots");
    const std::vector<Case> cases{
        {{SlotDragPayload::slot(a.id), a.id, true}, &a, std::nullopt},
        {{SlotDragPayload::slot(a.id), b.id, false}, &b, std::nullopt},
        {{SlotDragPayload::slot(a.id), b.id, true}, &b, merge},
        {{SlotDragPayload::version(ofB), b.id, false}, &b, std::nullopt},
        {{SlotDragPayload::version(ofA), b.id, false},
         &b,
         QStringLiteral("↳  drop into this slot as version 4")},
        {{SlotDragPayload::version(QUuid::createUuid()), a.id, false},
         &a,
         QStringLiteral("↳  drop into this slot as version 2")},
        {{std::nullopt, b.id, false}, &b, std::nullopt},
        {{SlotDragPayload::version(ofA), a.id, false}, &b, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Presentation::dropPrompt(*c.over, c.state, line, AppLanguage::english), c.prompt);
    }
    // Extraction needs a version that has siblings. The only version of a slot already stands
    // alone, so taking it out would change nothing, and a whole slot or an id that is not in the
    // timeline cannot be extracted either.
    EXPECT_TRUE(Presentation::canExtractDraggedVersion(
        {SlotDragPayload::version(ofB), std::nullopt, false}, line));
    EXPECT_FALSE(Presentation::canExtractDraggedVersion(
        {SlotDragPayload::version(ofA), std::nullopt, false}, line));
    EXPECT_FALSE(Presentation::canExtractDraggedVersion(
        {SlotDragPayload::slot(b.id), std::nullopt, false}, line));
    EXPECT_FALSE(Presentation::canExtractDraggedVersion(
        {SlotDragPayload::version(QUuid::createUuid()), std::nullopt, false}, line));
}

TEST(VideoTimelineListViewTest, HeaderTitlesAndTooltipsSpeakBothLanguages) {
    EXPECT_EQ(Presentation::rateLabel(FrameRate::fps23_976(), AppLanguage::english),
              QStringLiteral("Timeline  23.976 fps"));
    EXPECT_EQ(Presentation::rateLabel(FrameRate::fps25(), AppLanguage::russian),
              QStringLiteral("Таймлайн  25 fps"));
    EXPECT_EQ(Presentation::disclosureTooltip(2, true, AppLanguage::english),
              QStringLiteral("2 versions in this slot — click to show them"));
    EXPECT_EQ(Presentation::disclosureTooltip(2, true, AppLanguage::russian),
              QStringLiteral("Версий в этом слоте: 2 — нажмите, чтобы показать"));
    EXPECT_EQ(Presentation::disclosureTooltip(2, false, AppLanguage::english),
              QStringLiteral("Hide the versions in this slot"));

    // With no import date set, the tooltip is the file name alone, with no empty second line.
    PictureVersion added = inspected("cut", FrameRate::fps25(), 10);
    EXPECT_EQ(Presentation::versionTooltip(added, AppLanguage::english), QStringLiteral("cut.mov"));
    // The test accepts two dates because the day depends on the time zone of the machine: 15:09
    // UTC is already 00:09 on 15 March at UTC+9. The date is written by the locale passed in, so
    // it stays in English under a Russian word.
    added.importedAt = QDateTime(QDate(2026, 3, 14), QTime(15, 9), QTimeZone::utc());
    const QString tooltip = Presentation::versionTooltip(
        added, AppLanguage::russian, QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_TRUE(tooltip.startsWith(QStringLiteral("cut.mov\nДобавлена "))) << tooltip.toStdString();
    EXPECT_TRUE(tooltip.contains(QStringLiteral("Mar 14, 2026")) ||
                tooltip.contains(QStringLiteral("Mar 15, 2026")))
        << tooltip.toStdString();

    // With no versions there is neither a name nor a file to take a title from, so a general word
    // stands in and the slot counts as missing its media.
    PictureSlot nothing = slot("01:00:00:00", {});
    EXPECT_EQ(nothing.title(), QStringLiteral("Video"));
    EXPECT_TRUE(Presentation::showsMissingMediaWarning(nothing));
    // The zone needs an id that is not null and stays the same between calls, so that a drag state
    // which names the zone can be compared later.
    EXPECT_NE(View::extractZoneID(), QUuid());
    EXPECT_EQ(View::extractZoneID(), View::extractZoneID());
}

namespace {

// The list over a real model, shown so that its pockets are laid out and measured.
struct List {
    explicit List(const VideoTimeline& timeline, AppLanguage language = AppLanguage::english)
        : model(h.make()) {
        // The timeline is published before the view is built, so the view finds its slots in place
        // from the start.
        publishTimeline(model, timeline);
        // The language is passed in for the view, while the callback looks up the stored setting
        // when it is called. The callback captures this object, so a List must stay where it was
        // built.
        view = std::make_unique<View>(
            View::Services{model.timelineEditor(), model.movieIntake(), model.panels()}, language,
            [this] {
                return appLanguageForWork(h.defaults.stringValue(QStringLiteral("AppLanguage")));
            });
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        settle();
    }

    // Runs the events that are waiting now, such as queued updates and layout requests. It does
    // not wait for timers still to fire; tests that depend on those use qWait or qWaitFor.
    void settle() { QCoreApplication::processEvents(); }

    // Looks the index up in the model at each call. After a reorder or a removal the same index
    // means another slot, so tests that change the order keep the ids they need beforehand.
    QUuid id(int index) const { return model.timelineEditor().timeline().items.at(index).id; }
    // The view returns null for a slot it has no pocket for, and this dereferences the result, so
    // the index must belong to a slot that is still listed.
    TimelineSlotPocket& pocket(int index) const { return *view->pocket(id(index)); }

    // A drag event of the given kind over a pocket or the zone, `fraction` down its height.
    template <typename Event>
    bool send(QWidget& target, const QMimeData& data, double fraction) {
        // The position is in the target's own coordinates and is cut down to whole pixels: in a
        // pocket 54 high, a fraction of 0.1 gives y = 5, well above the merge band.
        const QPoint at(target.width() / 2, static_cast<int>(target.height() * fraction));
        Event event(at, Qt::MoveAction | Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // The event goes straight to the widget, with no real drag loop and no search for the
        // widget under the pointer. The return value is the widget's answer: whether it accepted
        // the event.
        QCoreApplication::sendEvent(&target, &event);
        settle();
        return event.isAccepted();
    }
    // Kept apart from the template because QDropEvent takes a QPointF, where the enter and move
    // events take a QPoint.
    bool drop(QWidget& target, const QMimeData& data, double fraction) {
        const QPointF at(target.width() / 2.0, target.height() * fraction);
        QDropEvent event(at, Qt::MoveAction | Qt::CopyAction, &data, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&target, &event);
        settle();
        return event.isAccepted();
    }
    void leave(QWidget& target) {
        QDragLeaveEvent event;
        QCoreApplication::sendEvent(&target, &event);
        settle();
    }

    // The order of the members matters. The harness must exist before the constructor can ask it
    // for the model, and the view, declared last, is destroyed first, while the harness it reads
    // settings from is still there.
    Harness h;
    AppModel& model;
    std::unique_ptr<View> view;
};

} // namespace

TEST(VideoTimelineListViewTest, AnEmptyTimelineShowsOnlyItsInvitation) {
    List list(timeline({}));
    EXPECT_EQ(list.view->countLabel().text(), QStringLiteral("0"));
    EXPECT_EQ(list.view->scrollArea().height(), 120);
    EXPECT_EQ(list.view->scrollArea().width(), View::listWidth);
    EXPECT_TRUE(list.view->emptyLabel().isVisible());
    EXPECT_FALSE(list.view->extractZone().isVisible());
    EXPECT_FALSE(list.view->clearButton().isEnabled());
    EXPECT_TRUE(list.view->pockets().empty());
}

// The same view is followed through its first layout, a collapse and two edits. The pocket
// references taken at the start stay in use to the end, because these edits update the pockets in
// place.
TEST(VideoTimelineListViewTest, PocketsShowEachSlotsRowAndCollapseTheirVersions) {
    PictureSlot named = slot("01:00:00:00", {inspected("a", FrameRate::fps25(), 10)});
    named.name = QStringLiteral("Opening");
    List list(timeline({named, slot("02:00:00:00", versions(3))}));
    EXPECT_EQ(list.view->countLabel().text(), QStringLiteral("2"));
    EXPECT_EQ(list.view->timelineRateLabel().text(), QStringLiteral("Timeline  25 fps"));
    ASSERT_EQ(list.view->pockets().size(), 2u);
    TimelineSlotPocket& first = list.pocket(0);
    TimelineSlotPocket& second = list.pocket(1);
    EXPECT_EQ(first.titleText(), QStringLiteral("Opening"));
    EXPECT_EQ(first.endLabel().text(), QStringLiteral("01:00:09:24"));
    EXPECT_EQ(first.startEntry().state().text(), QStringLiteral("01:00:00:00"));
    // A slot with one version has nothing to unfold, so it has no disclosure and counts as not
    // showing versions.
    EXPECT_FALSE(first.disclosure().isVisible());
    EXPECT_FALSE(first.showsVersions());
    EXPECT_TRUE(list.view->extractZone().isVisible());

    EXPECT_TRUE(second.disclosure().isVisible());
    EXPECT_TRUE(second.disclosure().isExpanded());
    EXPECT_EQ(second.versionRows().size(), 3u);
    // The height rule, or the rows' own height where the desktop's fonts make them a few pixels
    // taller: every slot shows without scrolling.
    const auto listHeight = [&](int rule) {
        QScrollArea& area = list.view->scrollArea();
        // The rows lay themselves out first; the list's height follows.
        (void)QTest::qWaitFor([&] {
            return area.height() >= rule && area.height() <= rule + 24 &&
                   !area.verticalScrollBar()->isVisible();
        });
        EXPECT_FALSE(area.verticalScrollBar()->isVisible()) << rule;
        EXPECT_GE(area.height(), rule);
        EXPECT_LE(area.height(), rule + 24);
        return area.height();
    };
    // The rule gives 259 expanded and 158 collapsed. With 24 pixels of tolerance the ranges are
    // 259 to 283 and 158 to 182. They do not meet, so the second wait cannot be satisfied by the
    // height from before the collapse.
    const int expanded = listHeight(12 + 54 + 54 + 69 + 32 + 38);
    second.disclosure().click();
    EXPECT_FALSE(second.showsVersions());
    EXPECT_EQ(second.disclosure().chevronRotation(), 0);
    EXPECT_LT(listHeight(12 + 54 + 54 + 38), expanded);

    // The include toggle and the start entry write through the model.
    first.includeToggle().click();
    EXPECT_FALSE(list.model.timelineEditor().timeline().items[0].isEnabled);
    // The click puts the entry into editing, and two digits fill the hours. The model has the new
    // start without Enter being pressed, and the end label follows it by the same 9 seconds and 24
    // frames.
    QTest::mouseClick(&first.startEntry(), Qt::LeftButton);
    QTest::keyClicks(&first.startEntry(), QStringLiteral("03"));
    EXPECT_EQ(list.model.timelineEditor().timeline().items[0].startTimecode,
              QStringLiteral("03:00:00:00"));
    EXPECT_EQ(first.endLabel().text(), QStringLiteral("03:00:09:24"));
}

// Nothing a user must read is cut off: the end timecode fits its field in the font in use, and a
// slot's second line keeps its rate note whole, shortening what comes before it with an
// ellipsis when the two do not fit side by side, in both languages.
TEST(VideoTimelineListViewTest, TheEndTimecodeAndTheRateNoteAreShownWhole) {
    for (const AppLanguage language : {AppLanguage::english, AppLanguage::russian}) {
        PictureSlot mismatched =
            slot("10:00:00:00", {inspected("a", FrameRate::fps23_976(), 3599)});
        List list(timeline({mismatched}), language);
        TimelineSlotPocket& pocket = list.pocket(0);
        QLabel& end = pocket.endLabel();
        EXPECT_TRUE(end.text().startsWith(QStringLiteral("10:59:"))) << end.text().toStdString();
        EXPECT_LE(end.fontMetrics().horizontalAdvance(end.text()), end.contentsRect().width());
        bool noteSeen = false;
        // Goes through every label in the pocket, whatever its role. Hidden and empty ones are
        // skipped because they have no text on screen that could be cut off.
        for (QLabel* label : pocket.findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().isEmpty()) {
                continue;
            }
            const int needed = label->fontMetrics().horizontalAdvance(label->text());
            // The text read here is the one the label shows, after any shortening, so an ellipsis
            // counts towards the width too.
            EXPECT_LE(needed, label->contentsRect().width()) << label->text().toStdString();
            if (label->text() == QStringLiteral("23.976 fps in a 25 fps timeline")) {
                noteSeen = true;
            } else if (label->text().contains(QStringLiteral("fps  •"))) {
                // The full summary does not fit beside the note, so it must have given way and end
                // with an ellipsis. If it were still whole, the note would have lost the space.
                EXPECT_NE(label->text(), QStringLiteral("23.976 fps  •  1920 × 1080"));
                EXPECT_TRUE(label->text().endsWith(u'…')) << label->text().toStdString();
            }
        }
        // A shortened note would have a different text and slip past the comparison in the loop,
        // so the flag is what proves that the whole note was there. One English text serves both
        // passes, since the note is not translated.
        EXPECT_TRUE(noteSeen);
    }
}

TEST(VideoTimelineListViewTest, VersionRowsShowRolesAndTheirMenusActThroughTheModel) {
    const std::vector<PictureVersion> three = versions(3);
    // The last version is active and the first is compared, so the letters differ from the order
    // of the rows: A goes to the compare version, B to the active one, and the version between
    // them has a single space.
    PictureSlot s = PictureSlot::make(std::nullopt, std::nullopt, "01:00:00:00", true, false, false,
                                      three, three[2].id, three[0].id);
    List list(timeline({s}));
    TimelineSlotPocket& pocket = list.pocket(0);
    const std::vector<TimelineVersionRow*>& rows = pocket.versionRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]->markSymbol(), QStringLiteral("circle"));
    EXPECT_EQ(rows[0]->letterLabel().text(), QStringLiteral("A"));
    EXPECT_EQ(rows[1]->letterLabel().text(), QStringLiteral(" "));
    EXPECT_EQ(rows[2]->letterLabel().text(), QStringLiteral("B"));
    EXPECT_EQ(rows[2]->markSymbol(), QStringLiteral("largecircle.fill.circle"));
    EXPECT_EQ(rows[1]->durationLabel().text(), QStringLiteral("0:00:10"));
    // The first version is already the compare version, so its action has nothing to do and is
    // disabled.
    EXPECT_FALSE(rows[0]->compareAction().isEnabled());
    EXPECT_TRUE(rows[1]->compareAction().isEnabled());
    EXPECT_TRUE(pocket.switchButton().isEnabled());
    EXPECT_EQ(pocket.shortcutLabel().text(), QStringLiteral("Ctrl+Alt+A"));

    rows[1]->compareAction().trigger();
    EXPECT_EQ(list.model.timelineEditor().timeline().items[0].compareVersionID, three[1].id);
    // The compare menu's "None" disarms the switch.
    pocket.compareMenu().actions().front()->trigger();
    EXPECT_EQ(list.model.timelineEditor().timeline().items[0].compareVersionID, std::nullopt);
    EXPECT_FALSE(pocket.switchButton().isEnabled());
    EXPECT_EQ(pocket.compareButton().toolTip(), QStringLiteral("Compare: None"));

    // The answer must be queued before the action is triggered, because the rename asks its
    // question and reads the answer during the trigger itself.
    list.h.panels.textFieldAnswers.push_back(QStringLiteral("Director's cut"));
    pocket.versionRows()[0]->renameAction().trigger();
    ASSERT_EQ(list.h.panels.textFieldAlerts.size(), 1u);
    EXPECT_EQ(list.h.panels.textFieldAlerts[0].title, QStringLiteral("Rename Version"));
    EXPECT_EQ(list.model.timelineEditor().timeline().items[0].versions[0].label,
              QStringLiteral("Director's cut"));
    EXPECT_EQ(pocket.versionRows()[0]->nameLabel().text(), QStringLiteral("Director's cut"));
}

TEST(VideoTimelineListViewTest, ClearingAndRenamingAskThroughThePanels) {
    List list(timeline({slot("01:00:00:00", {inspected("a", FrameRate::fps25(), 10)})}),
              AppLanguage::russian);
    // A name of spaces only is no name: the file name shows again.
    list.h.panels.textFieldAnswers.push_back(QStringLiteral("Reel 1"));
    list.h.panels.textFieldAnswers.push_back(QStringLiteral("   "));
    list.pocket(0).slotMenu().actions().front()->trigger();
    EXPECT_EQ(list.pocket(0).titleText(), QStringLiteral("Reel 1"));
    list.pocket(0).slotMenu().actions().front()->trigger();
    EXPECT_EQ(list.pocket(0).titleText(), QStringLiteral("a.mov"));
    // The second question starts out with the present name as its text, which shows that the first
    // rename had reached the slot.
    EXPECT_EQ(list.h.panels.textFieldAlerts[1].text, QStringLiteral("Reel 1"));
    EXPECT_EQ(list.h.panels.textFieldAlerts[1].placeholder, QStringLiteral("Имя слота"));

    // The first click is declined and must leave the slot alone, and the second is confirmed and
    // clears the list. Each click asks anew, so two alerts are recorded.
    list.h.panels.confirmationAnswers = {false, true};
    list.view->clearButton().click();
    EXPECT_EQ(list.model.timelineEditor().timeline().items.size(), 1u);
    list.view->clearButton().click();
    ASSERT_EQ(list.h.panels.confirmationAlerts.size(), 2u);
    EXPECT_EQ(list.h.panels.confirmationAlerts[0].title,
              QStringLiteral("Убрать все слоты с таймлайна?"));
    EXPECT_TRUE(list.h.panels.confirmationAlerts[0].isActionDestructive);
    EXPECT_TRUE(list.model.timelineEditor().timeline().items.empty());
    EXPECT_TRUE(list.view->emptyLabel().isVisible());
}

TEST(VideoTimelineListViewTest, ASlotDraggedOverPocketsReordersLiveAndMergesInTheMiddle) {
    List list(timeline({slot("01:00:00:00", versions(1)), slot("02:00:00:00", versions(1)),
                        slot("03:00:00:00", versions(1))}));
    // The ids and pockets are taken before the drag because the reorder changes what each index
    // refers to.
    const QUuid a = list.id(0), b = list.id(1), c = list.id(2);
    TimelineSlotPocket* pocketA = list.view->pocket(a);
    TimelineSlotPocket* pocketC = list.view->pocket(c);
    // The caller owns the mime data that beginDrag returns and must keep it alive while the events
    // refer to it.
    const std::unique_ptr<QMimeData> data(list.view->beginDrag(SlotDragPayload::slot(a)));
    EXPECT_EQ(pocketA->background(), (SlotPocketBackground{false, true}));
    EXPECT_EQ(pocketA->contentOpacity(), 0.45);

    // At a tenth of the height the pointer is outside the merge band, so entering the pocket
    // reorders at once, before any drop. The dragged slot takes the place of the one it enters: a,
    // b, c becomes b, c, a.
    EXPECT_TRUE(list.send<QDragEnterEvent>(*pocketC, *data, 0.1));
    EXPECT_EQ(list.id(0), b);
    EXPECT_EQ(list.id(1), c);
    EXPECT_EQ(list.id(2), a);
    // The same pockets, moved, not made again.
    EXPECT_EQ(list.view->pocket(a), pocketA);
    EXPECT_EQ(list.view->pocket(c), pocketC);
    EXPECT_EQ(list.view->pockets(),
              (std::vector<TimelineSlotPocket*>{list.view->pocket(b), pocketC, pocketA}));
    EXPECT_TRUE(pocketC->background().isDropTarget);

    // Half the height lies inside the band, so the same drag now offers a merge. The order reached
    // on entering stays as it is.
    EXPECT_TRUE(list.send<QDragMoveEvent>(*pocketC, *data, 0.5));
    EXPECT_TRUE(list.view->dragState().isPointerInsideTargetPocket);
    EXPECT_EQ(pocketC->promptLabel().text(), QStringLiteral("↳  merge the two slots"));
    EXPECT_TRUE(list.drop(*pocketC, *data, 0.5));
    // The merge takes the dragged slot out of the list and adds its version to the target, so
    // three slots become two and the target, at index 1, holds two versions.
    ASSERT_EQ(list.model.timelineEditor().timeline().items.size(), 2u);
    EXPECT_EQ(list.model.timelineEditor().timeline().items[1].versions.size(), 2u);
    // The drop has already cleared the drag state by itself, and the call to endDrag afterwards
    // finds nothing left to clear.
    EXPECT_EQ(list.view->dragState(), SlotListDragState{});
    EXPECT_FALSE(pocketC->promptLabel().isVisible());
    list.view->endDrag();
}

TEST(VideoTimelineListViewTest, ADragThatEndsWithoutADropLeavesNothingForALaterOutsideDrop) {
    List list(timeline({slot("01:00:00:00", versions(1)), slot("02:00:00:00", versions(1))}));
    const QUuid a = list.id(0), b = list.id(1);
    const std::unique_ptr<QMimeData> ours(list.view->beginDrag(SlotDragPayload::slot(a)));
    list.view->endDrag();
    EXPECT_EQ(list.view->dragState(), SlotListDragState{});

    // An empty file is enough for this test, but it has to exist on disk so that the drop carries
    // a real local path.
    QFile movie(list.h.dir.filePath(QStringLiteral("dropped.mov")));
    ASSERT_TRUE(movie.open(QIODevice::WriteOnly));
    movie.close();
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(movie.fileName())});
    // Even with a payload of ours remembered, a drag from elsewhere only brings files.
    const std::unique_ptr<QMimeData> stale(list.view->beginDrag(SlotDragPayload::slot(a)));
    TimelineSlotPocket& pocketB = *list.view->pocket(b);
    EXPECT_TRUE(list.send<QDragEnterEvent>(pocketB, files, 0.5));
    // The order and the background stay as they were, so the remembered slot payload is not acted
    // on when the mime data comes from elsewhere.
    EXPECT_EQ(list.id(0), a);
    EXPECT_FALSE(pocketB.background().isDropTarget);
    EXPECT_TRUE(list.drop(pocketB, files, 0.5));
    // The number of slots tells the two outcomes apart. A merge with the remembered slot would
    // leave one, while adding the file as a new version of the target leaves two.
    EXPECT_EQ(list.model.timelineEditor().timeline().items.size(), 2u);
    EXPECT_EQ(list.model.timelineEditor().timeline().items[1].versions.size(), 2u);
    list.view->endDrag();

    // Plain text from elsewhere is no drop for a pocket.
    QMimeData text;
    // The text is the id of a slot that exists, so it is refused for the kind of data it is, not
    // because the id is unknown.
    text.setText(a.toString(QUuid::WithoutBraces));
    EXPECT_FALSE(list.send<QDragEnterEvent>(pocketB, text, 0.5));
}

TEST(VideoTimelineListViewTest, AVersionLightsTheExtractZoneAndBecomesASlotOfItsOwn) {
    List list(timeline({slot("01:00:00:00", versions(1)), slot("02:00:00:00", versions(2))}));
    // This version is alone in its slot, so extracting it would change nothing, and the zone must
    // stay dark when it is dragged there.
    const QUuid lone = list.model.timelineEditor().timeline().items[0].versions[0].id;
    const QUuid second = list.model.timelineEditor().timeline().items[1].versions[1].id;
    SlotExtractZone& zone = list.view->extractZone();

    const std::unique_ptr<QMimeData> loneData(list.view->beginDrag(SlotDragPayload::version(lone)));
    list.send<QDragEnterEvent>(zone, *loneData, 0.5);
    EXPECT_FALSE(zone.isLit());
    list.view->endDrag();

    const std::unique_ptr<QMimeData> data(list.view->beginDrag(SlotDragPayload::version(second)));
    EXPECT_EQ(list.pocket(1).versionRows()[1]->contentOpacity(), 0.45);
    EXPECT_TRUE(list.send<QDragEnterEvent>(zone, *data, 0.5));
    EXPECT_TRUE(zone.isLit());
    list.leave(zone);
    EXPECT_FALSE(zone.isLit());
    // Leaving has put the light out, so the drag must enter the zone again before the drop, as a
    // real pointer would.
    list.send<QDragEnterEvent>(zone, *data, 0.5);
    EXPECT_TRUE(list.drop(zone, *data, 0.5));
    // The slot taken out goes to the end of the list, at index 2, and its source keeps the other
    // version, so two slots become three.
    ASSERT_EQ(list.model.timelineEditor().timeline().items.size(), 3u);
    EXPECT_EQ(list.model.timelineEditor().timeline().items[2].versions.front().id, second);
    list.view->endDrag();

    // A dragged slot is refused by the zone.
    const std::unique_ptr<QMimeData> slotData(
        list.view->beginDrag(SlotDragPayload::slot(list.id(0))));
    EXPECT_FALSE(list.send<QDragEnterEvent>(zone, *slotData, 0.5));
    list.view->endDrag();
}

TEST(VideoTimelineListViewTest, TheListScrollsWhileADragStaysAtItsEdge) {
    std::vector<PictureSlot> many;
    for (int i = 0; i < 12; ++i) {
        many.push_back(
            slot(QStringLiteral("%1:00:00:00").arg(i + 1, 2, 10, QLatin1Char('0')), versions(1)));
    }
    // Twelve slots of one version need 12 + 12 * 54 + 38 = 698, more than the limit of 620, so the
    // list has something to scroll.
    List list(timeline(many));
    QScrollBar& bar = *list.view->scrollArea().verticalScrollBar();
    ASSERT_GT(bar.maximum(), 0);
    EXPECT_EQ(bar.value(), 0);
    const std::unique_ptr<QMimeData> data(list.view->beginDrag(
        SlotDragPayload::version(list.model.timelineEditor().timeline().items[0].versions[0].id)));
    // The last pocket that shows, near the bottom of the list.
    QWidget* viewport = list.view->scrollArea().viewport();
    TimelineSlotPocket* bottom = nullptr;
    for (TimelineSlotPocket* pocket : list.view->pockets()) {
        const QPoint top = pocket->mapTo(viewport, QPoint(0, 0));
        // Picks the pocket that starts above the lower edge of the viewport and reaches into its
        // last 10 pixels or beyond. If several match, the lowest one stays.
        if (top.y() < viewport->height() && top.y() + pocket->height() > viewport->height() - 10) {
            bottom = pocket;
        }
    }
    ASSERT_NE(bottom, nullptr);
    // Turns a point 4 pixels above the lower edge of the viewport into the pocket's own
    // coordinates. The helper expects a fraction of the height, so the result is divided by the
    // height again when it is sent.
    const int y = viewport->height() - 4 - bottom->mapTo(viewport, QPoint(0, 0)).y();
    list.send<QDragEnterEvent>(*bottom, *data, double(y) / bottom->height());
    list.send<QDragMoveEvent>(*bottom, *data, double(y) / bottom->height());
    EXPECT_GT(bar.value(), 0);
    const int scrolled = bar.value();
    // No further event is sent during this wait, so any movement comes from scrolling that keeps
    // going by itself while the pointer rests at the edge.
    QTest::qWait(200);
    EXPECT_GT(bar.value(), scrolled);
    list.view->endDrag();
    // The value is read after endDrag, and a second wait shows that the scrolling has stopped with
    // the drag and does not run on.
    const int stopped = bar.value();
    QTest::qWait(120);
    EXPECT_EQ(bar.value(), stopped);
}

TEST(VideoTimelineListViewTest, PocketsFarBelowTheVisiblePartAreBuiltWhenScrolledTo) {
    std::vector<PictureSlot> many;
    for (int i = 0; i < 60; ++i) {
        // Slots alternate between one and two versions. The last has index 59, and 59 % 2 + 1
        // gives it two, so its placeholder must allow for version rows.
        many.push_back(slot(QStringLiteral("%1:00:00:00").arg(i + 1, 2, 10, QLatin1Char('0')),
                            versions(i % 2 + 1)));
    }
    List list(timeline(many));
    EXPECT_TRUE(list.pocket(0).isBuilt());
    TimelineSlotPocket& last = list.pocket(59);
    EXPECT_FALSE(last.isBuilt());
    // Until then it holds the place its rows will take.
    EXPECT_EQ(last.height(), 54 + 2 * 23 + 32);
    QScrollBar& bar = *list.view->scrollArea().verticalScrollBar();
    // Setting the value alone is not enough for the checks below: the events must run before the
    // pocket is built.
    bar.setValue(bar.maximum());
    list.settle();
    EXPECT_TRUE(last.isBuilt());
    EXPECT_EQ(last.titleText(), QStringLiteral("v0.mov"));
    EXPECT_EQ(last.versionRows().size(), 2u);
}

TEST(VideoTimelineListViewTest, TheRowsCommandsReachTheModel) {
    List list(timeline({slot("01:00:00:00", {inspected("a", FrameRate::fps25(), 10)}),
                        slot("02:00:00:00", {inspected("b", FrameRate::fps25(), 10)})}));
    const QUuid a = list.id(0);
    EXPECT_FALSE(list.pocket(0).isSelected());
    list.model.timelineEditor().selectSlot(a);
    EXPECT_TRUE(list.view->pocket(a)->isSelected());
    EXPECT_FALSE(list.pocket(1).isSelected());

    const QList<QAction*> menu = list.view->pocket(a)->slotMenu().actions();
    ASSERT_EQ(menu.size(), 5); // rename, add version, duplicate, divider, remove
    menu[2]->trigger();
    EXPECT_EQ(list.model.timelineEditor().timeline().items.size(), 3u);
    // The pocket and its menu are looked up again after the duplication instead of reusing the
    // list of actions from before. The divider counts as an action too, which puts the last
    // command at index 4.
    list.view->pocket(a)->slotMenu().actions()[4]->trigger();
    EXPECT_EQ(list.model.timelineEditor().timeline().index(a), std::nullopt);
    EXPECT_EQ(list.view->pocket(a), nullptr);

    // Index 0 is a different slot now that the first one is gone. Adding a version allows one file
    // only, while the button for new videos allows several, and the panels are recorded in the
    // order they were opened.
    list.pocket(0).slotMenu().actions()[1]->trigger();
    list.view->addVideoButton().click();
    ASSERT_EQ(list.h.panels.videoOpenPanels.size(), 2u);
    EXPECT_FALSE(list.h.panels.videoOpenPanels[0].allowsMultipleSelection);
    EXPECT_TRUE(list.h.panels.videoOpenPanels[1].allowsMultipleSelection);
}

// The zone's full-width plus needs a font that has it (the desktop's fallback fonts): without
// one the sign draws as an empty box. Every character of the label, in both languages, is drawn
// with a glyph of some installed font.
TEST(VideoTimelineListViewTest, TheExtractZonesLabelHasAGlyphForEveryCharacter) {
    for (const AppLanguage language : {AppLanguage::english, AppLanguage::russian}) {
        List list(timeline({slot("01:00:00:00", versions(2))}), language);
        const QLabel* label = list.view->extractZone().findChild<QLabel*>();
        ASSERT_NE(label, nullptr);
        QTextLayout layout(label->text(), label->font());
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        int glyphs = 0;
        // The layout uses fallback fonts just as drawing does, and each run holds glyphs from one
        // actual font. That is why the failure message names the font of the run and not the font
        // of the label.
        for (const QGlyphRun& run : layout.glyphRuns()) {
            for (const quint32 glyph : run.glyphIndexes()) {
                // Glyph index 0 is the one a font uses for a character it does not have, so any
                // zero here means a box on screen.
                EXPECT_NE(glyph, 0u) << label->text().toStdString() << " in "
                                     << run.rawFont().familyName().toStdString();
                ++glyphs;
            }
        }
        // Without this the test would pass if the layout produced no glyphs, since the loop would
        // have nothing to check.
        EXPECT_GT(glyphs, 20) << label->text().toStdString();
        EXPECT_TRUE(label->text().startsWith(QChar(0xFF0B)));
    }
}
