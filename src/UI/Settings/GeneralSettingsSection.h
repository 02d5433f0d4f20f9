#pragma once

#include "Platform/AppLanguage.h"

#include <QWidget>

class MainWindowService;
class QComboBox;
class SegmentedControl;
class SettingRow;
class SettingToggle;
class SettingsSection;
class SettingsService;

// The General tab: the interface language, always on top, the default window size and the
// picture-off animation. These are the user's own switches, kept in the user defaults and
// never in a project. The language goes through the settings service; the window's switches go
// through the main window's service.
class GeneralSettingsSection : public QWidget {
    Q_OBJECT
public:
    GeneralSettingsSection(MainWindowService& mainWindow, SettingsService& settings,
                           AppLanguage language, QWidget* parent = nullptr);

    void setLanguage(AppLanguage language);

    SegmentedControl* languageControl() const { return m_languageControl; }
    SettingToggle* alwaysOnTopToggle() const { return m_alwaysOnTop; }
    QComboBox* windowSizeMenu() const { return m_windowSize; }
    SegmentedControl* pictureOffControl() const { return m_pictureOffControl; }
    SettingRow* pictureOffRow() const { return m_pictureOffRow; }

private:
    void updateTexts();
    void updateValues();
    void updateReducedMotionNote();

    MainWindowService& m_mainWindow;
    SettingsService& m_settings;
    AppLanguage m_language;
    SettingsSection* m_interface;
    SettingsSection* m_window;
    SegmentedControl* m_languageControl;
    SettingRow* m_languageRow;
    SettingToggle* m_alwaysOnTop;
    QComboBox* m_windowSize;
    SettingRow* m_windowSizeRow;
    SegmentedControl* m_pictureOffControl;
    SettingRow* m_pictureOffRow;
};
