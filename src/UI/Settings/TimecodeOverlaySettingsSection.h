#pragma once

#include "Overlay/TimecodeOverlayStyle.h"
#include "Platform/AppLanguage.h"
#include "UI/Settings/TimecodeStyleParameters.h"

#include <QWidget>

class SettingsService;
class QComboBox;
class SegmentedControl;
class SettingRow;
class SettingToggle;
class SettingsSection;
class SteppedSlider;
class TimecodeOverlayController;

// The Timecode tab: the burn-in's switch, style, position, size and opacity, then the rows of
// the style in force under the style's name. The tab keeps no values: it shows what the
// controller publishes and hands every change, each step of a slider included, to the settings
// service. With the burn-in off every row but its switch is shown disabled, with its value.
class TimecodeOverlaySettingsSection : public QWidget {
    Q_OBJECT
public:
    TimecodeOverlaySettingsSection(SettingsService& settings, TimecodeOverlayController& controller,
                                   AppLanguage language,
                                   TimecodeStyleParameters::FontChoosers choosers =
                                       TimecodeStyleParameters::FontChoosers::dialogs(),
                                   QWidget* parent = nullptr);

    void setLanguage(AppLanguage language);

    // The style names of the menu and the second section's title, the same in both languages.
    static QString displayName(TimecodeOverlayStyle style);

    SettingToggle* enabledToggle() const { return m_enabled; }
    QWidget* sharedRows() const { return m_sharedRows; }
    QComboBox* styleMenu() const { return m_style; }
    SegmentedControl* positionControl() const { return m_position; }
    SteppedSlider* fontSizeSlider() const { return m_fontSize; }
    SettingRow* fontSizeRow() const { return m_fontSizeRow; }
    SteppedSlider* opacitySlider() const { return m_opacity; }
    SettingRow* opacityRow() const { return m_opacityRow; }
    SettingsSection* styleSection() const { return m_styleSection; }
    TimecodeStyleParameters* styleParameters() const { return m_parameters; }

private:
    void updateTexts();
    void refresh();

    SettingsService& m_settings;
    TimecodeOverlayController& m_controller;
    AppLanguage m_language;
    SettingsSection* m_timecodeSection;
    SettingToggle* m_enabled;
    QWidget* m_sharedRows;
    QComboBox* m_style;
    SettingRow* m_styleRow;
    SegmentedControl* m_position;
    SettingRow* m_positionRow;
    SteppedSlider* m_fontSize;
    SettingRow* m_fontSizeRow;
    SteppedSlider* m_opacity;
    SettingRow* m_opacityRow;
    SettingsSection* m_styleSection;
    TimecodeStyleParameters* m_parameters;
};
