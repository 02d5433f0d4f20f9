#include "Platform/PublishedAppLanguage.h"

#include "Platform/UserDefaults.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace {

struct Store {
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.plist"))};
    void write(const std::optional<QString>& text) {
        if (text) {
            ASSERT_TRUE(defaults.set(appLanguageKey(), *text));
        } else {
            ASSERT_TRUE(defaults.remove(appLanguageKey()));
        }
    }
};

} // namespace

// Views: "ru" is Russian and every other stored text English, the default only when nothing is
// stored. Work: only "ru" and "en" name a language; anything else is the default. Both ways of
// reading hold for a text read at start and for one written later by anyone, under either
// default language.
TEST(PublishedAppLanguageTest, AnUnknownStoredTextIsEnglishForViewsAndTheDefaultForWork) {
    struct Case {
        std::optional<QString> stored;
        AppLanguage defaultLanguage;
        AppLanguage views;
        AppLanguage work;
    };
    const auto ru = AppLanguage::russian;
    const auto en = AppLanguage::english;
    const Case cases[] = {
        {QStringLiteral("ru"), en, ru, ru}, {QStringLiteral("en"), ru, en, en},
        {QStringLiteral("de"), ru, en, ru}, {QStringLiteral("de"), en, en, en},
        {QStringLiteral("RU"), ru, en, ru}, {QString(), ru, en, ru},
        {std::nullopt, ru, ru, ru},         {std::nullopt, en, en, en},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or(QStringLiteral("(none)")).toStdString() +
                     (c.defaultLanguage == ru ? " default ru" : " default en"));
        {
            Store atStart;
            atStart.write(c.stored);
            const PublishedAppLanguage language(atStart.defaults, c.defaultLanguage);
            EXPECT_EQ(language.language(), c.views);
            EXPECT_EQ(language.workLanguage(), c.work);
        }
        {
            Store later;
            later.write(c.views == ru ? QStringLiteral("en") : QStringLiteral("ru"));
            const PublishedAppLanguage language(later.defaults, c.defaultLanguage);
            later.write(c.stored);
            EXPECT_EQ(language.language(), c.views);
            EXPECT_EQ(language.workLanguage(), c.work);
        }
    }
}

// The views hear a change of their language once, and nothing for a text that leaves it as it
// was; the language chosen is stored as its text.
TEST(PublishedAppLanguageTest, ViewsHearOnlyAChangeOfTheirLanguage) {
    Store s;
    s.write(QStringLiteral("en"));
    PublishedAppLanguage language(s.defaults, AppLanguage::russian);
    QSignalSpy heard(&language, &PublishedAppLanguage::languageChanged);

    s.write(QStringLiteral("de"));
    s.write(QStringLiteral("en"));
    EXPECT_EQ(heard.count(), 0);

    language.setLanguage(AppLanguage::russian);
    EXPECT_EQ(s.defaults.stringValue(appLanguageKey()), QStringLiteral("ru"));
    ASSERT_EQ(heard.count(), 1);
    EXPECT_EQ(heard[0][0].value<AppLanguage>(), AppLanguage::russian);
    EXPECT_EQ(language.language(), AppLanguage::russian);

    language.setLanguage(AppLanguage::russian);
    EXPECT_EQ(heard.count(), 1);

    // Nothing stored: the default, which is Russian here, so nothing changes for the views.
    s.write(std::nullopt);
    EXPECT_EQ(heard.count(), 1);

    language.setLanguage(AppLanguage::english);
    EXPECT_EQ(s.defaults.stringValue(appLanguageKey()), QStringLiteral("en"));
    ASSERT_EQ(heard.count(), 2);
    EXPECT_EQ(heard[1][0].value<AppLanguage>(), AppLanguage::english);
}
