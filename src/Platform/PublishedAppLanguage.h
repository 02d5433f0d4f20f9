#pragma once

#include "Platform/AppLanguage.h"

#include <QObject>

class UserDefaults;

// The UI language the user chose, as the one place that reads and writes "AppLanguage" in the
// user defaults. Views show language() and follow languageChanged; work that goes on after a
// user's action asks workLanguage() at that moment. A change made to the defaults by anyone
// (the settings window, another copy of the store) is published too.
//
// Main thread only.
class PublishedAppLanguage : public QObject {
    Q_OBJECT
public:
    // defaults must outlive the object. defaultLanguage stands for a language not stored.
    explicit PublishedAppLanguage(UserDefaults& defaults,
                                  AppLanguage defaultLanguage = defaultAppLanguage());

    // For views: "ru" is Russian and every other stored text English; with none stored, the
    // default language.
    AppLanguage language() const { return m_language; }
    // For work: the stored language, else (an unknown text or none) the default language.
    AppLanguage workLanguage() const;
    // Stores the language's text; the change is published once the defaults report it.
    void setLanguage(AppLanguage language);

signals:
    // The views' language changed.
    void languageChanged(AppLanguage language);

private:
    void reread();

    UserDefaults& m_defaults;
    const AppLanguage m_defaultLanguage;
    AppLanguage m_language;
};
