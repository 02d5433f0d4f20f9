#include "UI/Kit/EscapeClosingWindow.h"

#include <QKeySequence>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

struct KeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool closes;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class EscapeClosingWindowKeys : public ::testing::TestWithParam<KeyCase> {};

// Sent to a shown window the way the keyboard would deliver them; only a close makes it hidden.
TEST_P(EscapeClosingWindowKeys, ClosesOnlyOnEscapeWithoutAltCtrlOrMeta) {
    const KeyCase& c = GetParam();
    EscapeClosingWindow window;
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(window.isVisible());

    QTest::keyClick(&window, c.key, c.modifiers);

    EXPECT_EQ(!window.isVisible(), c.closes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EscapeClosingWindowKeys,
    ::testing::Values(
        KeyCase{"Escape", Qt::Key_Escape, Qt::NoModifier, true},
        KeyCase{"ShiftEscape", Qt::Key_Escape, Qt::ShiftModifier, true},
        KeyCase{"KeypadEscape", Qt::Key_Escape, Qt::KeypadModifier, true},
        KeyCase{"ShiftKeypadEscape", Qt::Key_Escape, Qt::ShiftModifier | Qt::KeypadModifier, true},
        KeyCase{"AltEscape", Qt::Key_Escape, Qt::AltModifier, false},
        KeyCase{"CtrlEscape", Qt::Key_Escape, Qt::ControlModifier, false},
        KeyCase{"MetaEscape", Qt::Key_Escape, Qt::MetaModifier, false},
        KeyCase{"ShiftCtrlEscape", Qt::Key_Escape, Qt::ShiftModifier | Qt::ControlModifier, false},
        KeyCase{"CtrlW", Qt::Key_W, Qt::ControlModifier, false},
        KeyCase{"PlainQ", Qt::Key_Q, Qt::NoModifier, false}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// Whatever the desktop binds to cancel closes the window.
TEST(EscapeClosingWindow, ClosesOnEveryCancelKeyOfTheDesktop) {
    const QList<QKeySequence> bindings = QKeySequence::keyBindings(QKeySequence::Cancel);
    ASSERT_FALSE(bindings.isEmpty());
    for (const QKeySequence& binding : bindings) {
        EscapeClosingWindow window;
        window.show();
        const QKeyCombination combination = binding[0];
        QTest::keyClick(&window, combination.key(), combination.keyboardModifiers());
        EXPECT_FALSE(window.isVisible()) << binding.toString().toStdString();
    }
}

// A field with the focus passes Escape on, so typing in the window and pressing Escape closes
// it like a dialog; the field's own keys stay the field's.
TEST(EscapeClosingWindow, EscapeInAFocusedFieldReachesTheWindow) {
    EscapeClosingWindow window;
    auto* field = new QLineEdit(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(field);
    window.show();
    field->setFocus();

    QTest::keyClicks(field, QStringLiteral("abc"));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(field->text(), QStringLiteral("abc"));

    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
}

// The close goes through the ordinary close, so whoever watches the window hears of it.
TEST(EscapeClosingWindow, EscapeClosesThroughTheOrdinaryClose) {
    bool destroyedOnClose = false;
    auto* watched = new EscapeClosingWindow;
    watched->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(watched, &QObject::destroyed, [&] { destroyedOnClose = true; });
    watched->show();
    QTest::keyClick(watched, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(destroyedOnClose);
}

// Plain windows, the main window among them, are not closed by Escape.
TEST(EscapeClosingWindow, PlainWindowsStayOpenOnEscape) {
    QMainWindow mainWindow;
    mainWindow.show();
    QWidget plain;
    plain.show();

    QTest::keyClick(&mainWindow, Qt::Key_Escape);
    QTest::keyClick(&plain, Qt::Key_Escape);
    QTest::keyClick(&plain, Qt::Key_Escape, Qt::ShiftModifier);

    EXPECT_TRUE(mainWindow.isVisible());
    EXPECT_TRUE(plain.isVisible());
}

} // namespace
