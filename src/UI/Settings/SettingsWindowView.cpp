/*
 * Lays out the settings window's content and ties it to the selection and the settings service. A
 * tab change goes from the selection straight to the tab view, while the tab bar listens to the
 * selection by itself. A language change runs updateLanguage, which hands the new language to the
 * bar, the tab view and the title callback.
 */
#include "UI/Settings/SettingsWindowView.h"

#include "Model/SettingsService.h"
#include "UI/Settings/SettingsSelection.h"
#include "UI/Settings/SettingsTabBar.h"
#include "UI/Settings/SettingsTabView.h"

#include <QFrame>
#include <QVBoxLayout>

// The initialisers depend on the members' declaration order: m_language is read through
// m_settings, and the bar and the tab view are then made with m_language.
SettingsWindowView::SettingsWindowView(Services services, SettingsSelection& selection,
                                       std::function<void(const QString& title)> onTitleChange,
                                       TimecodeStyleParameters::FontChoosers choosers,
                                       QWidget* parent)
    : QWidget(parent)
    , m_settings(services.settings)
    , m_onTitleChange(std::move(onTitleChange))
    , m_language(m_settings.language())
    , m_tabBar(new SettingsTabBar(selection, SettingsTabView::availableTabs(), m_language, this))
    , m_tabView(new SettingsTabView(selection.tab(), services, m_language, /*scrolls=*/true,
                                    std::move(choosers), this)) {
    // This width is the class's constant 460, which hides QWidget::width().
    setFixedWidth(width);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(m_tabBar);
    layout->addWidget(divider);
    // The stretch of 1 gives the form the height left by the bar and the divider.
    layout->addWidget(m_tabView, 1);

    // The tab view was made on selection.tab(), so only later changes have to be carried over.
    connect(&selection, &SettingsSelection::tabChanged, m_tabView, &SettingsTabView::setTab);
    connect(&m_settings, &SettingsService::languageChanged, this,
            &SettingsWindowView::updateLanguage);
    if (m_onTitleChange) {
        m_onTitleChange(windowTitle(m_language));
    }
}

QString SettingsWindowView::windowTitle(AppLanguage language) {
    return language == AppLanguage::russian ? QStringLiteral("Настройки Orsan")
                                            : QStringLiteral("Orsan Settings");
}

void SettingsWindowView::updateLanguage() {
    // Read before the calls below, which all use the stored value.
    m_language = m_settings.language();
    m_tabBar->setLanguage(m_language);
    m_tabView->setLanguage(m_language);
    if (m_onTitleChange) {
        m_onTitleChange(windowTitle(m_language));
    }
}
