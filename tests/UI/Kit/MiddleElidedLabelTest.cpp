/*
 * Checks how a label shortens its text in the middle when it lacks room, first alone and then
 * beside a neighbour in a layout. The full text stays stored while text() holds what is shown, so
 * the tests compare the two after each resize.
 */
#include "UI/Kit/MiddleElidedLabel.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

TEST(MiddleElidedLabelTest, ANarrowLabelKeepsTheBeginningAndTheEndOfItsText) {
    MiddleElidedLabel label;
    const QString name = QStringLiteral("Episode_01_final_mix_approved_by_client_v12.mov");
    label.setFullText(name);
    // At its size hint the label has room for the whole name, so nothing is elided yet.
    label.resize(label.sizeHint());
    label.show();
    EXPECT_EQ(label.text(), name);

    label.resize(label.sizeHint().width() / 2, label.height());
    EXPECT_EQ(label.fullText(), name);
    EXPECT_NE(label.text(), name);
    EXPECT_TRUE(label.text().contains(QChar(0x2026)));
    EXPECT_TRUE(label.text().startsWith(QStringLiteral("Epi")));
    EXPECT_TRUE(label.text().endsWith(QStringLiteral(".mov")));
    EXPECT_EQ(label.minimumSizeHint().width(), 0) << "it gives way to its neighbours";
}

// A title kept whole up to a width beside a long name: the name gives way first, down to
// nothing; past that width the title is shortened too.
TEST(MiddleElidedLabelTest, ALabelKeptWholeUpToAWidthLetsItsNeighbourGiveWayFirst) {
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    auto* title = new MiddleElidedLabel(&row);
    auto* name = new MiddleElidedLabel(&row);
    title->setWholeUpTo(160);
    title->setFullText(QStringLiteral("Slot 1"));
    name->setFullText(QStringLiteral(
        "Episode 104 - reel 2 - picture lock v12 - conformed for the final mix.mov"));
    layout->addWidget(title);
    layout->addWidget(name);
    row.show();
    // Even at 120, below the limit of 160, the short title stays whole, because it needs less than
    // that; the name takes the loss.
    for (const int width : {900, 300, 120}) {
        row.resize(width, row.sizeHint().height());
        QCoreApplication::processEvents();
        EXPECT_EQ(title->text(), QStringLiteral("Slot 1")) << width;
    }
    EXPECT_TRUE(name->text().contains(QChar(0x2026)));

    const QString longTitle = QStringLiteral("Slot 3 · Opening titles, director's cut, take two");
    title->setFullText(longTitle);
    // The long title needs more than 160, so its minimum stops at the limit.
    EXPECT_EQ(title->minimumSizeHint().width(), 160);
    row.resize(300, row.sizeHint().height());
    QCoreApplication::processEvents();
    EXPECT_NE(title->text(), longTitle);
    EXPECT_TRUE(title->text().contains(QChar(0x2026)));
}
