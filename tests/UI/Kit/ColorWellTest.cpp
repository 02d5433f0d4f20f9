/*
 * Checks that a colour well and its chooser stay in step, and that only colours picked in the
 * chooser are reported.
 */
#include "UI/Kit/ColorWell.h"

#include <QColorDialog>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(ColorWellTest, TheChooserHasNoOpacityAndReportsEveryColourPicked) {
    ColorWell well;
    well.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&well));
    // Listening starts before the first setColor(), so a report from that call would be counted.
    QSignalSpy picked(&well, &ColorWell::colorPicked);
    well.setColor(QColor(255, 0, 0));
    EXPECT_EQ(picked.count(), 0);

    QTest::mouseClick(&well, Qt::LeftButton);
    QColorDialog* dialog = well.dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->testOption(QColorDialog::ShowAlphaChannel));
    EXPECT_EQ(dialog->currentColor(), QColor(255, 0, 0));

    // Two changes with the dialog still open must give two reports, without waiting for it to be
    // accepted.
    dialog->setCurrentColor(QColor(0, 128, 255));
    dialog->setCurrentColor(QColor(0, 255, 0));
    ASSERT_EQ(picked.count(), 2);
    EXPECT_EQ(picked[1][0].value<QColor>(), QColor(0, 255, 0));
    EXPECT_EQ(well.color(), QColor(0, 255, 0));

    // A colour published from elsewhere moves the open chooser without a report.
    well.setColor(QColor(10, 20, 30));
    EXPECT_EQ(dialog->currentColor(), QColor(10, 20, 30));
    EXPECT_EQ(picked.count(), 2);
}

} // namespace
