#include "UI/Kit/ReturnKeyRule.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A dialog with a confirming default button and the controls a form holds.
struct Form {
    Form() {
        auto* layout = new QVBoxLayout(&dialog);
        combo->addItems({QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")});
        for (QWidget* control : {static_cast<QWidget*>(combo), static_cast<QWidget*>(field),
                                 static_cast<QWidget*>(notes), static_cast<QWidget*>(confirm)}) {
            layout->addWidget(control);
        }
        confirm->setDefault(true);
        QObject::connect(confirm, &QPushButton::clicked, &dialog, [this] { ++confirmed; });
        ReturnKeyRule::guardDefaultButton(dialog);
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        dialog.activateWindow();
    }

    QDialog dialog;
    QComboBox* combo = new QComboBox(&dialog);
    QLineEdit* field = new QLineEdit(&dialog);
    QPlainTextEdit* notes = new QPlainTextEdit(&dialog);
    QPushButton* confirm = new QPushButton(QStringLiteral("Save"), &dialog);
    int confirmed = 0;
};

} // namespace

// Return in a drop-down chooses there: moved through with the arrow keys or Home and End, the
// drop-down keeps the choice and the dialog stays open; Return in a multi-line editor breaks the
// line. Only where nothing else acts on it, in a single-line field, does Return confirm.
TEST(ReturnKeyRuleTest, ReturnConfirmsOnlyWhereTheFocusedControlHasNoUseForIt) {
    Form form;
    form.combo->setFocus();
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_End, Qt::Key_Home}) {
        QTest::keyClick(form.combo, key);
        QTest::keyClick(form.combo, Qt::Key_Return);
        QTest::keyClick(form.combo, Qt::Key_Enter, Qt::KeypadModifier);
    }
    EXPECT_EQ(form.combo->currentIndex(), 0);
    EXPECT_EQ(form.confirmed, 0);
    EXPECT_TRUE(form.dialog.isVisible());

    form.notes->setFocus();
    QTest::keyClicks(form.notes, QStringLiteral("a"));
    QTest::keyClick(form.notes, Qt::Key_Return);
    EXPECT_EQ(form.notes->toPlainText(), QStringLiteral("a\n"));
    EXPECT_EQ(form.confirmed, 0);

    form.field->setFocus();
    QTest::keyClick(form.field, Qt::Key_Return);
    EXPECT_EQ(form.confirmed, 1);
}

TEST(ReturnKeyRuleTest, OnlyReturnAndEnterWithoutModifiersCount) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool isReturn;
    };
    const Case cases[] = {
        {Qt::Key_Return, Qt::NoModifier, true},       {Qt::Key_Enter, Qt::KeypadModifier, true},
        {Qt::Key_Return, Qt::ControlModifier, false}, {Qt::Key_Return, Qt::AltModifier, false},
        {Qt::Key_Space, Qt::NoModifier, false},
    };
    for (const Case& c : cases) {
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
        EXPECT_EQ(ReturnKeyRule::isReturn(event), c.isReturn) << c.key << " " << c.modifiers;
    }
}
