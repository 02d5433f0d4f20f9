#include "Platform/AppLanguage.h"

QString appLanguageText(AppLanguage language) {
    switch (language) {
    case AppLanguage::russian:
        return QStringLiteral("ru");
    case AppLanguage::english:
        return QStringLiteral("en");
    }
    return QStringLiteral("en");
}

std::optional<AppLanguage> appLanguageFromText(const QString& text) {
    if (text == QLatin1String("ru")) {
        return AppLanguage::russian;
    }
    if (text == QLatin1String("en")) {
        return AppLanguage::english;
    }
    return std::nullopt;
}
