#pragma once

#include "Platform/AppLanguage.h"

#include <QWidget>

class SettingsService;
class QLabel;
class QPushButton;
class SettingRow;
class SteppedSlider;

// The picture controls of the control bar's panel: brightness, contrast and saturation, and a
// button that puts all three back to neutral. The panel keeps no values: it shows the settings
// service's adjustments and hands every slider movement to it at once, so the picture follows the
// drag. Reset is offered only while the adjustments are not exactly neutral.
class PictureSettingsSection : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 300;

    PictureSettingsSection(SettingsService& settings, AppLanguage language,
                           QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    QPushButton* resetButton() const { return m_reset; }
    SteppedSlider* brightnessSlider() const { return m_brightness; }
    SteppedSlider* contrastSlider() const { return m_contrast; }
    SteppedSlider* saturationSlider() const { return m_saturation; }
    SettingRow* brightnessRow() const { return m_brightnessRow; }
    SettingRow* contrastRow() const { return m_contrastRow; }
    SettingRow* saturationRow() const { return m_saturationRow; }

private:
    void refresh();

    SettingsService& m_settings;
    QLabel* m_title;
    QPushButton* m_reset;
    SteppedSlider* m_brightness;
    SettingRow* m_brightnessRow;
    SteppedSlider* m_contrast;
    SettingRow* m_contrastRow;
    SteppedSlider* m_saturation;
    SettingRow* m_saturationRow;
};
