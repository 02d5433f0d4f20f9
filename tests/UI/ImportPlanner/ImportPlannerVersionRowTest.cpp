/*
 * Checks what a file's row shows and what its button does to the plan. Both tests reach the rows
 * through a table and its pocket, so plan, table and row are tested together. The first reads all
 * rows as plain values before and after a press of the button; the second fills the drag state and
 * the selection before the table is built and then looks at one row for each kind of file.
 */
#include "UI/ImportPlanner/ImportPlannerVersionRow.h"

#include "Import/ImportPlanWording.h"
#include "ImportPlannerTestPlans.h"
#include "UI/ImportPlanner/ImportPlannerPocket.h"
#include "UI/ImportPlanner/ImportPlannerTable.h"
#include "UI/Kit/MiddleElidedLabel.h"

#include <QLabel>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace ImportPlannerTestPlans;

namespace {

struct Row {
    QString symbol;
    QString letter;
    bool buttonEnabled;
};

// The rows are asked for anew on each call and their values copied out, so a call after a click
// describes the pocket as it is then.
std::vector<Row> rowsOf(ImportPlannerPocket& pocket) {
    std::vector<Row> rows;
    for (ImportPlannerVersionRow* row : pocket.versionRows()) {
        rows.push_back({row->statusSymbol(), row->letter(), row->activationButton().isEnabled()});
    }
    return rows;
}

// The comparison of two vectors of Row uses this operator and finds it because it stands in the
// same namespace as Row.
bool operator==(const Row& a, const Row& b) {
    return a.symbol == b.symbol && a.letter == b.letter && a.buttonEnabled == b.buttonEnabled;
}

} // namespace

// Activating b.mov swaps the two roles: b.mov becomes active, the formerly active c.mov becomes
// the compare file, and a.mov stays without a role. The letters do not swap with the roles: b.mov,
// higher in the list, is A before and after, and c.mov is B. The active row's button is disabled,
// as there is nothing left to activate.
TEST(ImportPlannerVersionRowTest, TheButtonMakesAFileActiveAndTheOldOneTheCompareFile) {
    // The last file of a new slot is active and the one before it compared.
    Shaped s({newSlot({row("a.mov"), row("b.mov"), row("c.mov")})});
    ImportPlannerTable::State state;
    ImportPlannerTable table(*s, AppLanguage::english, state);
    ImportPlannerPocket& pocket = *table.pocket(s.slotOf("a.mov"));
    const QUuid b = s.fileID("b.mov");
    const QUuid c = s.fileID("c.mov");
    // The rest of the test builds on these starting roles, so it ends here if they are different.
    ASSERT_EQ(s->newSlots().front().activeVersionID, c);
    ASSERT_EQ(s->newSlots().front().compareVersionID, b);
    EXPECT_EQ(rowsOf(pocket), (std::vector<Row>{{"circle.dotted", " ", true},
                                                {"circle", "A", true},
                                                {"largecircle.fill.circle", "B", false}}));
    EXPECT_EQ(pocket.versionRows().at(2)->nameLabel().font().weight(), QFont::Medium);

    pocket.versionRows().at(1)->activationButton().click();
    EXPECT_EQ(s->newSlots().front().activeVersionID, b);
    EXPECT_EQ(s->newSlots().front().compareVersionID, c);
    EXPECT_EQ(rowsOf(pocket), (std::vector<Row>{{"circle.dotted", " ", true},
                                                {"largecircle.fill.circle", "A", false},
                                                {"circle", "B", true}}));
}

TEST(ImportPlannerVersionRowTest, MarksDeltasAndLengthsFollowTheFile) {
    // The last file is the active one, so a.mov with its 100 seconds is what the others are
    // measured against. The rows before it are a file that is no video, one still being inspected
    // and one of known length.
    Shaped s({newSlot({row("t.txt", ImportPlanRow::Inspection::notAVideo()), row("p.mov"),
                       row("short.mov", ready(97.4)), row("a.mov", ready(100))})});
    ImportPlannerTable::State state;
    // Drag and selection are in the state before the table is built, so no rebuild() is needed.
    state.dragState.drag = SlotDragPayload::version(s.fileID("p.mov"));
    state.selection = {s.fileID("p.mov")};
    ImportPlannerTable table(*s, AppLanguage::english, state);
    const QList<ImportPlannerVersionRow*> rows = table.pocket(s.slotOf("a.mov"))->versionRows();
    ASSERT_EQ(rows.size(), 4);

    const ImportPlannerVersionRow& text = *rows[0];
    EXPECT_EQ(text.shownMarks(),
              (std::vector<ImportPlannerMark>{
                  {ImportPlanWording::block(ImportPlanRow::Block::notAVideo, AppLanguage::english),
                   ImportPlannerMark::Tone::red}}));
    const ImportPlannerVersionRow& pending = *rows[1];
    EXPECT_EQ(pending.shownMarks(),
              (std::vector<ImportPlannerMark>{{"inspecting", ImportPlannerMark::Tone::secondary}}));
    EXPECT_EQ(pending.durationLabel().text(), "—");
    EXPECT_DOUBLE_EQ(pending.contentOpacity(), 0.45) << "dragged";
    EXPECT_TRUE(pending.inputs().isSelected);
    // 97.4 s less 100 s is −2.6 s, shown as three whole seconds and not cut to two. The sign is
    // the true minus character U+2212, not a hyphen.
    EXPECT_EQ(rows[2]->deltaLabel().text(), "\u22120:00:03");
    EXPECT_EQ(rows[3]->deltaLabel().text(), "") << "the active file";
    // 100 seconds are one minute and forty seconds.
    EXPECT_EQ(rows[3]->durationLabel().text(), "0:01:40");
    EXPECT_EQ(rows[3]->toolTip(), folder + "a.mov");
}
