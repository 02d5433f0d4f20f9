#pragma once

#include "Platform/AppLanguage.h"

#include <QString>
#include <array>
#include <optional>

// The tabs of the settings window, in the order of their buttons. The raw values are the case
// names.
enum class SettingsTab { general, timecode, watermarks, waveform, presets, diagnostics };

namespace SettingsTabs {

inline constexpr std::array<SettingsTab, 6> allCases{
    SettingsTab::general,  SettingsTab::timecode, SettingsTab::watermarks,
    SettingsTab::waveform, SettingsTab::presets,  SettingsTab::diagnostics};

QString rawValue(SettingsTab tab);
// None for any other text.
std::optional<SettingsTab> fromRawValue(const QString& text);
QString title(SettingsTab tab, AppLanguage language);

} // namespace SettingsTabs
