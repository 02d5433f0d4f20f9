/*
 * Checks the planner's table from its plain rules up to real mouse and drop events. The static
 * functions for selection, drop prompt, extraction and overlap run through lists of cases that
 * carry their own input and expected result. The other tests build a table over a Shaped plan and
 * a State owned by the test: clicks and drops change the plan or that state, and a test that
 * writes the drag state by hand calls rebuild() before it reads the pockets.
 */
#include "UI/ImportPlanner/ImportPlannerTable.h"

#include "ImportPlannerTestPlans.h"
#include "Timeline/TimelineResolver.h"
#include "UI/ImportPlanner/ImportPlannerPocket.h"
#include "UI/ImportPlanner/ImportPlannerSlotHead.h"
#include "UI/ImportPlanner/ImportPlannerVersionRow.h"
#include "UI/SlotParts/SlotExtractZone.h"
#include "UI/SlotParts/SlotPocket.h"

#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace ImportPlannerTestPlans;

namespace {

// QTest aims at the widget's centre by default, but a check box reacts only inside its style's
// click rectangle, which need not reach the middle of a wide box. Six pixels from the left edge
// lands on the indicator.
void clickBox(QCheckBox& box) {
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(6, box.height() / 2));
}

} // namespace

// Without Ctrl a click leaves just the clicked id, except that a click on the only selected id
// empties the selection: {a, b} clicked on a gives {a}, and {a} clicked on a gives {}. With Ctrl
// the clicked id is added or removed and the others stay.
TEST(ImportPlannerTableTest, AClickOnTheLoneSelectionClearsItAndCtrlClickToggles) {
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    struct Case {
        std::set<QUuid> before;
        QUuid id;
        bool extending;
        std::set<QUuid> after;
    };
    const std::vector<Case> cases{
        {{}, a, false, {a}},  {{a}, a, false, {}},    {{a, b}, a, false, {a}},
        {{b}, a, false, {a}}, {{a}, b, true, {a, b}}, {{a, b}, a, true, {b}},
        {{}, a, true, {a}},
    };
    for (const Case& c : cases) {
        std::set<QUuid> selection = c.before;
        // select() edits the set in place, so each case works on a copy and keeps its own before
        // set for the failure message.
        ImportPlannerTable::select(selection, c.id, c.extending);
        EXPECT_EQ(selection, c.after) << c.before.size() << " " << c.extending;
    }
}

// A prompt appears only where a drop would change something: a new slot over another new one, or a
// file over a slot that does not hold it yet. The answer depends on three things together, namely
// what is dragged, which slot is hovered and which pocket is asked.
TEST(ImportPlannerTableTest, TheDropPromptNamesWhatADropWouldDoToTheHoveredSlot) {
    Shaped s({newSlot({row("a.mov")}), newSlot({row("b.mov"), row("c.mov")}),
              newSlot({row("d.mov"), row("e.mov"), row("f.mov")})},
             oneSlotTimeline());
    const QUuid existing = s->timelineSlots().front().id;
    // The names two and three stand for the number of files in each slot.
    const QUuid two = s.slotOf("b.mov");
    const QUuid three = s.slotOf("d.mov");
    // The hovered id goes into the drag state, while the prompted id picks the pocket that is
    // asked. They differ in a single case, which shows that a pocket stays silent when another one
    // is the target.
    struct Case {
        const char* what;
        std::optional<SlotDragPayload> drag;
        QUuid hovered;
        QUuid prompted;
        std::optional<QString> prompt;
    };
    // The file case counts the result of the drop: b.mov and c.mov are already in the slot and
    // f.mov joins them, hence the 3 handed to dropVersionPrompt.
    const std::vector<Case> cases{
        {"a new slot over another", SlotDragPayload::slot(s.slotOf("a.mov")), two, two,
         QStringLiteral("↳  merge the two slots")},
        {"an existing slot over a new one", SlotDragPayload::slot(existing), two, two,
         std::nullopt},
        {"a slot over itself", SlotDragPayload::slot(two), two, two, std::nullopt},
        {"the third file over a two-file slot", SlotDragPayload::version(s.fileID("f.mov")), two,
         two, SlotPocket::dropVersionPrompt(3, AppLanguage::english)},
        {"a file over its own slot", SlotDragPayload::version(s.fileID("f.mov")), three, three,
         std::nullopt},
        {"a slot over another pocket than this", SlotDragPayload::slot(s.slotOf("a.mov")), three,
         two, std::nullopt},
        {"nothing dragged", std::nullopt, two, two, std::nullopt},
    };
    for (const Case& c : cases) {
        SlotListDragState state;
        state.drag = c.drag;
        state.dropTargetID = c.hovered;
        EXPECT_EQ(
            ImportPlannerPocket::dropPrompt(*s->slot(c.prompted), state, *s, AppLanguage::english),
            c.prompt)
            << c.what;
    }
    // The same merge as in the first case, asked for in Russian: the wording follows the language
    // passed in.
    SlotListDragState merging{SlotDragPayload::slot(s.slotOf("a.mov")), two, false};
    EXPECT_EQ(ImportPlannerPocket::dropPrompt(*s->slot(two), merging, *s, AppLanguage::russian),
              QStringLiteral("↳  объединить слоты"));
}

