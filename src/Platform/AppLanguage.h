#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The language of every user text. Operations that produce text take it as an argument.
enum class AppLanguage { russian, english };

// The stored text values: "ru" and "en".
QString appLanguageText(AppLanguage language);
// The language of a stored text value; none for any other text.
std::optional<AppLanguage> appLanguageFromText(const QString& text);

// The defaults key the language is stored under: "AppLanguage".
QString appLanguageKey();

// One of a text's two wordings, both given as UTF-8.
QString textIn(AppLanguage language, const char* english, const char* russian);

// The language for a user who has stored none: Russian when the first of the user's
// preferred languages, lower-cased, begins with "ru" (ru-RU, ru, RU-ru), else English;
// English for an empty list.
AppLanguage defaultAppLanguage(const QStringList& preferredLanguages);
// The same over the system's list (QLocale::system().uiLanguages()).
AppLanguage defaultAppLanguage();

// What the views show for the stored "AppLanguage" text: "ru" is Russian and every other text
// English; with none stored, the default language.
AppLanguage appLanguageForViews(const std::optional<QString>& stored,
                                AppLanguage defaultLanguage = defaultAppLanguage());
// What work that goes on after a user's action (a panel's answer, a file from the desktop, a
// debug command) uses: the stored language, else (an unknown text or none) the default language.
AppLanguage appLanguageForWork(const std::optional<QString>& stored,
                               AppLanguage defaultLanguage = defaultAppLanguage());

// The text to show for a fixed English warning or error of a lower layer (media
// inspection warnings, timecode-entry errors): its Russian twin when the language is
// Russian and the whole text is known, else the text unchanged. The frames error is
// recognised by its beginning, whatever largest frame number it names.
QString localizedWarning(AppLanguage language, const QString& text);
// The text to show for a state name of the sync controller ("Stopped", "Playing", …):
// translated on exact match in Russian, else unchanged.
QString localizedSyncState(AppLanguage language, const QString& state);
