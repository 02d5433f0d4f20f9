/*
 * Builds the waveform form and keeps its controls in step with the settings. Data runs in a loop:
 * a control's signal calls a setter of the settings service, and refresh() writes the controller's
 * settings back into the controls whenever the controller emits settingsChanged. Texts take a
 * separate path: updateTexts() writes titles, footnotes and segment labels, on construction and
 * when the language changes. The constructor lays out the rows, connects the signals and then runs
 * both functions once.
 */
#include "UI/Settings/WaveformSettingsSection.h"

#include "Model/SettingsService.h"
#include "UI/Kit/SegmentedControl.h"
#include "UI/Kit/SteppedSlider.h"
#include "UI/Settings/SettingRow.h"
#include "UI/Settings/SettingToggle.h"
#include "UI/Settings/SettingsFormat.h"
#include "UI/Settings/SettingsSection.h"
#include "UI/Settings/WaveformStateLine.h"
#include "Waveform/WaveformFeatureController.h"

#include <QAbstractButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Fine enough that a drag reads as continuous.
constexpr double waveformSliderResolution = 0.001;

// The position in allCases doubles as the segment index, because updateTexts() labels the segments
// in that order and the activated handler indexes the same list. A range that is not in the list
// gives allCases.size(), one past the last entry.
int timeRangeIndex(WaveformVisibleTimeRange range) {
    const auto& cases = WaveformVisibleTimeRanges::allCases;
    return static_cast<int>(std::find(cases.begin(), cases.end(), range) - cases.begin());
}

} // namespace

// Titles start empty and are filled by updateTexts(). Each row's initializer takes the control
// built just before it, and members are initialized in the order the class declares them, so a
// control must stay declared ahead of its row. Settings and controller are held by reference and
// must outlive the form.
WaveformSettingsSection::WaveformSettingsSection(SettingsService& settings,
                                                 WaveformFeatureController& controller,
                                                 AppLanguage language, bool showsTitle,
                                                 QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_controller(controller)
    , m_language(language)
    , m_showsTitle(showsTitle)
    , m_section(new SettingsSection(std::nullopt, this))
    , m_enabled(new SettingToggle(QString()))
    , m_stateLine(new WaveformStateLine(controller, language))
    , m_parameters(new QWidget)
    , m_spectral(new SettingToggle(QString()))
    , m_opacity(new SteppedSlider(0.25, 1, waveformSliderResolution))
    , m_opacityRow(new SettingRow(QString(), m_opacity))
    , m_height(new SteppedSlider(0.12, 0.35, waveformSliderResolution))
    , m_heightRow(new SettingRow(QString(), m_height))
    , m_baseline(new SteppedSlider(0, 1, waveformSliderResolution))
    , m_baselineRow(new SettingRow(QString(), m_baseline))
    , m_backdrop(new SteppedSlider(0, 1, waveformSliderResolution))
    , m_backdropRow(new SettingRow(QString(), m_backdrop))
    , m_timeRange(new SegmentedControl(QStringList{QString(), QString(), QString()}))
    , m_timeRangeRow(new SettingRow(QString(), m_timeRange)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_section);
    // The six rows share one parent widget so that refresh() can enable or disable them with a
    // single call; Qt passes the disabled state on to the children.
    auto* rows = new QVBoxLayout(m_parameters);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(12);
    // The order of this list is the order of the rows from top to bottom. Adding a row to the
    // layout also makes m_parameters its parent, and so its owner.
    for (QWidget* row : std::initializer_list<QWidget*>{
             m_spectral, m_opacityRow, m_heightRow, m_baselineRow, m_backdropRow, m_timeRangeRow}) {
        rows->addWidget(row);
    }
    // The switch and the state line stay outside m_parameters. Inside it, the switch would be
    // disabled together with the rows and could not turn the waveform on again.
    m_section->addRow(m_enabled);
    m_section->addRow(m_stateLine);
    m_section->addRow(m_parameters);

    connect(m_enabled, &SettingToggle::toggled, &m_settings, &SettingsService::setWaveformEnabled);
    connect(m_spectral, &SettingToggle::toggled, &m_settings,
            &SettingsService::setWaveformSpectralColorsEnabled);
    connect(m_opacity, &SteppedSlider::valueStepped, &m_settings,
            &SettingsService::setWaveformOpacity);
    connect(m_height, &SteppedSlider::valueStepped, &m_settings,
            &SettingsService::setWaveformHeight);
    connect(m_baseline, &SteppedSlider::valueStepped, &m_settings,
            &SettingsService::setWaveformVerticalPosition);
    connect(m_backdrop, &SteppedSlider::valueStepped, &m_settings,
            &SettingsService::setWaveformBackdropOpacity);
    // The index is used without a bounds check, so the number of empty strings given to
    // SegmentedControl in the initializer list has to match the number of entries in allCases.
    connect(m_timeRange, &SegmentedControl::activated, this, [this](int index) {
        m_settings.setWaveformVisibleTimeRange(
            WaveformVisibleTimeRanges::allCases[static_cast<size_t>(index)]);
    });
    // One signal covers all the settings, so refresh() rewrites each control without asking which
    // value changed.
    connect(&m_controller, &WaveformFeatureController::settingsChanged, this,
            &WaveformSettingsSection::refresh);
    // The signal reports only later changes, so without this first fill the form would have no
    // titles and would not show the current settings.
    updateTexts();
    refresh();
}