// Three conditions have to hold: the payload is a file, the plan knows that file, and its slot has
// at least one more. So b.mov passes because c.mov stays behind, while a.mov is alone in its slot.
// The random id belongs to no file and has to yield false instead of upsetting the lookup.
TEST(ImportPlannerTableTest, OnlyAFileOfASlotOfSeveralFilesCanBeExtracted) {
    Shaped s({newSlot({row("a.mov")}), newSlot({row("b.mov"), row("c.mov")})});
    struct Case {
        std::optional<SlotDragPayload> drag;
        bool extractable;
    };
    const std::vector<Case> cases{
        {SlotDragPayload::version(s.fileID("a.mov")), false},
        {SlotDragPayload::version(s.fileID("b.mov")), true},
        {SlotDragPayload::slot(s.slotOf("b.mov")), false},
        {SlotDragPayload::version(QUuid::createUuid()), false},
        {std::nullopt, false},
    };
    for (const Case& c : cases) {
        SlotListDragState state;
        state.drag = c.drag;
        EXPECT_EQ(ImportPlannerTable::canExtractDraggedVersion(state, *s), c.extractable);
    }
}

// Overlap is judged among the slots that take part in the import, not by start times alone. The
// slot of a.mov runs from 05:00 to 05:10, and so does the timeline's slot once it receives c.mov,
// so both overlap. The slot of b.mov has the same start and length but is unticked.
TEST(ImportPlannerTableTest, OnlySlotsTheImportTakesOverlapInThePreview) {
    const QString five = QStringLiteral("05:00:00:00");
    Shaped s({newSlot({row("a.mov", ready(600))}, true, five),
              newSlot({row("b.mov", ready(600))}, false, five),
              newSlot({row("c.mov", ready(600))}, true, QStringLiteral("09:00:00:00"))},
             oneSlotTimeline());
    // The timeline's slot at five hours receives a file of ten minutes.
    const QUuid existing = s->timelineSlots().front().id;
    s->moveVersion(s.fileID("c.mov"), existing);
    // The preview is resolved after the move. One taken earlier would not have c.mov in the
    // timeline's slot, and the last expectation of this plan depends on that.
    const ResolvedTimeline preview = TimelineResolver::resolve(s->previewTimeline());
    EXPECT_TRUE(ImportPlannerTable::isOverlapping(*s->slot(s.slotOf("a.mov")), preview));
    EXPECT_FALSE(ImportPlannerTable::isOverlapping(*s->slot(s.slotOf("b.mov")), preview))
        << "an unticked slot takes no part, though it lies inside another";
    EXPECT_TRUE(ImportPlannerTable::isOverlapping(*s->slot(existing), preview));

    // The start times coincide again at five hours, but this time no file is moved onto the
    // timeline's slot, and that alone turns the answer to false.
    Shaped empty({newSlot({row("a.mov", ready(600))}, true, five)}, oneSlotTimeline());
    const ResolvedTimeline alone = TimelineResolver::resolve(empty->previewTimeline());
    EXPECT_FALSE(ImportPlannerTable::isOverlapping(empty->timelineSlots().front(), alone))
        << "an existing slot that receives nothing takes no part";
}

// With two of three new slots ticked the header box counts as on, so a single click turns
// everything off instead of ticking the remaining slot first.
TEST(ImportPlannerTableTest, ThePartlyTickedHeaderBoxIsOnAndOneClickUnticksEveryNewSlot) {
    Shaped s({newSlot({row("a.mov")}), newSlot({row("b.mov")}), newSlot({row("c.mov")}, false)});
    ImportPlannerTable::State state;
    ImportPlannerTable table(*s, AppLanguage::english, state);
    // The table gets a real size and is shown so that the layout gives the box a rectangle the
    // simulated click can hit.
    table.resize(800, 500);
    table.show();
    EXPECT_TRUE(table.headerCheckBox().isChecked());
    clickBox(table.headerCheckBox());
    // The test does not call rebuild() here: the click has to reach the plan and then come back to
    // the header and the pockets by itself.
    EXPECT_TRUE(std::ranges::none_of(s->newSlots(), &ImportPlanSlot::isChecked));
    EXPECT_FALSE(table.headerCheckBox().isChecked());
    for (ImportPlannerPocket* pocket : table.pockets()) {
        EXPECT_FALSE(pocket->head().checkBox()->isChecked());
        EXPECT_DOUBLE_EQ(pocket->head().contentOpacity(), 0.55);
    }

    // Without new slots the box finds nothing to tick and stays off.
    Shaped none({}, oneSlotTimeline());
    ImportPlannerTable onlyExisting(*none, AppLanguage::english, state);
    onlyExisting.resize(800, 500);
    onlyExisting.show();
    EXPECT_FALSE(onlyExisting.headerCheckBox().isChecked());
    clickBox(onlyExisting.headerCheckBox());
    EXPECT_FALSE(onlyExisting.headerCheckBox().isChecked());
}

