/*
 * Settles which of the two languages applies and supplies wording in it. A stored text becomes a
 * language by one of two rules, for views or for work, with the user's preferred languages behind
 * the default. Fixed English messages from lower layers are matched against constant tables, and
 * one that nothing matches is shown as it came.
 */
#include "Platform/AppLanguage.h"

#include <QLocale>

#include <array>
#include <utility>

QString appLanguageText(AppLanguage language) {
    switch (language) {
    case AppLanguage::russian:
        return QStringLiteral("ru");
    case AppLanguage::english:
        return QStringLiteral("en");
    }
    // Reached only by a value that is none of the enumerators.
    return QStringLiteral("en");
}

std::optional<AppLanguage> appLanguageFromText(const QString& text) {
    // The match is exact and case-sensitive: "RU" or "ru-RU" gives none.
    if (text == QLatin1String("ru")) {
        return AppLanguage::russian;
    }
    if (text == QLatin1String("en")) {
        return AppLanguage::english;
    }
    return std::nullopt;
}

QString appLanguageKey() {
    return QStringLiteral("AppLanguage");
}

QString textIn(AppLanguage language, const char* english, const char* russian) {
    return QString::fromUtf8(language == AppLanguage::russian ? russian : english);
}

AppLanguage appLanguageForViews(const std::optional<QString>& stored, AppLanguage defaultLanguage) {
    if (!stored) {
        return defaultLanguage;
    }
    // An unknown text such as "de" is English here even when the default is Russian;
    // appLanguageForWork would give Russian for it.
    return *stored == QLatin1String("ru") ? AppLanguage::russian : AppLanguage::english;
}

AppLanguage appLanguageForWork(const std::optional<QString>& stored, AppLanguage defaultLanguage) {
    // A missing text becomes an empty string, which matches neither code, so missing and unknown
    // texts both end at the default.
    return appLanguageFromText(stored.value_or(QString())).value_or(defaultLanguage);
}

AppLanguage defaultAppLanguage(const QStringList& preferredLanguages) {
    // Only the first entry counts: a list of "de", "ru" gives English.
    const QString first =
        preferredLanguages.isEmpty() ? QStringLiteral("en") : preferredLanguages.first().toLower();
    return first.startsWith(QLatin1String("ru")) ? AppLanguage::russian : AppLanguage::english;
}

AppLanguage defaultAppLanguage() {
    return defaultAppLanguage(QLocale::system().uiLanguages());
}

namespace {

using Translation = std::pair<const char*, const char*>;

// Compared whole and exactly, in this order.
const std::array<Translation, 7> warningTranslations = {{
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
}};

// The English side must equal the incoming state name letter for letter; a state without a row is
// shown untranslated.
const std::array<Translation, 6> syncStateTranslations = {{
    {"Stopped", "Остановлено"},
    {"Positioning", "Позиционирование"},
    {"CandidatePlayback", "Определение Play"},
    {"Playing", "Воспроизведение"},
    {"Anchoring", "Привязка"},
    {"Resyncing", "Ресинхронизация"},
}};

// Scans a table of any length from the top and returns the first match; none leaves the fallback
// to the caller.
template <std::size_t N>
std::optional<QString> translated(const std::array<Translation, N>& table, const QString& text) {
    for (const auto& [english, russian] : table) {
        // The key is read as Latin-1 and the translation as UTF-8, so keys have to stay plain
        // ASCII to match.
        if (text == QLatin1String(english)) {
            return QString::fromUtf8(russian);
        }
    }
    return std::nullopt;
}

} // namespace

QString localizedWarning(AppLanguage language, const QString& text) {
    if (language == AppLanguage::english) {
        return text;
    }
    if (const auto russian = translated(warningTranslations, text)) {
        return *russian;
    }
    // The number in this message varies, so no whole-text row could match it. "Frames must be
    // between 00 and 23." loses its beginning and its full stop, and the remaining "23" goes into
    // the Russian sentence.
    const QString framesPrefix = QStringLiteral("Frames must be between 00 and ");
    if (text.startsWith(framesPrefix)) {
        // The largest frame number is whatever is left; one full stop always ends it.
        QString largest = text;
        largest.remove(framesPrefix);
        largest.remove(QLatin1Char('.'));
        return QStringLiteral("Кадры должны быть в диапазоне от 00 до ") + largest +
               QLatin1Char('.');
    }
    return text;
}

QString localizedSyncState(AppLanguage language, const QString& state) {
    if (language == AppLanguage::english) {
        return state;
    }
    // Unlike localizedWarning, there is no match by beginning here.
    return translated(syncStateTranslations, state).value_or(state);
}
