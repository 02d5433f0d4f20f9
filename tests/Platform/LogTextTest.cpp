/*
 * Compares the log escaping's exact output for plain names, control characters and Unicode line
 * separators.
 */
#include "Platform/LogText.h"

#include <gtest/gtest.h>

namespace {

TEST(LogTextTest, EscapesEveryControlCharacterAndNothingElse) {
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("logo.png"), QStringLiteral("logo.png")},
        {QStringLiteral("логотип 2.png"), QStringLiteral("логотип 2.png")},
        {QStringLiteral("a\nimage watermark loaded"), QStringLiteral("a\\nimage watermark loaded")},
        {QStringLiteral("a\r\tb"), QStringLiteral("a\\r\\tb")},
        {QString::fromUtf16(u"\u001b[2J\u007f\u0085"), QStringLiteral("\\x1b[2J\\x7f\\x85")},
        {QString::fromUtf16(u"a\u2028b\u2029"), QStringLiteral("a\\u2028b\\u2029")},
        {QString(QChar(u'\0')), QStringLiteral("\\x00")},
    };
    for (const auto& [text, escaped] : cases) {
        EXPECT_EQ(LogText::escapingControlCharacters(text), escaped) << escaped.toStdString();
    }
}

} // namespace