// Values are not rewritten here: the percentages from refresh() are formatted without a language.
// The state line keeps its own copy of the language and has to be told separately.
void WaveformSettingsSection::setLanguage(AppLanguage language) {
    if (language == m_language) {
        return;
    }
    m_language = language;
    m_stateLine->setLanguage(language);
    updateTexts();
}

// Writes the strings that depend on m_language, so it has to run again after each change of it.
// Any language other than Russian gets the English text.
void WaveformSettingsSection::updateTexts() {
    const bool ru = m_language == AppLanguage::russian;
    const auto tr = [ru](const char* english, const char* russian) {
        return QString::fromUtf8(ru ? russian : english);
    };
    // Passing no title, rather than an empty one, is how the form tells the section to go without
    // a heading.
    m_section->setTitle(m_showsTitle ? std::optional(tr("Waveform", "Звуковая волна"))
                                     : std::nullopt);
    m_enabled->setTitle(tr("Show waveform", "Показывать волну"));
    m_spectral->setTitle(tr("Frequency colors", "Частотные цвета"));
    m_opacityRow->setTitle(tr("Opacity", "Прозрачность"));
    m_heightRow->setTitle(tr("Height", "Высота"));
    m_baselineRow->setTitle(tr("Baseline Position", "Положение оси"));
    m_baselineRow->setFootnote(
        tr("0 % is the middle of the frame. At either end, half the waveform is visible.",
           "0 % — по центру кадра. На краях видна половина волны."));
    m_backdropRow->setTitle(tr("Backdrop", "Подложка"));
    m_backdropRow->setFootnote(
        tr("A black band behind the waveform, to separate it from the picture.",
           "Чёрная полоса под волной, чтобы отделить её от картинки."));
    m_timeRangeRow->setTitle(tr("Time Range", "Временной диапазон"));
    const QString unit = ru ? QStringLiteral("с") : QStringLiteral("s");
    for (size_t i = 0; i < WaveformVisibleTimeRanges::allCases.size(); ++i) {
        // The enum's numeric value is the number of seconds: a case with the value 5 is labelled
        // "5 s", or "5 с" in Russian.
        const int seconds = static_cast<int>(WaveformVisibleTimeRanges::allCases[i]);
        m_timeRange->segment(static_cast<int>(i))->setText(QString::number(seconds) + u' ' + unit);
    }
}

// Copies the controller's settings into the controls and the value texts beside them. It reads the
// controller, not the service that the controls write to, so the form shows what has been
// published.
void WaveformSettingsSection::refresh() {
    const WaveformSettings& s = m_controller.settings();
    m_enabled->setChecked(s.isEnabled);
    m_parameters->setEnabled(s.isEnabled);
    m_spectral->setChecked(s.usesSpectralColors);
    m_opacity->setSteppedValue(s.opacity);
    m_opacityRow->setValue(SettingsFormat::percent(s.opacity));
    m_height->setSteppedValue(s.heightRatio);
    m_heightRow->setValue(SettingsFormat::percent(s.heightRatio));
    m_baseline->setSteppedValue(s.verticalPosition);
    // Turns the stored position, 0 to 1, into a signed distance from the middle: 0.5 gives 0, 0.75
    // gives 0.5, and the ends 0 and 1 give -1 and 1, which are minus and plus one hundred percent.
    m_baselineRow->setValue(SettingsFormat::signedPercent(2 * (s.verticalPosition - 0.5)));
    m_backdrop->setSteppedValue(s.backdropOpacity);
    m_backdropRow->setValue(SettingsFormat::percent(s.backdropOpacity));
    m_timeRange->setCurrentIndex(timeRangeIndex(s.visibleTimeRange));
}
