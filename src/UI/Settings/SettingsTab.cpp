#include "UI/Settings/SettingsTab.h"

namespace SettingsTabs {

QString rawValue(SettingsTab tab) {
    switch (tab) {
    case SettingsTab::general:
        return QStringLiteral("general");
    case SettingsTab::timecode:
        return QStringLiteral("timecode");
    case SettingsTab::watermarks:
        return QStringLiteral("watermarks");
    case SettingsTab::waveform:
        return QStringLiteral("waveform");
    case SettingsTab::presets:
        return QStringLiteral("presets");
    case SettingsTab::diagnostics:
        return QStringLiteral("diagnostics");
    }
    return {};
}

std::optional<SettingsTab> fromRawValue(const QString& text) {
    for (const SettingsTab tab : allCases) {
        if (rawValue(tab) == text) {
            return tab;
        }
    }
    return std::nullopt;
}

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
    return {};
}

} // namespace SettingsTabs