// Pockets come in a fixed order, new slots before the timeline's, and the timeline section exists
// only if the plan has such slots. A single file is treated differently on the two sides: a new
// slot lists no row for it and hides the disclosure button, while an existing slot shows the row.
TEST(ImportPlannerTableTest, PocketsListNewSlotsTheZoneThenTheTimelinesSlots) {
    Shaped bare({newSlot({row("a.mov")})});
    ImportPlannerTable::State state;
    ImportPlannerTable table(*bare, AppLanguage::english, state);
    EXPECT_EQ(table.pockets().size(), 1);
    EXPECT_FALSE(table.showsTimelineSection());
    EXPECT_TRUE(table.pocket(bare.slotOf("a.mov"))->versionRows().isEmpty())
        << "a one-file new slot lists no rows";
    EXPECT_TRUE(table.pocket(bare.slotOf("a.mov"))->head().disclosureButton().isHidden());

    Shaped s({newSlot({row("b.mov"), row("c.mov")})}, oneSlotTimeline());
    const QUuid existing = s->timelineSlots().front().id;
    // The move leaves b.mov alone in its new slot and gives the timeline's slot its incoming file.
    // That slot already held x.mov, yet the two together must not make two rows.
    s->moveVersion(s.fileID("c.mov"), existing);
    ImportPlannerTable both(*s, AppLanguage::english, state);
    // Stops the test here if the count is wrong, since back() on an empty list is undefined.
    ASSERT_EQ(both.pockets().size(), 2);
    EXPECT_TRUE(both.showsTimelineSection());
    EXPECT_EQ(both.pockets().back()->slotID(), existing);
    EXPECT_EQ(both.pockets().back()->versionRows().size(), 1)
        << "a one-file existing slot shows its row";
}

TEST(ImportPlannerTableTest, ACollapsedPocketKeepsItsHeadAndItsPromptAndHidesItsRows) {
    Shaped s({newSlot({row("a.mov")}), newSlot({row("b.mov"), row("c.mov")})});
    const QUuid two = s.slotOf("b.mov");
    ImportPlannerTable::State state;
    ImportPlannerTable table(*s, AppLanguage::english, state);
    // This reference is read again after the click and after rebuild(), so the table has to keep
    // the same pocket widget for a slot as long as the slot exists.
    ImportPlannerPocket& pocket = *table.pocket(two);
    EXPECT_EQ(pocket.versionRows().size(), 2);
    EXPECT_EQ(pocket.head().disclosureSymbol(), "chevron.down");

    pocket.head().disclosureButton().click();
    // The collapsed ids live in the State and not in the pocket, which lets the rebuild further
    // down keep the pocket closed.
    EXPECT_TRUE(state.collapsedSlotIDs.contains(two));
    EXPECT_TRUE(pocket.versionRows().isEmpty());
    EXPECT_EQ(pocket.head().disclosureSymbol(), "chevron.right");

    // No drag events are sent here. The state is filled in by hand, and the pockets learn of it
    // through rebuild().
    state.dragState.drag = SlotDragPayload::slot(s.slotOf("a.mov"));
    state.dragState.dropTargetID = two;
    table.rebuild();
    // The table is never shown, so isVisible() would be false for everything inside it; isHidden()
    // tells whether the label itself was hidden.
    EXPECT_FALSE(pocket.promptLabel().isHidden());
    EXPECT_EQ(pocket.promptLabel().text(), "↳  merge the two slots");
    EXPECT_TRUE(pocket.isDropTarget());
    EXPECT_TRUE(table.pocket(s.slotOf("a.mov"))->isGhost());
}

