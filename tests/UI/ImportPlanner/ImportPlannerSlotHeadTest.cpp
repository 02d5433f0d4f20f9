/*
 * Checks the head of a planner slot: its marks, tooltip, title, badge, start field and dimming.
 * The marks and the tooltip come from static functions and are tested without widgets. The other
 * tests build an ImportPlannerTable over a plan made by Shaped and reach a head through the slot's
 * pocket. A change made in a head goes to the plan and may rebuild the table, so these tests fetch
 * heads again by slot id after such a change.
 */
#include "UI/ImportPlanner/ImportPlannerSlotHead.h"

#include "Import/ImportPlanWording.h"
#include "ImportPlannerTestPlans.h"
#include "UI/ImportPlanner/ImportPlannerPocket.h"
#include "UI/ImportPlanner/ImportPlannerTable.h"
#include "UI/Kit/MiddleElidedLabel.h"
#include "UI/Kit/SegmentedTimecodeControl.h"
#include "UI/Kit/TimecodeGroupField.h"

#include "UI/Kit/DarkPanelPalette.h"
#include "support/ScreenText.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using namespace ImportPlannerTestPlans;
using Tone = ImportPlannerMark::Tone;

namespace {

ImportPlanRow withNotice(const QString& name) {
    // Another rate than the timeline's 25 fps.
    return row(name, ready(600, FrameRate::fps24()));
}

} // namespace

TEST(ImportPlannerSlotHeadTest, MarksGoBlockThenApplyErrorThenInspectingOverlapAndNotices) {
    // Takes the first notice, so the row must have at least one; withNotice() provides it through
    // its different frame rate.
    const auto notice = [](const ImportPlanRow& r) {
        return ImportPlanWording::notice(r.notices(FrameRate::fps25()).front(),
                                         AppLanguage::english);
    };
    const ImportPlanRow rated = withNotice("rated.mov");
    struct Case {
        const char* what;
        ImportPlanSlot slot;
        bool overlapping;
        std::vector<ImportPlannerMark> marks;
    };
    // This slot has a notice and is passed as overlapping, yet only the error may show: an apply
    // error hides the marks that rank below it, as a block does.
    ImportPlanSlot failed = newSlot({withNotice("f.mov")});
    failed.versions.front().applyError = QStringLiteral("disk full");
    const std::vector<Case> cases{
        {"a lone file that is no video",
         newSlot({row("t.txt", ImportPlanRow::Inspection::notAVideo())}, false),
         true,
         {{ImportPlanWording::block(ImportPlanRow::Block::notAVideo, AppLanguage::english),
           Tone::red}}},
        {"an apply error", failed, true, {{"disk full", Tone::red}}},
        {"inspecting and overlapping",
         newSlot({row("p.mov")}),
         true,
         {{"inspecting", Tone::secondary}, {"overlap", Tone::red, true}}},
        {"overlap and a notice",
         newSlot({rated}),
         true,
         {{"overlap", Tone::red, true}, {notice(rated), Tone::orange}}},
        {"nothing to say", newSlot({row("ok.mov", ready(600))}), false, {}},
    };
    Shaped s({});
    for (const Case& c : cases) {
        EXPECT_EQ(ImportPlannerSlotHead::marks(c.slot, c.overlapping, *s, AppLanguage::english),
                  c.marks)
            << c.what;
    }
}

TEST(ImportPlannerSlotHeadTest, TheTooltipJoinsThePathTheEpisodeAndTheNotices) {
    Shaped s({});
    ImportPlanRow episode = row("Show.mov", ready(600));
    episode.episodeNumber = 12;
    // The parts are joined by two spaces, a dot and two spaces. This file has no notice, so
    // nothing follows the episode, not even a separator.
    EXPECT_EQ(ImportPlannerSlotHead::slotHelp(newSlot({episode}), *s, AppLanguage::english),
              folder + "Show.mov" + "  ·  " + ImportPlanWording::episode(12, AppLanguage::english));
    // A slot already on the timeline has none of these parts, so its tooltip is empty.
    EXPECT_EQ(ImportPlannerSlotHead::slotHelp(existingSlot(), *s, AppLanguage::english), "");
}

