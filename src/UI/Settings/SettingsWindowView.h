#pragma once

#include "Platform/AppLanguage.h"
#include "UI/Settings/SettingsTabView.h"
#include "UI/Settings/TimecodeStyleParameters.h"

#include <QString>
#include <QWidget>
#include <functional>

class SettingsSelection;
class SettingsTabBar;
class SettingsService;

// The content of the settings window, 460 wide: the tab bar, a divider and the selected tab's
// form. It follows the settings' interface language: the window's title, the tab titles and
// the form change language the moment it changes, wherever it was changed.
class SettingsWindowView : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 460;
    // What the forms drive; the language is the settings service's.
    using Services = SettingsTabView::Services;

    SettingsWindowView(Services services, SettingsSelection& selection,
                       std::function<void(const QString& title)> onTitleChange,
                       TimecodeStyleParameters::FontChoosers choosers =
                           TimecodeStyleParameters::FontChoosers::dialogs(),
                       QWidget* parent = nullptr);

    // "Orsan Settings" / "Настройки Orsan".
    static QString windowTitle(AppLanguage language);
    AppLanguage language() const { return m_language; }
    SettingsTabBar* tabBar() const { return m_tabBar; }
    SettingsTabView* tabView() const { return m_tabView; }

private:
    void updateLanguage();

    SettingsService& m_settings;
    std::function<void(const QString& title)> m_onTitleChange;
    AppLanguage m_language;
    SettingsTabBar* m_tabBar;
    SettingsTabView* m_tabView;
};
