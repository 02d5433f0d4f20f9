#pragma once

#include "Platform/AppLanguage.h"
#include "UI/Settings/SettingsTab.h"
#include "UI/Settings/TimecodeStyleParameters.h"

#include <QWidget>
#include <vector>

class DawInputService;
class ImageWatermarkController;
class MainWindowService;
class SettingsService;
class SettingsTabBody;
class TextWatermarkController;
class TimecodeOverlayController;
class TimelineEditorService;
class WaveformFeatureController;

// The form of one settings tab inside a tab body. A new tab gets a new form; a new language
// is handed to the form in place.
class SettingsTabView : public QWidget {
    Q_OBJECT
public:
    // What the tabs' forms drive, handed to each form it makes.
    struct Services {
        // Also the interface language.
        SettingsService& settings;
        MainWindowService& mainWindow;
        WaveformFeatureController& waveformController;
        TimecodeOverlayController& timecodeOverlayController;
        TextWatermarkController& textWatermarkController;
        ImageWatermarkController& imageWatermarkController;
        // The DAW's connection, sync state and free run, and whether there is a movie to run.
        DawInputService& dawInput;
        TimelineEditorService& timelineEditor;
    };

    // The tabs that have a form.
    static std::vector<SettingsTab> availableTabs();

    SettingsTabView(SettingsTab tab, Services services, AppLanguage language, bool scrolls,
                    TimecodeStyleParameters::FontChoosers choosers =
                        TimecodeStyleParameters::FontChoosers::dialogs(),
                    QWidget* parent = nullptr);

    SettingsTab tab() const { return m_tab; }
    void setTab(SettingsTab tab);
    void setLanguage(AppLanguage language);
    SettingsTabBody* body() const { return m_body; }
    // The form shown: one of the tabs' *SettingsSection widgets.
    QWidget* form() const { return m_form; }

private:
    void build();

    SettingsTab m_tab;
    Services m_services;
    AppLanguage m_language;
    bool m_scrolls;
    TimecodeStyleParameters::FontChoosers m_choosers;
    SettingsTabBody* m_body = nullptr;
    QWidget* m_form = nullptr;
};