TEST(ImportPlannerSlotHeadTest, NewSlotsAreTitledByTheirPlaceAmongNewSlotsAndDimmedWhenUnticked) {
    // Three new slots, the last one unticked, beside one already on the timeline. The existing
    // slot does not count for the titles, so "d.mov" is number 3.
    Shaped s({newSlot({row("a.mov")}), newSlot({row("b.mov"), row("c.mov")}),
              newSlot({row("d.mov")}, false)},
             oneSlotTimeline());
    ImportPlannerTable::State state;
    ImportPlannerTable table(*s, AppLanguage::english, state);
    ImportPlannerSlotHead& third = table.pocket(s.slotOf("d.mov"))->head();
    EXPECT_EQ(third.titleLabel().fullText(), ImportPlanWording::slotTitle(3, AppLanguage::english));
    EXPECT_DOUBLE_EQ(third.contentOpacity(), 0.55);
    third.checkBox()->click();
    // Ticking changes the plan and may rebuild the table, so the head is looked up again and the
    // earlier reference is not used.
    EXPECT_DOUBLE_EQ(table.pocket(s.slotOf("d.mov"))->head().contentOpacity(), 1.0);

    ImportPlannerSlotHead& one = table.pocket(s.slotOf("a.mov"))->head();
    // isHidden() is used because the table is never shown here, and isVisible() would be false for
    // every child. A slot with one file shows its name, one with several shows the count instead.
    EXPECT_FALSE(one.fileNameLabel().isHidden());
    EXPECT_EQ(one.fileNameLabel().fullText(), "a.mov");
    EXPECT_TRUE(one.versionBadge().isHidden());
    ImportPlannerSlotHead& two = table.pocket(s.slotOf("b.mov"))->head();
    EXPECT_TRUE(two.fileNameLabel().isHidden());
    EXPECT_FALSE(two.versionBadge().isHidden());
    EXPECT_EQ(two.badgeCountLabel().text(), "2");
    EXPECT_EQ(two.versionBadge().toolTip(),
              ImportPlanWording::versionCount(2, AppLanguage::english));
    EXPECT_EQ(two.durationLabel().text(), "—") << "still inspecting";

    const QUuid existing = s->timelineSlots().front().id;
    // Selected on purpose, to show that selection does not lift the dimming. The state is changed
    // directly, so the table has to be rebuilt to take it in.
    state.selection = {existing};
    table.rebuild();
    ImportPlannerSlotHead& old = table.pocket(existing)->head();
    EXPECT_TRUE(old.checkBox()->isHidden());
    EXPECT_FALSE(old.alreadyLabel().isHidden());
    EXPECT_EQ(old.alreadyLabel().text(), "already in the timeline");
    EXPECT_EQ(old.startControl()->isHidden(), true);
    EXPECT_EQ(old.startLabel().text(), "05:00:00:00");
    EXPECT_DOUBLE_EQ(old.contentOpacity(), 0.55) << "even while selected";
}

