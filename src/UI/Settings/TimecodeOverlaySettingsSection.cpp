/*
 * Builds two stacked sections once and afterwards only changes what they show. A gesture in a
 * control goes to a setter of the settings service, and no handler here touches another control in
 * response. When the controller emits settingsChanged, refresh() reads its settings and pushes
 * them into the switch, menu, segments and sliders. Titles that depend on the language are set by
 * updateTexts(), while the style section's title depends on the settings and is set by refresh().
 */
#include "UI/Settings/TimecodeOverlaySettingsSection.h"

#include "Model/SettingsService.h"
#include "Overlay/TimecodeOverlayController.h"
#include "UI/Kit/SegmentedControl.h"
#include "UI/Kit/SteppedSlider.h"
#include "UI/Settings/SettingRow.h"
#include "UI/Settings/SettingToggle.h"
#include "UI/Settings/SettingsFormat.h"
#include "UI/Settings/SettingsSection.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

QString TimecodeOverlaySettingsSection::displayName(TimecodeOverlayStyle style) {
    switch (style) {
    case TimecodeOverlayStyle::classic:
        return QStringLiteral("Classic");
    case TimecodeOverlayStyle::mono:
        return QStringLiteral("Mono");
    case TimecodeOverlayStyle::led:
        return QStringLiteral("LED");
    case TimecodeOverlayStyle::burnIn:
        return QStringLiteral("Burn-In");
    case TimecodeOverlayStyle::nixie:
        return QStringLiteral("Nixie");
    case TimecodeOverlayStyle::custom:
        return QStringLiteral("Custom");
    }
    // A value outside the enumerators above gives a null QString, so a menu item or title made
    // from it is blank.
    return {};
}

// Members are initialised in the order the header declares them, so each control must be declared
// before the row that takes its pointer: m_style before m_styleRow, m_opacity before m_opacityRow.
TimecodeOverlaySettingsSection::TimecodeOverlaySettingsSection(
    SettingsService& settings, TimecodeOverlayController& controller, AppLanguage language,
    TimecodeStyleParameters::FontChoosers choosers, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_controller(controller)
    , m_language(language)
    , m_timecodeSection(new SettingsSection(QString(), this))
    , m_enabled(new SettingToggle(QString()))
    , m_sharedRows(new QWidget)
    , m_style(new QComboBox)
    , m_styleRow(new SettingRow(QString(), m_style))
    , m_position(new SegmentedControl(OverlayPositions::allTexts()))
    , m_positionRow(new SettingRow(QString(), m_position))
    , m_fontSize(new SteppedSlider(18, 84, 1))
    , m_fontSizeRow(new SettingRow(QString(), m_fontSize))
    , m_opacity(new SteppedSlider(0.25, 1, 0.05))
    , m_opacityRow(new SettingRow(QString(), m_opacity))
    , m_styleSection(new SettingsSection(QString(), this))
    , m_parameters(
          new TimecodeStyleParameters(settings, controller, language, std::move(choosers))) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(m_timecodeSection);
    layout->addWidget(m_styleSection);

    // The four rows share one container so that refresh() can disable them with a single call.
    auto* shared = new QVBoxLayout(m_sharedRows);
    shared->setContentsMargins(0, 0, 0, 0);
    shared->setSpacing(12);
    shared->addWidget(m_styleRow);
    shared->addWidget(m_positionRow);
    shared->addWidget(m_fontSizeRow);
    shared->addWidget(m_opacityRow);
    m_timecodeSection->addRow(m_enabled);
    m_timecodeSection->addRow(m_sharedRows);
    m_styleSection->addRow(m_parameters);
    // Each item carries its enum value as data, so a choice is read back from the item and does
    // not depend on the order of the menu.
    for (const TimecodeOverlayStyle style : TimecodeOverlayStyles::allCases) {
        m_style->addItem(displayName(style), static_cast<int>(style));
    }

    connect(m_enabled, &SettingToggle::toggled, &m_settings,
            &SettingsService::setTimecodeOverlayEnabled);
    // QComboBox emits activated for a user's choice only, so the setCurrentIndex() call in
    // refresh() does not write the style back.
    connect(m_style, &QComboBox::activated, this, [this](int index) {
        m_settings.setTimecodeOverlayStyle(
            static_cast<TimecodeOverlayStyle>(m_style->itemData(index).toInt()));
    });
    // The segments are built from allTexts() and the index is looked up in allCases, so both lists
    // must keep the same order.
    connect(m_position, &SegmentedControl::activated, this, [this](int index) {
        m_settings.setTimecodeOverlayPosition(
            OverlayPositions::allCases[static_cast<size_t>(index)]);
    });
    connect(m_fontSize, &SteppedSlider::valueStepped, &m_settings,
            &SettingsService::setTimecodeOverlayFontSize);
    connect(m_opacity, &SteppedSlider::valueStepped, &m_settings,
            &SettingsService::setTimecodeOverlayOpacity);
    connect(&m_controller, &TimecodeOverlayController::settingsChanged, this,
            &TimecodeOverlaySettingsSection::refresh);

    // The rows were built with empty titles and the signal reports later changes only, so both
    // calls are needed to fill the tab the first time.
    updateTexts();
    refresh();
}

