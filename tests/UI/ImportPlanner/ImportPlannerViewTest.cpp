/*
 * Drives the whole planner view over a plan, with settings of its own in a temporary folder.
 * Clicks, typed text and pastes have to reach the plan, and in the other direction a timecode
 * received by the plan or a newly stored language has to reach the widgets without a call from the
 * test. The expectations therefore read sometimes the plan, sometimes the widgets and often both
 * after one action.
 */
#include "UI/ImportPlanner/ImportPlannerView.h"

#include "Import/ImportPlanWording.h"
#include "ImportPlannerTestPlans.h"
#include "Platform/PublishedAppLanguage.h"
#include "Platform/UserDefaults.h"
#include "UI/ImportPlanner/ImportPlannerStrip.h"
#include "UI/Kit/MiddleElidedLabel.h"
#include "UI/Kit/TimecodeField.h"
#include "UI/Navigator/PictureNavigatorStrip.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace ImportPlannerTestPlans;

namespace {

// The order of the members matters: the settings file lies in the folder and the language reads
// from the settings, so they are built in that order and destroyed in reverse. English is stored
// explicitly because the tests compare English texts, which must not hang on a default.
struct Defaults {
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath("defaults.plist")};
    PublishedAppLanguage language{defaults};
    Defaults() { (void)defaults.set(QStringLiteral("AppLanguage"), QStringLiteral("en")); }
};

// The settings stand before the view because the view is handed their language and must be
// destroyed before them.
struct ViewOf {
    Defaults d;
    int confirms = 0;
    int cancels = 0;
    ImportPlannerView view;
    explicit ViewOf(ImportPlanModel& model)
        : view(
              model, d.language, [this] { ++confirms; }, [this] { ++cancels; }) {}
};

} // namespace

// One reason decides three things at once: without it the button is enabled and the status line
// hidden, with it the button is disabled and the line gives that reason. In the second case two of
// three slots lack a start, hence the 2. In the last case the file's length is still unknown, but
// under the manual scheme a given start is enough.
TEST(ImportPlannerViewTest, TheConfirmationIsDisabledForTheFirstReasonThatHolds) {
    const QString one = QStringLiteral("01:00:00:00");
    struct Case {
        const char* what;
        std::vector<ImportPlanSlot> shape;
        ImportSchemeKind scheme;
        std::optional<QString> reason;
    };
    const std::vector<Case> cases{
        {"nothing ticked",
         {newSlot({row("a.mov")}, false)},
         ImportSchemeKind::manual,
         QStringLiteral("No slots are checked.")},
        {"two without a start",
         {newSlot({row("a.mov")}), newSlot({row("b.mov")}), newSlot({row("c.mov")}, true, one)},
         ImportSchemeKind::manual,
         ImportPlanWording::missingStartTimecode(2, AppLanguage::english)},
        // The second slot waits for the first one's length.
        {"back to back waits for lengths",
         {newSlot({row("a.mov")}), newSlot({row("b.mov")})},
         ImportSchemeKind::backToBack,
         QStringLiteral("Waiting for the lengths back-to-back placement needs.")},
        {"ready", {newSlot({row("a.mov")}, true, one)}, ImportSchemeKind::manual, std::nullopt},
    };
    for (const Case& c : cases) {
        Shaped s(c.shape, {}, {.scheme = c.scheme});
        EXPECT_EQ(ImportPlannerView::disabledReason(*s, AppLanguage::english), c.reason) << c.what;
        ViewOf v(*s);
        EXPECT_EQ(v.view.confirmButton().isEnabled(), !c.reason.has_value()) << c.what;
        EXPECT_EQ(v.view.statusLabel().isHidden(), !c.reason.has_value()) << c.what;
        // The ready case has no reason to compare with, and reading an empty optional would be
        // undefined.
        if (c.reason) {
            EXPECT_EQ(v.view.statusLabel().text(), *c.reason) << c.what;
            EXPECT_EQ(v.view.statusIcon().property("symbol").toString(), "clock");
        }
    }
}

