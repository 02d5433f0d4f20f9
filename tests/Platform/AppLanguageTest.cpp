/*
 * Checks the choice between Russian and English and the lookup of translated texts. A language
 * comes from a stored text or, failing that, from the first preferred language of the system, and
 * views and background work treat an unknown stored text differently. Warnings and sync states are
 * written in English by other code and translated by exact match, so a text that is not recognised
 * is returned as it was. One case therefore feeds in the texts that the media and timecode code
 * really produces, to keep both sides in step.
 */
#include "Platform/AppLanguage.h"

#include "Media/MediaInfo.h"
#include "Timecode/SMPTETimecode.h"

#include <QLocale>
#include <gtest/gtest.h>

// The round trip alone would pass with any two distinct texts. The fixed values below matter
// because ru and en are what stored settings contain.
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

// Only the first entry counts, so Ukrainian followed by Russian gives English. A region after the
// language and upper-case letters make no difference, and an empty list gives English.
TEST(AppLanguage, DefaultLanguageFollowsTheFirstPreferredLanguageLowerCased) {
    struct Case {
        QStringList preferred;
        AppLanguage language;
    };
    const std::vector<Case> cases{
        {{"ru-RU", "en-US"}, AppLanguage::russian},
        {{"ru"}, AppLanguage::russian},
        {{"ru-UA"}, AppLanguage::russian},
        {{"RU-ru"}, AppLanguage::russian},
        {{"uk", "ru"}, AppLanguage::english},
        {{"en-GB", "ru-RU"}, AppLanguage::english},
        {{"be"}, AppLanguage::english},
        {{}, AppLanguage::english},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(defaultAppLanguage(c.preferred), c.language)
            << c.preferred.join(',').toStdString();
    }
    // Over the system's own list.
    EXPECT_EQ(defaultAppLanguage(), defaultAppLanguage(QLocale::system().uiLanguages()));
}

TEST(AppLanguage, WarningsAndEntryErrorsHaveTheirRussianTwins) {
    struct Case {
        QString english;
        QString russian;
    };
    // Fixed texts match only as a whole, so a missing full stop or a small first letter leaves
    // them in English. The frames text is different: its number is carried over and its ending is
    // normalised, so 59 with three dots or 29 with none ends in exactly one.
    const std::vector<Case> cases{
        {"Variable frame rate detected. Frame-accurate positioning cannot be guaranteed.",
         "Обнаружен переменный frame rate. Точное покадровое позиционирование не гарантируется."},
        {"Frame rate comes from track metadata; sample timing could not be fully verified.",
         "Frame rate определён из метаданных дорожки; sample timing не удалось полностью "
         "проверить."},
        {"Use HH:MM:SS:FF.", "Используйте формат HH:MM:SS:FF."},
        {"Hours must be between 00 and 99.", "Часы должны быть в диапазоне от 00 до 99."},
        {"Minutes must be between 00 and 59.", "Минуты должны быть в диапазоне от 00 до 59."},
        {"Seconds must be between 00 and 59.", "Секунды должны быть в диапазоне от 00 до 59."},
        {"Drop-frame timecode is not supported in Stage 2.",
         "Drop-frame timecode пока не поддерживается."},
        // The frames error is rebuilt around its number; one full stop always ends it.
        {"Frames must be between 00 and 29.", "Кадры должны быть в диапазоне от 00 до 29."},
        {"Frames must be between 00 and 29", "Кадры должны быть в диапазоне от 00 до 29."},
        {"Frames must be between 00 and 24.", "Кадры должны быть в диапазоне от 00 до 24."},
        {"Frames must be between 00 and 59...", "Кадры должны быть в диапазоне от 00 до 59."},
        // Not whole matches: unchanged.
        {"Use HH:MM:SS:FF", "Use HH:MM:SS:FF"},
        {"Frames must be between 00 and", "Frames must be between 00 and"},
        {"hours must be between 00 and 99.", "hours must be between 00 and 99."},
        {"Something else.", "Something else."},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(localizedWarning(AppLanguage::russian, c.english), c.russian)
            << c.english.toStdString();
        // English returns the input untouched, including the frames texts with a missing or
        // repeated full stop.
        EXPECT_EQ(localizedWarning(AppLanguage::english, c.english), c.english)
            << c.english.toStdString();
    }
}

