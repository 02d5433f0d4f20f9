/*
 * Builds the General tab and ties its four controls to the settings service and the main window's
 * service. A choice goes to a service, whose change signal leads back to one method that sets
 * every control from the stored values, so changes made elsewhere show up here too. Titles are
 * separate: they follow the language handed to setLanguage, not the service's signal. The note
 * under the picture-off row depends on both language and values, so both paths refresh it.
 */
#include "UI/Settings/GeneralSettingsSection.h"

#include "Model/DefaultWindowSize.h"
#include "Model/MainWindowService.h"
#include "Model/SettingsService.h"
#include "Playback/PictureOffAnimationStyle.h"
#include "UI/Kit/SegmentedControl.h"
#include "UI/Settings/SettingRow.h"
#include "UI/Settings/SettingToggle.h"
#include "UI/Settings/SettingsSection.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

QString windowSizeTitle(DefaultWindowSize size, bool ru) {
    switch (size) {
    case DefaultWindowSize::actual:
        return ru ? QStringLiteral("Фактический размер") : QStringLiteral("Actual Size");
    case DefaultWindowSize::half:
        return ru ? QStringLiteral("Половинный размер") : QStringLiteral("Half Size");
    case DefaultWindowSize::quarter:
        return ru ? QStringLiteral("Четверть размера") : QStringLiteral("Quarter Size");
    case DefaultWindowSize::rememberLast:
        return ru ? QStringLiteral("Запомнить последний размер")
                  : QStringLiteral("Remember Last Size");
    case DefaultWindowSize::fullScreen:
        return ru ? QStringLiteral("Полноэкранный режим") : QStringLiteral("Full Screen");
    }
    // Reached only for a value outside the listed cases. With no default in the switch, a compiler
    // can warn when a new case has no title.
    return {};
}

} // namespace

// Both services are kept by reference and must outlive their use here. Each control must stay
// declared before its row, since members are built in declaration order and the row takes the
// control.
GeneralSettingsSection::GeneralSettingsSection(MainWindowService& mainWindow,
                                               SettingsService& settings, AppLanguage language,
                                               QWidget* parent)
    : QWidget(parent)
    , m_mainWindow(mainWindow)
    , m_settings(settings)
    , m_language(language)
    , m_interface(new SettingsSection(QString(), this))
    , m_window(new SettingsSection(QString(), this))
    , m_languageControl(new SegmentedControl({QStringLiteral("RU"), QStringLiteral("EN")}))
    , m_languageRow(new SettingRow(QString(), m_languageControl))
    , m_alwaysOnTop(new SettingToggle(QString()))
    , m_windowSize(new QComboBox)
    , m_windowSizeRow(new SettingRow(QString(), m_windowSize))
    , m_pictureOffControl(new SegmentedControl({QString(), QString()}))
    , m_pictureOffRow(new SettingRow(QString(), m_pictureOffControl)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(m_interface);
    layout->addWidget(m_window);
    m_interface->addRow(m_languageRow);
    m_interface->addRow(m_alwaysOnTop);
    m_window->addRow(m_windowSizeRow);
    m_window->addRow(m_pictureOffRow);
    // Items follow the order of allCases, and each carries its enum value as data. The click
    // handler and updateTexts go by position, updateValues by the data, so the menu must not be
    // sorted or added to elsewhere.
    for (const DefaultWindowSize size : DefaultWindowSizes::allCases) {
        m_windowSize->addItem(QString(), static_cast<int>(size));
    }

    // Segment 0 is RU and 1 is EN, the same mapping updateValues uses in reverse.
    connect(m_languageControl, &SegmentedControl::activated, this, [this](int index) {
        m_settings.setLanguage(index == 0 ? AppLanguage::russian : AppLanguage::english);
    });
    connect(m_alwaysOnTop, &SettingToggle::toggled, &m_mainWindow,
            &MainWindowService::setAlwaysOnTop);
    // QComboBox emits activated for a user's choice only, so setting the index in updateValues
    // does not write back to the service.
    connect(m_windowSize, &QComboBox::activated, this, [this](int index) {
        m_mainWindow.setDefaultWindowSize(DefaultWindowSizes::allCases[static_cast<size_t>(index)]);
    });
    // The index picks from allCases, while updateValues shows crt as segment 0 and updateTexts
    // labels that one "CRT". The order of allCases has to match, or a click would store the other
    // style.
    connect(m_pictureOffControl, &SegmentedControl::activated, this, [this](int index) {
        m_mainWindow.setPictureOffAnimationStyle(
            PictureOffAnimationStyles::allCases[static_cast<size_t>(index)]);
    });

    // This only moves the selected segment; the titles change when setLanguage is called.
    connect(&m_settings, &SettingsService::languageChanged, this,
            &GeneralSettingsSection::updateValues);
    connect(&m_mainWindow, &MainWindowService::alwaysOnTopChanged, this,
            &GeneralSettingsSection::updateValues);
    connect(&m_mainWindow, &MainWindowService::defaultWindowSizeChanged, this,
            &GeneralSettingsSection::updateValues);
    connect(&m_mainWindow, &MainWindowService::pictureOffAnimationStyleChanged, this,
            &GeneralSettingsSection::updateValues);
    connect(&m_mainWindow, &MainWindowService::prefersReducedMotionChanged, this,
            &GeneralSettingsSection::updateReducedMotionNote);

    // Nothing is signalled for the starting state, so titles and values are both filled in here.
    updateTexts();
    updateValues();
}