// Rows that will not be created are drawn dimmed, yet what they say stays readable in the pixels
// painted: a row already on the timeline with its start and note, an unticked file that cannot
// be read with its red mark. Secondary texts 3:1, the others 4.5:1.
TEST(ImportPlannerSlotHeadTest, DimmedRowsPaintTheirTextsReadable) {
    Shaped s({newSlot({row("a.mov", ready(600))}),
              newSlot({row("broken.mov", ImportPlanRow::Inspection::unreadable())}, false)},
             oneSlotTimeline());
    ImportPlannerTable::State state;
    ImportPlannerTable table(*s, AppLanguage::english, state);
    // The contrast is measured in painted pixels, so the table needs the dark palette and must
    // really be on screen before its heads are grabbed.
    DarkPanelPalette::apply(table);
    table.resize(900, 400);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    QCoreApplication::processEvents();
    for (const QUuid& id : {s->timelineSlots().front().id, s.slotOf("broken.mov")}) {
        ImportPlannerSlotHead& head = table.pocket(id)->head();
        // An undimmed head would pass the contrast check too easily, so the dimming is made sure
        // of first.
        ASSERT_DOUBLE_EQ(head.contentOpacity(), 0.55);
        const QImage painted = head.grab().toImage();
        int measured = 0;
        for (QLabel* label : head.findChildren<QLabel*>()) {
            // Hidden and blank labels paint nothing to measure, and the label with the single
            // Braille character is not text to be read.
            if (!label->isVisible() || label->text().trimmed().isEmpty() ||
                label->text() == QStringLiteral("\u283F")) {
                continue;
            }
            // The picture shows the head alone, so the label's place is converted to the head's
            // coordinates.
            const QRect shown(label->mapTo(&head, QPoint(0, 0)), label->size());
            const auto m = ScreenText::measure(painted, shown);
            ASSERT_TRUE(m.has_value());
            const QColor colour = label->palette().color(label->foregroundRole());
            // Secondary text is recognised by its translucent colour: an alpha below 0.9 asks for
            // 3:1, anything more opaque for 4.5:1.
            const bool secondary = colour.alphaF() < 0.9;
            EXPECT_GE(m->ratio, secondary ? 3.0 : 4.5)
                << label->text().toStdString() << " " << QColor(m->glyph).name().toStdString()
                << " on " << QColor(m->ground).name().toStdString();
            ++measured;
        }
        // Keeps the test from passing when the loop skipped every label.
        EXPECT_GE(measured, 2);
    }
}

TEST(ImportPlannerSlotHeadTest, ABlockedSlotCannotBeTickedAndHasNoStartField) {
    Shaped s({newSlot({row("t.txt", ImportPlanRow::Inspection::notAVideo())}, false),
              newSlot({row("a.mov", ready(3725.4))})});
    ImportPlannerTable::State state;
    ImportPlannerTable table(*s, AppLanguage::russian, state);
    ImportPlannerSlotHead& blocked = table.pocket(s.slotOf("t.txt"))->head();
    EXPECT_FALSE(blocked.checkBox()->isEnabled());
    EXPECT_TRUE(blocked.startControl()->isHidden());
    // A dash takes the place of the start, because a file that is no video gets none.
    EXPECT_EQ(blocked.startLabel().text(), "—");
    ASSERT_EQ(blocked.shownMarks().size(), 1U);
    EXPECT_EQ(blocked.shownMarks().front().tone, Tone::red);
    // 3725.4 seconds are 1 hour, 2 minutes and 5.4 seconds; the fraction is dropped.
    EXPECT_EQ(table.pocket(s.slotOf("a.mov"))->head().durationLabel().text(), "1:02:05");
}

TEST(ImportPlannerSlotHeadTest, TypingADigitInTheStartCellStoresItAndTurnsTheSchemeToManual) {
    // Starts from the hour grid, so that the change to the manual scheme can be seen.
    Shaped s({newSlot({row("a.mov")})}, {}, {.scheme = ImportSchemeKind::hourGrid});
    ASSERT_EQ(s->schemeKind(), ImportSchemeKind::hourGrid);
    ImportPlannerTable::State state;
    ImportPlannerTable table(*s, AppLanguage::english, state);
    table.resize(800, 400);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    table.activateWindow();
    SegmentedTimecodeControl* control = table.pocket(s.slotOf("a.mov"))->head().startControl();
    ASSERT_NE(control, nullptr);
    // A copy of the start the scheme gave, to compare with after the key press.
    const std::optional<QString> before = s->newSlots().front().startTimecode;
    // The click puts the keyboard into the first group, and the digit is then typed there.
    QTest::mouseClick(&control->field(0), Qt::LeftButton);
    QTest::keyClick(&control->field(0), Qt::Key_7);
    EXPECT_EQ(s->schemeKind(), ImportSchemeKind::manual);
    EXPECT_NE(s->newSlots().front().startTimecode, before);
    // The same pointer before and after means the control was kept; a new one would lose the focus
    // and the rest of what is being typed.
    EXPECT_EQ(table.pocket(s.slotOf("a.mov"))->head().startControl(), control)
        << "the field being typed in survives the rebuild";
    // In the planner's rows: the digits take the rows' own dark palette's text colour.
    EXPECT_EQ(control->textColour(), DarkPanelPalette::primary());
    EXPECT_EQ(control->field(1).palette().color(QPalette::WindowText), control->textColour());
}
