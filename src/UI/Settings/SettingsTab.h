#pragma once

#include "Platform/AppLanguage.h"
#include "Platform/EnumTextTable.h"

#include <QString>

// The tabs of the settings window, in the order of their buttons. The raw values are the case
// names.
enum class SettingsTab { general, timecode, watermarks, waveform, presets, diagnostics };

namespace SettingsTabs {

// Reading takes exactly one of the case names; any other text gives none.
inline constexpr auto texts =
    enumTextTable<SettingsTab>("settings tab", {{SettingsTab::general, "general"},
                                                {SettingsTab::timecode, "timecode"},
                                                {SettingsTab::watermarks, "watermarks"},
                                                {SettingsTab::waveform, "waveform"},
                                                {SettingsTab::presets, "presets"},
                                                {SettingsTab::diagnostics, "diagnostics"}});
inline constexpr auto allCases = texts.cases();

QString title(SettingsTab tab, AppLanguage language);

} // namespace SettingsTabs
