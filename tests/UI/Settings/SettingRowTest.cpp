/*
 * Checks the building blocks of the settings forms on their own, without a model: rows, toggles,
 * sections and the tab body that stacks them. Widgets are given a fixed width and shown before
 * they are measured, because wrapping, positions and visibility are settled only by a real layout.
 * The checks then compare geometry, hidden states and emitted signals.
 */
#include "UI/Settings/SettingRow.h"

#include "UI/Settings/SettingFootnote.h"
#include "UI/Settings/SettingToggle.h"
#include "UI/Settings/SettingsSection.h"
#include "UI/Settings/SettingsTabBody.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Laid out at a width, as a form in the settings window lays out its rows.
template <class Widget>
void layOut(Widget& widget, int width) {
    // heightForWidth returns -1 for a widget whose height does not depend on its width; such a
    // widget gets the height of its size hint instead.
    widget.resize(width, widget.heightForWidth(width) > 0 ? widget.heightForWidth(width)
                                                          : widget.sizeHint().height());
    widget.show();
    // A failure here returns from layOut only, so the calling test goes on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
}

TEST(SettingRowTest, TheValueTextAndFootnoteShowOnlyWhenGiven) {
    SettingRow row(QStringLiteral("Opacity"), new QSlider(Qt::Horizontal));
    layOut(row, 300);
    // isHidden tells whether the label itself was hidden, whatever the state of its parents.
    EXPECT_TRUE(row.valueLabel()->isHidden());
    EXPECT_TRUE(row.footnote()->isHidden());
    // Without a footnote the row ends below its control.
    EXPECT_EQ(row.content()->geometry().bottom(), row.height() - 1);

    row.setValue(QStringLiteral("90 %"));
    row.setFootnote(QStringLiteral("A note"));
    EXPECT_FALSE(row.valueLabel()->isHidden());
    EXPECT_FALSE(row.footnote()->isHidden());
    // New texts only post a layout request, so the geometry is stale until the events are
    // processed.
    QApplication::processEvents();
    // The value sits at the trailing edge.
    EXPECT_EQ(row.valueLabel()->geometry().right(), row.width() - 1);

    // An empty optional takes the label away again instead of leaving a blank one in place.
    row.setValue(std::nullopt);
    EXPECT_TRUE(row.valueLabel()->isHidden());
}

TEST(SettingRowTest, LongTitlesAndFootnotesWrapAndTheRowGrows) {
    // Eight times 25 characters make 200, far more than fits on one line at a width of 300.
    const QString longText = QString(QStringLiteral("Размер окна по умолчанию ")).repeated(8);
    SettingRow shortRow(QStringLiteral("Size"), new QSlider(Qt::Horizontal));
    SettingRow longRow(longText, new QSlider(Qt::Horizontal));
    longRow.setFootnote(longText);
    layOut(shortRow, 300);
    layOut(longRow, 300);
    EXPECT_TRUE(longRow.titleLabel()->wordWrap());
    // More than twice the height of a one-line title means that the text really wrapped and was
    // not cut off.
    EXPECT_GT(longRow.titleLabel()->height(), shortRow.titleLabel()->height() * 2);
    EXPECT_GT(longRow.footnote()->height(), QFontMetrics(longRow.footnote()->font()).height() * 2);
    // The title has to grow downwards and must not push the row wider than it was laid out.
    EXPECT_LE(longRow.titleLabel()->width(), 300);
}

TEST(SettingRowTest, AToggleReportsOnlyTheUsersChangesAndItsTitleTogglesIt) {
    SettingToggle toggle(QStringLiteral("Always on Top"));
    layOut(toggle, 300);
    QSignalSpy toggled(&toggle, &SettingToggle::toggled);
    // A change from code moves the switch without emitting toggled, so a form can load stored
    // values without writing them back.
    toggle.setChecked(true);
    EXPECT_TRUE(toggle.isChecked());
    EXPECT_EQ(toggled.count(), 0);
    // The click lands on the title and not on the box. The toggle was on, so the one signal it
    // causes carries false.
    QTest::mouseClick(toggle.titleLabel(), Qt::LeftButton);
    EXPECT_FALSE(toggle.isChecked());
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_EQ(toggled[0][0].toBool(), false);
    EXPECT_TRUE(toggle.footnote()->isHidden());
}

TEST(SettingRowTest, ASectionWithoutATitleHasNoDivider) {
    SettingsSection titled(QStringLiteral("Window"));
    SettingsSection untitled;
    // Both sections get the same row and width, so the title is the only difference between them.
    for (SettingsSection* section : {&titled, &untitled}) {
        section->addRow(new QLabel(QStringLiteral("row")));
        layOut(*section, 300);
    }
    // isVisible is true only when the parents are shown too, so layOut has to come first.
    EXPECT_TRUE(titled.divider()->isVisible());
    EXPECT_FALSE(untitled.divider()->isVisible());
    EXPECT_FALSE(untitled.titleLabel()->isVisible());
    // The first row starts the untitled section.
    EXPECT_EQ(untitled.findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly)->y(), 0);
}

TEST(SettingRowTest, ATallTabBodyScrollsOnlyWhenAskedTo) {
    for (const bool scrolls : {true, false}) {
        SettingsTabBody body(scrolls);
        // Twenty sections are far taller than the 300 pixels given below, so the content is bound
        // to overflow.
        for (int i = 0; i < 20; ++i) {
            auto* section = new SettingsSection(QStringLiteral("Section %1").arg(i));
            section->addRow(new QSlider(Qt::Horizontal));
            body.addSection(section);
        }
        body.resize(460, 300);
        body.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&body));
        EXPECT_EQ(body.scrolls(), scrolls);
        if (scrolls) {
            EXPECT_GT(body.scrollArea()->verticalScrollBar()->maximum(), 0);
            // The stack is exactly as wide as the viewport, so the page scrolls down but not
            // sideways.
            EXPECT_EQ(body.stack()->width(), body.scrollArea()->viewport()->width());
        } else {
            // A body that does not scroll has no scroll area at all, so callers have to expect
            // null.
            EXPECT_EQ(body.scrollArea(), nullptr);
            // Laid out at its natural height: nothing is squeezed and nothing scrolls.
            EXPECT_GE(body.stack()->height(), body.stack()->sizeHint().height());
            EXPECT_GT(body.stack()->height(), 300);
        }
    }
}

} // namespace
