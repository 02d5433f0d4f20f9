/*
 * Gives each settings tab its button title, in Russian for AppLanguage::russian and in English for
 * any other language.
 */
#include "UI/Settings/SettingsTab.h"

namespace SettingsTabs {

QString title(SettingsTab tab, AppLanguage language) {
    const bool ru = language == AppLanguage::russian;
    switch (tab) {
    case SettingsTab::general:
        return ru ? QStringLiteral("Общие") : QStringLiteral("General");
    case SettingsTab::timecode:
        return ru ? QStringLiteral("Таймкод") : QStringLiteral("Timecode");
    case SettingsTab::watermarks:
        return ru ? QStringLiteral("Водяные знаки") : QStringLiteral("Watermarks");
    case SettingsTab::waveform:
        return ru ? QStringLiteral("Волна") : QStringLiteral("Waveform");
    case SettingsTab::presets:
        return ru ? QStringLiteral("Пресеты") : QStringLiteral("Presets");
    case SettingsTab::diagnostics:
        return ru ? QStringLiteral("Диагностика") : QStringLiteral("Diagnostics");
    }
    // Reached only by a value outside the enumerators. The switch has no default, so compilers can
    // warn when a new tab has no title.
    return {};
}

} // namespace SettingsTabs
