/*
 * Checks how a file-name line shortens its text to the width it is given, while the tooltip keeps
 * the full name and both follow a new text.
 */
#include "UI/Kit/SettingFileName.h"

#include <QFontMetrics>
#include <gtest/gtest.h>

TEST(SettingFileNameTest, ANameTooWideKeepsItsEndsAndShowsItselfWholeAsTooltip) {
    const QString name = QStringLiteral("Episode 104 — final grade reel 3 with burn-in v12.mov");
    QFont font;
    font.setPointSizeF(10);
    SettingFileName line(name, font);
    line.resize(QFontMetrics(font).horizontalAdvance(name) + 10, line.sizeHint().height());
    EXPECT_EQ(line.shownText(), name);

    // At 120 px the name no longer fits, so an ellipsis (U+2026) replaces part of it while the
    // start and the extension remain.
    line.resize(120, line.height());
    const QString shown = line.shownText();
    EXPECT_NE(shown, name);
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Ep")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral(".mov")));
    EXPECT_LE(QFontMetrics(font).horizontalAdvance(shown), 120);
    EXPECT_EQ(line.toolTip(), name);

    line.setText(QStringLiteral("a.mov"));
    EXPECT_EQ(line.toolTip(), QStringLiteral("a.mov"));
    EXPECT_EQ(line.shownText(), QStringLiteral("a.mov"));
}
