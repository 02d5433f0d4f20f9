#pragma once

#include "Platform/AppLanguage.h"

#include <QWidget>
#include <array>
#include <optional>

class DawInputService;
class MainWindowService;
class QLabel;
class QPushButton;
class SettingRow;
class SettingToggle;
class SettingsSection;
class SettingsService;
class TimelineEditorService;

// The Diagnostics tab: the debug log switch with, while logging, a live panel of the HUI
// connection, the sync state and the last drift; free run; and the log file in the file
// manager. The switch is the user's own and never marks a project changed.
class DiagnosticsSettingsSection : public QWidget {
    Q_OBJECT
public:
    // The switch, the DAW's connection and sync state with free run, whether there is a movie to
    // run, and the window service that shows the log file.
    struct Services {
        SettingsService& settings;
        DawInputService& dawInput;
        TimelineEditorService& timelineEditor;
        MainWindowService& mainWindow;
    };

    DiagnosticsSettingsSection(Services services, AppLanguage language, QWidget* parent = nullptr);

    void setLanguage(AppLanguage language);

    // "—" without a drift, else like "%+.2f fr".
    static QString driftText(std::optional<double> driftFrames);

    SettingToggle* loggingToggle() const { return m_logging; }
    // Shown only while logging is on.
    QWidget* livePanel() const { return m_panel; }
    // The value texts of the panel: HUI, state, drift.
    QLabel* liveValue(int line) const { return m_values[static_cast<size_t>(line)]; }
    // How often a panel text was set, for the check that equal values set nothing.
    int liveTextUpdates() const { return m_liveTextUpdates; }
    QPushButton* freeRunButton() const { return m_freeRun; }
    QPushButton* revealButton() const { return m_reveal; }

private:
    void updateTexts();
    void updateLogging();
    void updateLive();
    void updateFreeRun();
    void setLiveText(QLabel* label, const QString& text);

    Services m_services;
    AppLanguage m_language;
    SettingsSection* m_diagnostics;
    SettingsSection* m_playback;
    SettingsSection* m_logFile;
    SettingToggle* m_logging;
    QWidget* m_panel;
    std::array<QLabel*, 3> m_labels{};
    std::array<QLabel*, 3> m_values{};
    QPushButton* m_freeRun;
    SettingRow* m_freeRunRow;
    QPushButton* m_reveal;
    SettingRow* m_revealRow;
    int m_liveTextUpdates = 0;
};
