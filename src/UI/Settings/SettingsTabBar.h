#pragma once

#include "Platform/AppLanguage.h"
#include "UI/Settings/SettingsTab.h"

#include <QWidget>
#include <map>
#include <vector>

class QPushButton;
class SettingsSelection;

// The row of tab buttons at the top of the settings window: the selected tab's title is
// semibold on a faint rounded plate, the others plain. Pressing a button selects its tab.
// Titles are never cut: when the row is too narrow for them, the longest break onto two lines.
class SettingsTabBar : public QWidget {
    Q_OBJECT
public:
    SettingsTabBar(SettingsSelection& selection, std::vector<SettingsTab> tabs,
                   AppLanguage language, QWidget* parent = nullptr);

    void setLanguage(AppLanguage language);
    // None for a tab the bar does not show.
    QPushButton* button(SettingsTab tab) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void update();
    void fitTitles();

    SettingsSelection& m_selection;
    AppLanguage m_language;
    std::map<SettingsTab, QPushButton*> m_buttons;
};
