#include "UI/Kit/TimecodeField.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

// A whole timecode fits the field's fixed 96 width: with the cursor left at its end, as the field
// leaves it after every change, the first character still stands at the field's left edge. At a
// point size the desktop's fixed font grew past the field, the text scrolled and the hours lost
// their first digit.
TEST(TimecodeFieldTest, AWholeTimecodeFitsWithItsFirstDigitInSight) {
    QWidget window;
    auto* field = new TimecodeField(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const QString& text : {QStringLiteral("02:00:00:00"), QStringLiteral("88:88:88:88")}) {
        field->setShownText(text);
        ASSERT_EQ(field->cursorPosition(), text.size());
        QCoreApplication::processEvents();
        const QRect inside = field->contentsRect();
        EXPECT_EQ(field->cursorPositionAt(QPoint(inside.left() + 4, inside.center().y())), 0)
            << text.toStdString();
    }
}