// Splitting needs at least one selected file that shares its slot. The slot's own id does not
// count, and a lone file such as a.mov may be selected alongside without preventing it.
TEST(ImportPlannerViewTest, SplitAsksForAFileOfASlotOfSeveralAndMergeForTwoIds) {
    Shaped s({newSlot({row("a.mov")}), newSlot({row("b.mov"), row("c.mov")})});
    struct Case {
        std::set<QUuid> selection;
        bool canSplit;
    };
    const std::vector<Case> cases{
        {{s.fileID("a.mov")}, false},
        {{s.slotOf("b.mov")}, false},
        {{s.fileID("a.mov"), s.fileID("c.mov")}, true},
        {{}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ImportPlannerView::canSplit(*s, c.selection), c.canSplit);
    }
    ViewOf v(*s);
    v.view.tableState().selection = {s.fileID("c.mov")};
    // The selection was written straight into the table's state, past the click handling, so the
    // buttons have to be told to look again.
    v.view.refresh();
    EXPECT_FALSE(v.view.mergeButton().isEnabled()) << "a single selected row";
    EXPECT_TRUE(v.view.splitButton().isEnabled());
    v.view.splitButton().click();
    // c.mov leaves b.mov and gets a slot of its own, which turns two slots into three. The
    // selection is emptied along with it.
    EXPECT_EQ(s->newSlots().size(), 3U);
    EXPECT_TRUE(v.view.tableState().selection.empty());
}

// Until a timecode arrives the scheme cannot be chosen, and both the info icon and the menu entry
// say why.
TEST(ImportPlannerViewTest, TheCurrentTimecodeSchemeWaitsForATimecodeFromTheDaw) {
    Shaped s({newSlot({row("a.mov")})}, {}, {.scheme = ImportSchemeKind::hourGrid});
    ViewOf v(*s);
    EXPECT_FALSE(v.view.timecodeInfo().isHidden());
    EXPECT_EQ(v.view.timecodeInfo().property("symbol").toString(), "info.circle");
    EXPECT_EQ(v.view.timecodeInfo().toolTip(), "No timecode has arrived from the DAW yet.");
    EXPECT_EQ(v.view.schemeMenu().itemData(1, Qt::ToolTipRole).toString(),
              "No timecode has arrived from the DAW yet.");
    // Emitting the signal stands in for the user picking entry 1. The plan has to keep the hour
    // grid, and the menu has to stand on entry 0 again.
    v.view.schemeMenu().activated(1);
    EXPECT_EQ(s->schemeKind(), ImportSchemeKind::hourGrid);
    EXPECT_EQ(v.view.schemeMenu().currentIndex(), 0);

    s->receiveIncomingTimecode(tc("02:00:00:00"));
    v.view.chooseScheme(ImportSchemeKind::fromCurrentTC);
    EXPECT_EQ(s->schemeKind(), ImportSchemeKind::fromCurrentTC);
    EXPECT_TRUE(v.view.timecodeInfo().isHidden());
    // Under this scheme the start field remains in view but is locked, while the step can still be
    // edited.
    EXPECT_FALSE(v.view.startField().isHidden());
    EXPECT_FALSE(v.view.startField().isEnabled());
    EXPECT_TRUE(v.view.stepField().isEnabled());
}

