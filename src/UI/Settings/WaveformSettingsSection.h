#pragma once

#include "Platform/AppLanguage.h"
#include "Waveform/WaveformModels.h"

#include <QWidget>

class SettingsService;
class SegmentedControl;
class SettingRow;
class SettingToggle;
class SettingsSection;
class SteppedSlider;
class WaveformFeatureController;
class WaveformStateLine;

// The waveform band's settings: its switch, the state of the audio analysis and six rows of
// colours, opacity, height, baseline, backdrop and time range, dimmed while the band is off. The
// same form fills the settings window's Waveform tab and the control bar's Waveform panel; both
// show the controller's published settings, so a change in one shows in the other. Every change,
// each step of a slider included, goes to the settings service at once.
class WaveformSettingsSection : public QWidget {
    Q_OBJECT
public:
    WaveformSettingsSection(SettingsService& settings, WaveformFeatureController& controller,
                            AppLanguage language, bool showsTitle, QWidget* parent = nullptr);

    void setLanguage(AppLanguage language);

    SettingsSection* section() const { return m_section; }
    SettingToggle* enabledToggle() const { return m_enabled; }
    WaveformStateLine* stateLine() const { return m_stateLine; }
    QWidget* parameters() const { return m_parameters; }
    SettingToggle* spectralToggle() const { return m_spectral; }
    SteppedSlider* opacitySlider() const { return m_opacity; }
    SettingRow* opacityRow() const { return m_opacityRow; }
    SteppedSlider* heightSlider() const { return m_height; }
    SettingRow* heightRow() const { return m_heightRow; }
    SteppedSlider* baselineSlider() const { return m_baseline; }
    SettingRow* baselineRow() const { return m_baselineRow; }
    SteppedSlider* backdropSlider() const { return m_backdrop; }
    SettingRow* backdropRow() const { return m_backdropRow; }
    SegmentedControl* timeRangeControl() const { return m_timeRange; }
    SettingRow* timeRangeRow() const { return m_timeRangeRow; }

private:
    void updateTexts();
    void refresh();

    SettingsService& m_settings;
    WaveformFeatureController& m_controller;
    AppLanguage m_language;
    bool m_showsTitle;
    SettingsSection* m_section;
    SettingToggle* m_enabled;
    WaveformStateLine* m_stateLine;
    QWidget* m_parameters;
    SettingToggle* m_spectral;
    SteppedSlider* m_opacity;
    SettingRow* m_opacityRow;
    SteppedSlider* m_height;
    SettingRow* m_heightRow;
    SteppedSlider* m_baseline;
    SettingRow* m_baselineRow;
    SteppedSlider* m_backdrop;
    SettingRow* m_backdropRow;
    SegmentedControl* m_timeRange;
    SettingRow* m_timeRangeRow;
};