// The zone is the drop target throughout and only the dragged file changes. Hovering is therefore
// not enough: a.mov, alone in its slot, leaves the zone dark, and b.mov, which has a neighbour,
// lights it.
TEST(ImportPlannerTableTest, TheZoneLightsOnlyForAFileThatMayLeaveItsSlot) {
    Shaped s({newSlot({row("a.mov")}), newSlot({row("b.mov"), row("c.mov")})});
    ImportPlannerTable::State state;
    ImportPlannerTable table(*s, AppLanguage::english, state);
    state.dragState.dropTargetID = ImportPlannerTable::extractZone();
    state.dragState.drag = SlotDragPayload::version(s.fileID("a.mov"));
    table.rebuild();
    EXPECT_FALSE(table.extractZoneView().isLit());
    state.dragState.drag = SlotDragPayload::version(s.fileID("b.mov"));
    table.rebuild();
    EXPECT_TRUE(table.extractZoneView().isLit());
}

// The second table shares the plan, the state and the payload with the first, so its data can be
// told apart only by the table that made it. Plain text that happens to spell a slot's id is
// refused as well.
TEST(ImportPlannerTableTest, OnlyDragsBegunInTheSameTableArePlannedMoves) {
    Shaped s({newSlot({row("a.mov")}), newSlot({row("b.mov")})});
    const QUuid a = s.slotOf("a.mov");
    const QUuid b = s.slotOf("b.mov");
    ImportPlannerTable::State state;
    ImportPlannerTable table(*s, AppLanguage::english, state);
    table.resize(800, 400);
    table.show();
    ImportPlannerTable other(*s, AppLanguage::english, state);
    const SlotDragPayload drag = SlotDragPayload::slot(a);
    std::unique_ptr<QMimeData> own(table.dragData(drag));
    std::unique_ptr<QMimeData> fromOther(other.dragData(drag));
    QMimeData text;
    text.setText(a.toString(QUuid::WithoutBraces));
    EXPECT_TRUE(table.isOwnDrag(*own));
    EXPECT_FALSE(table.isOwnDrag(*fromOther));
    EXPECT_FALSE(table.isOwnDrag(text));

    // A stale drag state left behind must not turn text from elsewhere into a merge.
    ImportPlannerPocket& target = *table.pocket(b);
    const QPoint inside(40, 10);
    // Qt delivers a drop to the widget that took the drag enter before it, so both events are sent
    // in that order. The result says whether the drop was accepted.
    const auto dropOn = [&](const QMimeData& data) {
        QDragEnterEvent enter(inside, Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(&target, &enter);
        QDropEvent drop(inside, Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(&target, &drop);
        return drop.isAccepted();
    };
    // The state is set once for both drops, so they differ only in the data they carry. The text
    // leaves both slots in place, the table's own data merges them into one.
    state.dragState.drag = drag;
    EXPECT_FALSE(dropOn(text));
    EXPECT_EQ(s->newSlots().size(), 2U);
    EXPECT_TRUE(dropOn(*own));
    EXPECT_EQ(s->newSlots().size(), 1U) << "the two slots merged";
    // An accepted drop also has to reset the drag state, or the pockets would go on showing a drag
    // that is over.
    EXPECT_EQ(state.dragState, SlotListDragState{});
}

// Slot ids and file ids share one set, which is why Ctrl can hold a slot and a file of another
// slot selected together. The plain clicks then follow select(): the first keeps only the slot,
// the second clears it.
TEST(ImportPlannerTableTest, ClicksSelectSlotsAndFilesAndCtrlKeepsBoth) {
    Shaped s({newSlot({row("a.mov")}), newSlot({row("b.mov"), row("c.mov")})});
    ImportPlannerTable::State state;
    ImportPlannerTable table(*s, AppLanguage::english, state);
    table.resize(800, 500);
    table.show();
    ImportPlannerSlotHead& head = table.pocket(s.slotOf("a.mov"))->head();
    QTest::mouseClick(&head, Qt::LeftButton, Qt::ControlModifier, QPoint(200, 10));
    ImportPlannerVersionRow* row = table.pocket(s.slotOf("b.mov"))->versionRows().at(1);
    QTest::mouseClick(row, Qt::LeftButton, Qt::ControlModifier, QPoint(200, 8));
    EXPECT_EQ(state.selection, (std::set<QUuid>{s.slotOf("a.mov"), s.fileID("c.mov")}));
    // The head is looked up again because the clicks before may have led the table to refresh its
    // pockets.
    ImportPlannerSlotHead& same = table.pocket(s.slotOf("a.mov"))->head();
    QTest::mouseClick(&same, Qt::LeftButton, {}, QPoint(200, 10));
    EXPECT_EQ(state.selection, std::set<QUuid>{s.slotOf("a.mov")});
    QTest::mouseClick(&same, Qt::LeftButton, {}, QPoint(200, 10));
    EXPECT_TRUE(state.selection.empty());
}