void GeneralSettingsSection::setLanguage(AppLanguage language) {
    if (language == m_language) {
        return;
    }
    m_language = language;
    updateTexts();
}

void GeneralSettingsSection::updateTexts() {
    const bool ru = m_language == AppLanguage::russian;
    m_interface->setTitle(ru ? QStringLiteral("Интерфейс") : QStringLiteral("Interface"));
    m_window->setTitle(ru ? QStringLiteral("Окно") : QStringLiteral("Window"));
    m_languageRow->setTitle(ru ? QStringLiteral("Язык") : QStringLiteral("Language"));
    m_alwaysOnTop->setTitle(ru ? QStringLiteral("Поверх остальных окон")
                               : QStringLiteral("Always on Top"));
    m_windowSizeRow->setTitle(ru ? QStringLiteral("Размер окна по умолчанию")
                                 : QStringLiteral("Default Window Size"));
    // The items were added from allCases, so each position is a valid index into it.
    for (int i = 0; i < m_windowSize->count(); ++i) {
        m_windowSize->setItemText(
            i, windowSizeTitle(DefaultWindowSizes::allCases[static_cast<size_t>(i)], ru));
    }
    m_pictureOffRow->setTitle(ru ? QStringLiteral("Анимация выключения картинки")
                                 : QStringLiteral("Picture Off Animation"));
    m_pictureOffControl->segment(0)->setText(ru ? QStringLiteral("ЭЛТ") : QStringLiteral("CRT"));
    m_pictureOffControl->segment(1)->setText(ru ? QStringLiteral("Мгновенно")
                                                : QStringLiteral("Instant"));
    updateReducedMotionNote();
}

// Serves four signals, so it reads every value again without asking which one changed.
void GeneralSettingsSection::updateValues() {
    m_languageControl->setCurrentIndex(m_settings.language() == AppLanguage::russian ? 0 : 1);
    m_alwaysOnTop->setChecked(m_mainWindow.alwaysOnTop());
    {
        // Setting the index from code emits currentIndexChanged, which is held back here; the
        // braces end the block before the next control is set. A value missing from the menu makes
        // findData return -1, which leaves nothing selected.
        const QSignalBlocker block(m_windowSize);
        m_windowSize->setCurrentIndex(
            m_windowSize->findData(static_cast<int>(m_mainWindow.defaultWindowSize())));
    }
    // Any style other than crt selects the second segment.
    m_pictureOffControl->setCurrentIndex(
        m_mainWindow.pictureOffAnimationStyle() == PictureOffAnimationStyle::crt ? 0 : 1);
    updateReducedMotionNote();
}

// The note appears only when reduced motion is on and the CRT style is chosen, the one case where
// the choice and what is seen differ. With "Instant" chosen there is nothing to explain, and the
// note is removed.
void GeneralSettingsSection::updateReducedMotionNote() {
    if (!m_mainWindow.prefersReducedMotion() ||
        m_mainWindow.pictureOffAnimationStyle() != PictureOffAnimationStyle::crt) {
        m_pictureOffRow->setFootnote(std::nullopt);
        return;
    }
    m_pictureOffRow->setFootnote(
        m_language == AppLanguage::russian
            ? QStringLiteral("В Linux включено «Уменьшение движения» — выключение остаётся "
                             "мгновенным.")
            : QStringLiteral("Reduce Motion is on in Linux — Picture Off stays instant."));
}
