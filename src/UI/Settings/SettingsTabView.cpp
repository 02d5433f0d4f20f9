/*
 * Shows the form of one settings tab inside a tab body. The constructor and setTab go through
 * build, which replaces body and form together using the current tab and language. A language
 * change keeps the existing form and is passed to it, so the form is not made anew.
 */
#include "UI/Settings/SettingsTabView.h"

#include "UI/Settings/DiagnosticsSettingsSection.h"
#include "UI/Settings/GeneralSettingsSection.h"
#include "UI/Settings/OverlayPresetsSection.h"
#include "UI/Settings/SettingsTabBody.h"
#include "UI/Settings/TimecodeOverlaySettingsSection.h"
#include "UI/Settings/WatermarkSettingsSection.h"
#include "UI/Settings/WaveformSettingsSection.h"

#include <QVBoxLayout>

// The window's tab bar shows its buttons in this order. A new tab needs an entry here, a case in
// build and a branch in setLanguage.
std::vector<SettingsTab> SettingsTabView::availableTabs() {
    return {SettingsTab::general,  SettingsTab::timecode, SettingsTab::watermarks,
            SettingsTab::waveform, SettingsTab::presets,  SettingsTab::diagnostics};
}

SettingsTabView::SettingsTabView(SettingsTab tab, Services services, AppLanguage language,
                                 bool scrolls, TimecodeStyleParameters::FontChoosers choosers,
                                 QWidget* parent)
    : QWidget(parent)
    , m_tab(tab)
    , m_services(services)
    , m_language(language)
    , m_scrolls(scrolls)
    , m_choosers(std::move(choosers)) {
    // Has to exist before build, which adds the body to it.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    build();
}

void SettingsTabView::setTab(SettingsTab tab) {
    // Choosing the tab already shown keeps its form instead of making it anew.
    if (tab == m_tab) {
        return;
    }
    m_tab = tab;
    build();
}

void SettingsTabView::setLanguage(AppLanguage language) {
    if (language == m_language) {
        return;
    }
    // Stored as well as passed on, because the next build makes its form in this language.
    m_language = language;
    // m_form is a plain QWidget pointer, so the form's real type is looked up here and at most one
    // branch runs. A form type without a branch would keep its old language until the tab is built
    // again.
    if (auto* general = qobject_cast<GeneralSettingsSection*>(m_form)) {
        general->setLanguage(language);
    } else if (auto* timecode = qobject_cast<TimecodeOverlaySettingsSection*>(m_form)) {
        timecode->setLanguage(language);
    } else if (auto* watermarks = qobject_cast<WatermarkSettingsSection*>(m_form)) {
        watermarks->setLanguage(language);
    } else if (auto* waveform = qobject_cast<WaveformSettingsSection*>(m_form)) {
        waveform->setLanguage(language);
    } else if (auto* presets = qobject_cast<OverlayPresetsSection*>(m_form)) {
        presets->setLanguage(language);
    } else if (auto* diagnostics = qobject_cast<DiagnosticsSettingsSection*>(m_form)) {
        diagnostics->setLanguage(language);
    }
}

void SettingsTabView::build() {
    // The old form goes with its body, which took it over in addSection. From here until the
    // switch assigns it, m_form points to a deleted widget and must not be used. On the first call
    // m_body is null and the delete does nothing.
    delete m_body;
    m_body = new SettingsTabBody(m_scrolls, this);
    switch (m_tab) {
    case SettingsTab::timecode:
        m_form = new TimecodeOverlaySettingsSection(
            m_services.settings, m_services.timecodeOverlayController, m_language, m_choosers);
        break;
    case SettingsTab::watermarks:
        // The image chooser is always the one from dialogs(), while the font choosers are those
        // given to this view.
        m_form = new WatermarkSettingsSection(
            m_services.settings, m_services.imageWatermarkController,
            m_services.textWatermarkController, m_language,
            {WatermarkSettingsSection::Choosers::dialogs().chooseImage, m_choosers});
        break;
    case SettingsTab::waveform:
        m_form = new WaveformSettingsSection(m_services.settings, m_services.waveformController,
                                             m_language,
                                             /*showsTitle=*/true);
        break;
    case SettingsTab::presets:
        m_form = new OverlayPresetsSection(m_services.settings, m_language);
        break;
    case SettingsTab::diagnostics:
        m_form = new DiagnosticsSettingsSection({m_services.settings, m_services.dawInput,
                                                 m_services.timelineEditor, m_services.mainWindow},
                                                m_language);
        break;
    case SettingsTab::general:
        m_form = new GeneralSettingsSection(m_services.mainWindow, m_services.settings, m_language);
        break;
    }
    // Relies on the switch having set m_form. It has no default, so a new tab without a case would
    // arrive here with the old pointer.
    m_body->addSection(m_form);
    layout()->addWidget(m_body);
}
