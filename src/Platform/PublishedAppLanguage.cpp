/*
 * Keeps the views' language cached and in step with the user defaults. setLanguage only writes the
 * text; the defaults' changed signal then leads to reread, which updates the cache and emits.
 * workLanguage passes the cache by and reads the defaults at each call.
 */
#include "Platform/PublishedAppLanguage.h"

#include "Platform/UserDefaults.h"

PublishedAppLanguage::PublishedAppLanguage(UserDefaults& defaults, AppLanguage defaultLanguage)
    : m_defaults(defaults)
    , m_defaultLanguage(defaultLanguage)
    , m_language(appLanguageForViews(defaults.stringValue(appLanguageKey()), defaultLanguage)) {
    connect(&m_defaults, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == appLanguageKey()) {
            reread();
        }
    });
}

AppLanguage PublishedAppLanguage::workLanguage() const {
    return appLanguageForWork(m_defaults.stringValue(appLanguageKey()), m_defaultLanguage);
}

void PublishedAppLanguage::setLanguage(AppLanguage language) {
    (void)m_defaults.set(appLanguageKey(), appLanguageText(language));
}

void PublishedAppLanguage::reread() {
    const AppLanguage language =
        appLanguageForViews(m_defaults.stringValue(appLanguageKey()), m_defaultLanguage);
    // Different texts can mean one language: going from one unknown text to another stays English
    // and emits nothing.
    if (language == m_language) {
        return;
    }
    m_language = language;
    emit languageChanged(m_language);
}
