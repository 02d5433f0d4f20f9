#include "UI/Kit/SegmentedTimecodeControl.h"

#include "UI/Kit/TimecodeEntryView.h"
#include "UI/Kit/TimecodeGroupField.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <vector>

namespace {

// A window with two entries and a text field, and a window-wide shortcut on the digit 4 that
// an entry must take before it.
struct Window {
    Window() {
        auto* column = new QVBoxLayout(&window);
        first = TimecodeEntryView{QStringLiteral("10:20:30:15"), 25, record}.make(&window);
        second = TimecodeEntryView{QStringLiteral("02:00:00:00"), 25, record}.make(&window);
        other = new QLineEdit(&window);
        column->addWidget(first);
        column->addWidget(second);
        column->addWidget(other);
        auto* shortcut = new QAction(&window);
        shortcut->setShortcut(QKeySequence(Qt::Key_4));
        QObject::connect(shortcut, &QAction::triggered, [this] { ++shortcutRuns; });
        window.addAction(shortcut);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    std::function<void(const QString&)> record = [this](const QString& text) {
        reported.push_back(text);
    };
    QWidget window;
    SegmentedTimecodeControl* first = nullptr;
    SegmentedTimecodeControl* second = nullptr;
    QLineEdit* other = nullptr;
    std::vector<QString> reported;
    int shortcutRuns = 0;
};

} // namespace

TEST(SegmentedTimecodeControlTest, AClickedGroupTakesDigitsBeforeTheWindowsShortcuts) {
    Window w;
    EXPECT_EQ(w.first->size(), QSize(112, 18));
    QTest::mouseClick(&w.first->field(1), Qt::LeftButton);
    EXPECT_TRUE(w.first->hasFocus());
    EXPECT_TRUE(w.first->field(1).isSelected());
    QTest::keyClick(w.first, Qt::Key_4);
    QTest::keyClick(w.first, Qt::Key_5);
    EXPECT_EQ(w.reported,
              (std::vector<QString>{QStringLiteral("10:04:00:00"), QStringLiteral("10:45:00:00")}));
    EXPECT_EQ(w.shortcutRuns, 0);
    EXPECT_TRUE(w.first->field(2).isSelected());
    // Tab steps through the groups and never leaves the entry.
    QTest::keyClick(w.first, Qt::Key_Tab);
    QTest::keyClick(w.first, Qt::Key_Tab);
    EXPECT_TRUE(w.first->hasFocus());
    EXPECT_TRUE(w.first->field(3).isSelected());
}

TEST(SegmentedTimecodeControlTest, ActivatingASecondEntryEndsTheFirstsCapture) {
    Window w;
    QTest::mouseClick(&w.first->field(0), Qt::LeftButton);
    EXPECT_TRUE(w.first->isInterceptingKeys());
    EXPECT_EQ(SegmentedTimecodeControl::keyboardOwner(), w.first);
    QTest::mouseClick(&w.second->field(0), Qt::LeftButton);
    EXPECT_FALSE(w.first->isInterceptingKeys());
    EXPECT_EQ(SegmentedTimecodeControl::keyboardOwner(), w.second);
    // A text field with the focus gets its digits; no entry is left taking keys.
    w.other->setFocus();
    EXPECT_EQ(SegmentedTimecodeControl::keyboardOwner(), nullptr);
    QTest::keyClick(w.other, Qt::Key_7);
    EXPECT_EQ(w.other->text(), QStringLiteral("7"));
    EXPECT_TRUE(w.reported.empty());
}

TEST(SegmentedTimecodeControlTest, TheWheelStepsTheGroupUnderThePointer) {
    Window w;
    const QPoint centre = w.first->field(2).rect().center();
    QWheelEvent notch(centre, w.first->field(2).mapToGlobal(centre), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&w.first->field(2), &notch);
    EXPECT_EQ(w.reported, std::vector<QString>{QStringLiteral("10:20:31:15")});
    EXPECT_TRUE(w.first->field(2).isSelected());
    // Escape is not the entry's: it goes on to the views around it.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(w.first, &escape);
    EXPECT_FALSE(escape.isAccepted());
}

TEST(SegmentedTimecodeControlTest, TabStaysInTheEntryHoweverItGotTheFocus) {
    Window w;
    // Reached by the keyboard from the field after it.
    w.other->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w.other, Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(w.second->hasFocus());
    EXPECT_TRUE(w.second->isInterceptingKeys());
    for (int press = 0; press < 5; ++press) {
        QTest::keyClick(w.second, Qt::Key_Tab);
        EXPECT_TRUE(w.second->hasFocus());
    }
    EXPECT_TRUE(w.second->field(3).isSelected());
    for (int press = 0; press < 5; ++press) {
        QTest::keyClick(w.second, Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_TRUE(w.second->hasFocus());
    }
    EXPECT_TRUE(w.second->field(0).isSelected());

    // The window left for another one and taken up again: Tab still stays.
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    EXPECT_FALSE(w.second->isInterceptingKeys());
    w.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    ASSERT_TRUE(w.second->hasFocus());
    QTest::keyClick(w.second, Qt::Key_Tab);
    EXPECT_TRUE(w.second->hasFocus());
    EXPECT_TRUE(w.second->field(1).isSelected());
}

// Every group shows both of its widest digits and every colon is whole inside the entry's fixed
// 112 × 18: at a point size the desktop's fixed font grew past its field and the hours lost their
// first digit.
TEST(SegmentedTimecodeControlTest, EveryGroupShowsItsDigitsWholeInsideTheEntry) {
    Window window;
    SegmentedTimecodeControl& entry = *window.first;
    window.first->setTimecode(QStringLiteral("88:88:88:88"));
    QCoreApplication::processEvents();
    const QList<QLabel*> parts = entry.findChildren<QLabel*>();
    ASSERT_EQ(parts.size(), 7);
    for (const QLabel* part : parts) {
        const QFontMetrics metrics(part->font());
        const QRect inEntry(part->mapTo(&entry, QPoint(0, 0)), part->size());
        EXPECT_LE(metrics.horizontalAdvance(part->text()), part->contentsRect().width())
            << part->text().toStdString();
        EXPECT_LE(metrics.height(), part->contentsRect().height()) << part->text().toStdString();
        EXPECT_TRUE(entry.rect().contains(inEntry)) << part->text().toStdString();
    }
}
