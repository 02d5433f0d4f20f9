#include "Platform/SystemErrorText.h"

#include <gtest/gtest.h>

#include <cerrno>

TEST(SystemErrorTextTest, EnglishNamesTheReasonOrItsNumber) {
    EXPECT_EQ(SystemErrorText::english(ENOENT), QStringLiteral("No such file or directory"));
    EXPECT_EQ(SystemErrorText::english(EACCES), QStringLiteral("Permission denied"));
    // A value the C library has no description for.
    EXPECT_EQ(SystemErrorText::english(98765), QStringLiteral("error 98765"));
}
