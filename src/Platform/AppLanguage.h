#pragma once

#include <QString>
#include <optional>

// The language of every user text. Operations that produce text take it as an argument.
enum class AppLanguage { russian, english };

// The stored text values: "ru" and "en".
QString appLanguageText(AppLanguage language);
// The language of a stored text value; none for any other text.
std::optional<AppLanguage> appLanguageFromText(const QString& text);
