#include "Platform/AppLanguage.h"

#include <gtest/gtest.h>

TEST(AppLanguage, StoredTextsReadBackAsTheirLanguage) {
    for (const AppLanguage language : {AppLanguage::russian, AppLanguage::english}) {
        EXPECT_EQ(appLanguageFromText(appLanguageText(language)), language);
    }
    EXPECT_EQ(appLanguageText(AppLanguage::russian), QStringLiteral("ru"));
    EXPECT_EQ(appLanguageText(AppLanguage::english), QStringLiteral("en"));
}

TEST(AppLanguage, OtherSpellingsAreNoLanguage) {
    // A hand-edited settings file may hold any of these; none of them names a language.
    for (const char* text : {"", "RU", "En", "ru ", " en", "ru_RU", "english", "de"}) {
        EXPECT_EQ(appLanguageFromText(QString::fromLatin1(text)), std::nullopt) << text;
    }
}
