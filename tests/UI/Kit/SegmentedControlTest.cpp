#include "UI/Kit/SegmentedControl.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(SegmentedControlTest, ClicksAreReportedButChoicesOfTheProgramAreNot) {
    SegmentedControl control({QStringLiteral("RU"), QStringLiteral("EN")});
    control.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&control));
    QSignalSpy activated(&control, &SegmentedControl::activated);
    control.setCurrentIndex(1);
    EXPECT_EQ(control.currentIndex(), 1);
    EXPECT_EQ(activated.count(), 0);
    QTest::mouseClick(control.segment(0), Qt::LeftButton);
    EXPECT_EQ(control.currentIndex(), 0);
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated[0][0].toInt(), 0);
    control.setCurrentIndex(-1);
    EXPECT_EQ(control.currentIndex(), -1);
}

} // namespace