// None of these schemes uses the DAW's timecode, yet the view has to notice its arrival, because
// the hint concerns the menu entry and not the scheme in use. The arrival must not change the
// scheme by itself.
TEST(ImportPlannerViewTest, TheFirstTimecodeFromTheDawIsNoticedUnderEveryScheme) {
    for (const ImportSchemeKind kind :
         {ImportSchemeKind::hourGrid, ImportSchemeKind::backToBack, ImportSchemeKind::manual}) {
        SCOPED_TRACE(ImportSchemeKinds::texts.text(kind).toStdString());
        Shaped s({newSlot({row("a.mov")})}, {}, {.scheme = kind});
        // The view exists before the timecode arrives, so it has to follow the plan's change and
        // cannot just read the value when it is built.
        ViewOf v(*s);
        ASSERT_FALSE(v.view.timecodeInfo().isHidden());
        s->receiveIncomingTimecode(tc("02:00:00:00"));
        EXPECT_TRUE(v.view.timecodeInfo().isHidden());
        EXPECT_EQ(v.view.schemeMenu().itemData(1, Qt::ToolTipRole).toString(), QString());
        EXPECT_EQ(s->schemeKind(), kind);
        // And it comes back when the DAW's timecode is gone.
        s->receiveIncomingTimecode(std::nullopt);
        EXPECT_FALSE(v.view.timecodeInfo().isHidden());
    }
}

// The refused character leaves the plan's text as it was, 03 before the x and 03 after it. The
// field must be put back even though nothing changed in the plan.
TEST(ImportPlannerViewTest, ACharacterTheMaskDropsIsNotLeftInTheGridFields) {
    Shaped s({newSlot({row("a.mov")})}, {}, {.scheme = ImportSchemeKind::hourGrid});
    ViewOf v(*s);
    v.view.show();
    v.view.startField().clear();
    QTest::keyClicks(&v.view.startField(), "03x");
    EXPECT_EQ(s->gridStartText(), "03");
    EXPECT_EQ(v.view.startField().text(), "03");
    v.view.stepField().clear();
    QTest::keyClicks(&v.view.stepField(), "01:y");
    EXPECT_EQ(v.view.stepField().text(), s->gridStepText());
    EXPECT_FALSE(v.view.stepField().text().contains(QLatin1Char('y')));
}

// A readable line is applied while the others are collected, joined with a comma, in the warning.
// Pasted starts make the plan manual, and the two grid fields disappear with the hour grid.
TEST(ImportPlannerViewTest, APasteShowsItsUnreadLinesAndTurnsThePlanToManual) {
    Shaped s({newSlot({row("a.mov")}), newSlot({row("b.mov")}), newSlot({row("c.mov")})}, {},
             {.scheme = ImportSchemeKind::hourGrid});
    ViewOf v(*s);
    v.view.show();
    EXPECT_FALSE(v.view.startField().isHidden());
    QApplication::clipboard()->setText(QStringLiteral("10:00:00:00\nfoo\nbar"));
    v.view.pasteButton().click();
    EXPECT_FALSE(v.view.pasteWarning().isHidden());
    EXPECT_EQ(v.view.pasteWarning().fullText(), "foo, bar");
    EXPECT_EQ(v.view.schemeMenu().currentText(), "Manual");
    EXPECT_TRUE(v.view.startField().isHidden());
    EXPECT_TRUE(v.view.stepField().isHidden());

    // A paste in which every line can be read has to take away the warning of the one before.
    QApplication::clipboard()->setText(QStringLiteral("11:00:00:00"));
    v.view.pasteButton().click();
    EXPECT_FALSE(v.view.pasteWarning().isVisible());
}

// Typing a step must not count as choosing a start, even though both fields belong to the same
// grid.
TEST(ImportPlannerViewTest, OnlyTheStartFieldMarksTheGridStartAsTyped) {
    Shaped s({newSlot({row("a.mov")})}, {}, {.scheme = ImportSchemeKind::hourGrid});
    ViewOf v(*s);
    v.view.show();
    v.view.stepField().clear();
    QTest::keyClicks(&v.view.stepField(), "0x2");
    EXPECT_EQ(s->gridStepText(), "02");
    EXPECT_FALSE(s->didSetGridStart());
    v.view.startField().clear();
    // The letters are dropped and the digits 0, 3, 0 are grouped in pairs, which gives 03:0.
    QTest::keyClicks(&v.view.startField(), "a03b0");
    EXPECT_EQ(s->gridStartText(), "03:0");
    EXPECT_EQ(v.view.startField().text(), "03:0");
    EXPECT_TRUE(s->didSetGridStart());
}

