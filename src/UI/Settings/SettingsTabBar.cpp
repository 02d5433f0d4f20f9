/*
 * Makes a flat button for each given tab and keeps the buttons in step with the shared selection.
 * A click only sets the selection; its tabChanged signal then runs update, which restyles the
 * buttons, so a tab chosen elsewhere shows in the same way. Restyling and resizing both end in
 * fitTitles, which measures the styled buttons and breaks titles until the row fits.
 */
#include "UI/Settings/SettingsTabBar.h"

#include "UI/Settings/SettingsSelection.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <cstdlib>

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
    // Takes the spare width, so the buttons stay together at the left.
    layout->addStretch(1);
    // This update hides QWidget::update. As a slot it drops the signal's tab and reads the
    // selection instead.
    connect(&m_selection, &SettingsSelection::tabChanged, this, &SettingsTabBar::update);
    // The bar has not been laid out yet; resizeEvent fits the titles again when its width changes.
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

void SettingsTabBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitTitles();
}

void SettingsTabBar::fitTitles() {
    // Titles are whole on one line while the row has room for them; when it has not (longer
    // words of another language, a larger desktop font), the longest titles of several words
    // break onto two lines, one at a time, rather than being cut at the window's edge.
    const QMargins margins = layout()->contentsMargins();
    // A bar 460 wide leaves 460 − 6 − 6 = 448 for the buttons and the gaps between them; six
    // buttons have five gaps of 2, which take 10 of that.
    const int available = width() - margins.left() - margins.right();
    const auto needed = [this] {
        int sum = 0;
        for (const auto& entry : m_buttons) {
            sum += entry.second->sizeHint().width();
        }
        return sum + layout()->spacing() * std::max(0, static_cast<int>(m_buttons.size()) - 1);
    };
    // Each pass starts from the whole titles, so breaks made for a narrower row are undone when it
    // widens.
    for (const auto& [tab, button] : m_buttons) {
        const QString title = SettingsTabs::title(tab, m_language);
        if (button->text() != title) {
            button->setText(title);
        }
    }
    // Each turn uses up one space and measures again, so the loop ends when the row fits or no
    // title has a space left. In the second case the row stays wider than the room it has.
    while (needed() > available) {
        QPushButton* widest = nullptr;
        for (const auto& entry : m_buttons) {
            QPushButton* button = entry.second;
            if (button->text().contains(QLatin1Char(' ')) &&
                (widest == nullptr || button->sizeHint().width() > widest->sizeHint().width())) {
                widest = button;
            }
        }
        if (widest == nullptr) {
            break;
        }
        // The break goes at the space nearest the middle, for two lines of like width.
        QString text = widest->text();
        // "Водяные знаки" has 13 characters, so the middle is 6 and the space at index 7 is taken.
        // Of two spaces equally near, the earlier one wins.
        const qsizetype middle = text.size() / 2;
        qsizetype best = -1;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] == QLatin1Char(' ') &&
                (best < 0 || std::abs(i - middle) < std::abs(best - middle))) {
                best = i;
            }
        }
        // best is set by now, because only a title containing a space can be picked as the widest.
        text[best] = QLatin1Char('\n');
        widest->setText(text);
    }
}

void SettingsTabBar::update() {
    const QColor text = palette().color(QPalette::WindowText);
    // The plate is the text colour at low opacity, so it follows a light or dark palette: black
    // text gives rgba(0, 0, 0, 26).
    const QString plate =
        QStringLiteral("rgba(%1, %2, %3, 26)").arg(text.red()).arg(text.green()).arg(text.blue());
    for (const auto& [tab, button] : m_buttons) {
        const bool selected = tab == m_selection.tab();
        const QString title = SettingsTabs::title(tab, m_language);
        button->setText(title);
        // Holds the whole title, so a line break put into the button's text later does not reach a
        // screen reader.
        button->setAccessibleName(title);
        // 26 of 255 is the plate's 0.1 opacity.
        button->setStyleSheet(
            QStringLiteral("QPushButton { border: none; border-radius: 6px; padding: 5px 8px; "
                           "font-size: 11px; font-weight: %1; background: %2; }")
                .arg(selected ? 600 : 400)
                .arg(selected ? plate : QStringLiteral("transparent")));
    }
    // Must come after the styling: setText above has undone any breaks, and the size hints depend
    // on the weight, which is heavier for the selected tab.
    fitTitles();
}
