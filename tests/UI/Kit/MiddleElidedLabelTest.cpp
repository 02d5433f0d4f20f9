#include "UI/Kit/MiddleElidedLabel.h"

#include <gtest/gtest.h>

TEST(MiddleElidedLabelTest, ANarrowLabelKeepsTheBeginningAndTheEndOfItsText) {
    MiddleElidedLabel label;
    const QString name = QStringLiteral("Episode_01_final_mix_approved_by_client_v12.mov");
    label.setFullText(name);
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
