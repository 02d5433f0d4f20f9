#include "UI/Settings/SettingsTabBar.h"

#include "UI/Settings/SettingsSelection.h"

#include <QHBoxLayout>
#include <QPushButton>

SettingsTabBar::SettingsTabBar(SettingsSelection& selection, std::vector<SettingsTab> tabs,
                               AppLanguage language, QWidget* parent)
    : QWidget(parent)
    , m_selection(selection)
    , m_language(language) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(2);
    for (const SettingsTab tab : tabs) {
        auto* button = new QPushButton(this);
        button->setFlat(true);
        button->setCursor(Qt::ArrowCursor);
        button->setFocusPolicy(Qt::TabFocus);
        layout->addWidget(button, 0, Qt::AlignVCenter);
        m_buttons[tab] = button;
        connect(button, &QPushButton::clicked, this, [this, tab] { m_selection.setTab(tab); });
    }
    layout->addStretch(1);
    connect(&m_selection, &SettingsSelection::tabChanged, this, &SettingsTabBar::update);
    update();
}

void SettingsTabBar::setLanguage(AppLanguage language) {
    if (language == m_language) {
        return;
    }
    m_language = language;
    update();
}

QPushButton* SettingsTabBar::button(SettingsTab tab) const {
    const auto found = m_buttons.find(tab);
    return found == m_buttons.end() ? nullptr : found->second;
}

void SettingsTabBar::update() {
    const QColor text = palette().color(QPalette::WindowText);
    const QString plate =
        QStringLiteral("rgba(%1, %2, %3, 26)").arg(text.red()).arg(text.green()).arg(text.blue());
    for (const auto& [tab, button] : m_buttons) {
        const bool selected = tab == m_selection.tab();
        const QString title = SettingsTabs::title(tab, m_language);
        button->setText(title);
        button->setAccessibleName(title);
        // 26 of 255 is the plate's 0.1 opacity.
        button->setStyleSheet(
            QStringLiteral("QPushButton { border: none; border-radius: 6px; padding: 5px 8px; "
                           "font-size: 11px; font-weight: %1; background: %2; }")
                .arg(selected ? 600 : 400)
                .arg(selected ? plate : QStringLiteral("transparent")));
    }
}