TEST(AppLanguage, EveryTextTheLowerLayersWriteIsTranslated) {
    // The translation table matches whole texts, so a reworded warning or error in a lower
    // layer would silently stay English in the Russian interface.
    QStringList texts{MediaInfo::metadataOnlyWarning, MediaInfo::variableFrameRateWarning};
    using Kind = SMPTETimecode::ParseError::Kind;
    // The frames error is not in this list because its text depends on the frame rate; the loop
    // over the known rates covers it.
    for (const Kind kind : {Kind::invalidFormat, Kind::invalidHours, Kind::invalidMinutes,
                            Kind::invalidSeconds, Kind::dropFrameUnsupported}) {
        texts << SMPTETimecode::ParseError{kind, 0}.errorDescription();
    }
    // Frames count from 0, so the timecode base itself is the first invalid number. With a base of
    // 25 the text ends in :25, parsing fails, and the message must name 24 as the highest frame.
    for (const FrameRate& rate : FrameRate::knownRates()) {
        const auto error =
            SMPTETimecode::parse("00:00:00:" + QString::number(rate.timecodeBase), rate);
        ASSERT_FALSE(error.has_value());
        EXPECT_EQ(localizedWarning(AppLanguage::russian, error.error().errorDescription()),
                  "Кадры должны быть в диапазоне от 00 до " +
                      QString::number(rate.timecodeBase - 1) + ".");
    }
    for (const QString& text : texts) {
        // Unrecognised texts come back unchanged, so any difference from the input shows that the
        // table has an entry for it.
        EXPECT_NE(localizedWarning(AppLanguage::russian, text), text) << text.toStdString();
    }
}

TEST(AppLanguage, SyncStatesTranslateOnExactMatchOnly) {
    struct Case {
        QString state;
        QString russian;
    };
    // The six states with a translation are matched with case. Lower-case stopped, other status
    // texts and the empty text pass through unchanged.
    const std::vector<Case> cases{
        {"Stopped", "Остановлено"},
        {"Positioning", "Позиционирование"},
        {"CandidatePlayback", "Определение Play"},
        {"Playing", "Воспроизведение"},
        {"Anchoring", "Привязка"},
        {"Resyncing", "Ресинхронизация"},
        {"stopped", "stopped"},
        {"Before first item", "Before first item"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(localizedSyncState(AppLanguage::russian, c.state), c.russian)
            << c.state.toStdString();
        EXPECT_EQ(localizedSyncState(AppLanguage::english, c.state), c.state)
            << c.state.toStdString();
    }
}

// Both readers agree on ru, on en and on a missing value, and differ only when something is stored
// that names no language.
TEST(AppLanguage, ViewsAndWorkReadTheStoredTextTheirOwnWay) {
    struct Case {
        std::optional<QString> stored;
        AppLanguage views;
        AppLanguage work;
    };
    // The default depends on the machine running the tests, so it is computed here and not assumed
    // to be English. On an English system the two readers give the same answer for unknown texts.
    const AppLanguage fallback = defaultAppLanguage();
    // A stored empty text is not the same as no stored value: QString() counts as a text that
    // names no language, so views use English, whereas nullopt sends both readers to the default.
    for (const Case& c : {Case{QStringLiteral("ru"), AppLanguage::russian, AppLanguage::russian},
                          Case{QStringLiteral("en"), AppLanguage::english, AppLanguage::english},
                          // A text that names no language: views say English, work takes the
                          // default.
                          Case{QStringLiteral("de"), AppLanguage::english, fallback},
                          Case{QString(), AppLanguage::english, fallback},
                          Case{std::nullopt, fallback, fallback}}) {
        // Adds the stored text to any failure below, and prints (none) where there is no value, so
        // that row can be told from the empty text.
        SCOPED_TRACE(c.stored.value_or(QStringLiteral("(none)")).toStdString());
        EXPECT_EQ(appLanguageForViews(c.stored), c.views);
        EXPECT_EQ(appLanguageForWork(c.stored), c.work);
    }
}
