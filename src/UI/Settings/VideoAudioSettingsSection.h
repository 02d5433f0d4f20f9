#pragma once

#include "Platform/AppLanguage.h"

#include <QWidget>

class SettingsService;
class QLabel;
class SettingRow;
class SettingToggle;
class SteppedSlider;

// The control bar's panel for the movies' own sound: the main switch, then mute, sound while
// positioning and volume, which are dimmed but keep their values while the sound is off. The
// panel keeps no values: it shows the settings service's values and hands each change of one
// field to it at once, every step of a volume drag included.
class VideoAudioSettingsSection : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 300;

    VideoAudioSettingsSection(SettingsService& settings, AppLanguage language,
                              QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    SettingToggle* enabledToggle() const { return m_enabled; }
    QWidget* rows() const { return m_rows; }
    SettingToggle* muteToggle() const { return m_mute; }
    SettingToggle* scrubToggle() const { return m_scrub; }
    SteppedSlider* volumeSlider() const { return m_volume; }
    SettingRow* volumeRow() const { return m_volumeRow; }

private:
    void refresh();

    SettingsService& m_settings;
    QLabel* m_title;
    SettingToggle* m_enabled;
    QWidget* m_rows;
    SettingToggle* m_mute;
    SettingToggle* m_scrub;
    SteppedSlider* m_volume;
    SettingRow* m_volumeRow;
};