void TimecodeOverlaySettingsSection::setLanguage(AppLanguage language) {
    if (language == m_language) {
        return;
    }
    m_language = language;
    updateTexts();
    // The parameter form keeps its own copy of the language and has to be told separately.
    m_parameters->setLanguage(language);
}

void TimecodeOverlaySettingsSection::updateTexts() {
    const bool ru = m_language == AppLanguage::russian;
    m_timecodeSection->setTitle(ru ? QStringLiteral("Таймкод") : QStringLiteral("Timecode"));
    m_enabled->setTitle(ru ? QStringLiteral("Показывать таймкод")
                           : QStringLiteral("Timecode overlay"));
    m_styleRow->setTitle(ru ? QStringLiteral("Стиль") : QStringLiteral("Style"));
    m_positionRow->setTitle(ru ? QStringLiteral("Позиция") : QStringLiteral("Position"));
    m_fontSizeRow->setTitle(ru ? QStringLiteral("Размер шрифта") : QStringLiteral("Font size"));
    m_opacityRow->setTitle(ru ? QStringLiteral("Прозрачность") : QStringLiteral("Opacity"));
}

void TimecodeOverlaySettingsSection::refresh() {
    const TimecodeOverlaySettings& settings = m_controller.settings();
    m_enabled->setChecked(settings.isEnabled);
    // Disabling a parent widget disables its children. The switch sits outside both disabled
    // widgets, so it can still turn the overlay back on.
    m_sharedRows->setEnabled(settings.isEnabled);
    m_styleSection->setEnabled(settings.isEnabled);
    {
        // setCurrentIndex() emits currentIndexChanged when the index moves; the blocker keeps the
        // menu silent until the end of this scope.
        const QSignalBlocker block(m_style);
        m_style->setCurrentIndex(m_style->findData(static_cast<int>(settings.style)));
    }
    const auto position = std::find(OverlayPositions::allCases.begin(),
                                    OverlayPositions::allCases.end(), settings.position);
    // The distance from the start of allCases is the segment's index, the reverse of the lookup in
    // the activated handler: the third position gives 2.
    m_position->setCurrentIndex(static_cast<int>(position - OverlayPositions::allCases.begin()));
    m_fontSize->setSteppedValue(settings.fontSize);
    m_fontSizeRow->setValue(SettingsFormat::points(settings.fontSize));
    m_opacity->setSteppedValue(settings.opacity);
    m_opacityRow->setValue(SettingsFormat::percent(settings.opacity));
    m_styleSection->setTitle(displayName(settings.style));
}
