#pragma once

#include "Overlay/OverlayFontSource.h"
#include "Overlay/TimecodeOverlaySettings.h"
#include "Overlay/TimecodeOverlayStyle.h"
#include "Platform/AppLanguage.h"

#include <QWidget>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class SettingsService;
class QPushButton;
class QVBoxLayout;
class SettingFileName;
class TimecodeOverlayController;

// The rows of the burn-in style in force: one block per style, of which only the current
// style's is shown. Each block edits only its own style's parameters, so switching styles and
// back finds every value as it was left. Every row shows the controller's published settings and
// writes through the settings service's timecode-overlay operation, one write per step of a slider.
//
// Each row is named after the field it edits ("mono.outlineWidth", "custom.fontSource").
class TimecodeStyleParameters : public QWidget {
    Q_OBJECT
public:
    // The desktop's font choosers: the font dialog, which reports every face the user picks,
    // and a modal file dialog for a font file (none when cancelled).
    struct FontChoosers {
        std::function<void(const std::optional<OverlayFontSource>& current,
                           std::function<void(const OverlayFontSource&)> onChange)>
            presentSystemFontPanel;
        std::function<std::optional<OverlayFontSource>(const QString& message)> chooseFontFile;
        static FontChoosers dialogs();
    };

    TimecodeStyleParameters(SettingsService& settings, TimecodeOverlayController& controller,
                            AppLanguage language, FontChoosers choosers, QWidget* parent = nullptr);

    void setLanguage(AppLanguage language);
    QWidget* block(TimecodeOverlayStyle style) const { return m_blocks.at(style); }
    // The Custom style's font from a file; a cancelled chooser changes nothing.
    void chooseFontFile();

    SettingFileName* fontName() const { return m_fontName; }
    QPushButton* systemFontButton() const { return m_systemFont; }
    QPushButton* fontFileButton() const { return m_fontFile; }
    QPushButton* fontResetButton() const { return m_fontReset; }

private:
    using Edit = std::function<void(TimecodeOverlaySettings&)>;
    template <class T>
    using Field = T& (*)(TimecodeOverlaySettings&);

    QVBoxLayout* makeBlock(TimecodeOverlayStyle style);
    void addToggle(QVBoxLayout* block, const char* name, const char* english, const char* russian,
                   Field<bool> field);
    void addColor(QVBoxLayout* block, const char* name, const char* english, const char* russian,
                  Field<RGBAColor> field);
    void addSlider(QVBoxLayout* block, const char* name, const char* english, const char* russian,
                   double minimum, double maximum, double step, int places, Field<double> field);
    template <class Enum, size_t Count>
    void addMenu(QVBoxLayout* block, const char* name, const char* english, const char* russian,
                 const std::array<std::pair<Enum, const char*>, Count>& items, Field<Enum> field);
    void addFontSource(QVBoxLayout* block);

    void write(const Edit& edit);
    void refresh();
    void updateTexts();

    SettingsService& m_settings;
    TimecodeOverlayController& m_controller;
    AppLanguage m_language;
    FontChoosers m_choosers;
    std::map<TimecodeOverlayStyle, QWidget*> m_blocks;
    // Each shows its part of the published settings (a copy it may read through a field).
    std::vector<std::function<void(TimecodeOverlaySettings&)>> m_readers;
    std::vector<std::function<void(bool russian)>> m_titlers;
    SettingFileName* m_fontName = nullptr;
    QPushButton* m_systemFont = nullptr;
    QPushButton* m_fontFile = nullptr;
    QPushButton* m_fontReset = nullptr;
};