// The only slot is unticked and there is no timeline, so the preview has nothing to draw: the
// inner strip does not exist and a band keeps its place, so the layout does not jump.
TEST(ImportPlannerViewTest, AnEmptyPreviewIsABandOfTheStripsHeight) {
    Shaped s({newSlot({row("a.mov")}, false)});
    ViewOf v(*s);
    v.view.show();
    EXPECT_EQ(v.view.strip().strip(), nullptr);
    EXPECT_FALSE(v.view.strip().emptyBand().isHidden());
    EXPECT_EQ(v.view.strip().emptyBand().height(), 53);

    Shaped placed({newSlot({row("a.mov", ready(600))}, true, QStringLiteral("01:00:00:00"))},
                  oneSlotTimeline());
    ViewOf w(*placed);
    // The inputs are read through this pointer, so the test must stop if it is null.
    ASSERT_NE(w.view.strip().strip(), nullptr);
    const PictureNavigatorStrip::Inputs& inputs = w.view.strip().strip()->inputs();
    // The new slot at one hour and the timeline's slot at five hours make two items.
    EXPECT_EQ(inputs.timeline.items.size(), 2U);
    EXPECT_TRUE(inputs.dimmedSlotIDs.contains(placed->timelineSlots().front().id))
        << "the timeline's slot receives nothing";
    EXPECT_FALSE(inputs.isDraggable);
}

// Storing another language is enough to change the texts, without refresh(), and the selection has
// to survive the change.
TEST(ImportPlannerViewTest, TheTextsFollowTheStoredLanguageAtOnce) {
    Shaped s({newSlot({row("a.mov")}, false)});
    ViewOf v(*s);
    v.view.tableState().selection = {s.slotOf("a.mov")};
    EXPECT_EQ(v.view.cancelButton().text(), "Cancel");
    (void)v.d.defaults.set(QStringLiteral("AppLanguage"), QStringLiteral("ru"));
    EXPECT_EQ(v.view.cancelButton().text(), "Отмена");
    EXPECT_EQ(v.view.statusLabel().text(), "Не отмечено ни одного слота.");
    EXPECT_EQ(v.view.tableState().selection, std::set<QUuid>{s.slotOf("a.mov")});
}

TEST(ImportPlannerViewTest, TheGroupingNoticeOffersToSplitEveryStackedSlot) {
    // This plan is built from file names and not from a given shape, so the grouping is the plan's
    // own: the three Show files form one slot and Other.mov stays alone.
    Plan plan(QStringList{"Show v1.mov", "Show v2.mov", "Show v3.mov", "Other.mov"});
    ViewOf v(*plan);
    EXPECT_FALSE(v.view.groupingNotice().isHidden());
    const QLabel* symbol = nullptr;
    QStringList texts;
    for (const QLabel* label : v.view.groupingNotice().findChildren<QLabel*>()) {
        // The icon is a label too; it is told apart by its symbol property, and the remaining
        // labels supply the texts.
        if (label->property("symbol").isValid()) {
            symbol = label;
        } else {
            texts << label->text();
        }
    }
    ASSERT_NE(symbol, nullptr);
    EXPECT_EQ(symbol->property("symbol").toString(), "square.stack.3d.up");
    // One slot was stacked, and it holds three files.
    EXPECT_TRUE(texts.contains(ImportPlanWording::groupedAsVersions(1, 3, AppLanguage::english)));

    // Something is selected beforehand so that the clearing after the split can be seen. Each of
    // the four files then has its own slot, and with nothing stacked any more the notice goes
    // away.
    v.view.tableState().selection = {plan.rowNamed("Show v1.mov").id};
    v.view.splitAllButton().click();
    EXPECT_EQ(plan->newSlots().size(), 4U);
    EXPECT_TRUE(v.view.tableState().selection.empty());
    EXPECT_TRUE(v.view.groupingNotice().isHidden());
}
