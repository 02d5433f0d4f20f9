/*
 * Stacks the rows in a vertical layout below a header widget that holds both the title label and
 * the divider. Hiding that one widget takes away both, along with the spacing under them.
 */
#include "UI/Settings/SettingsSection.h"

#include "UI/Settings/SettingsMetrics.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

SettingsSection::SettingsSection(const std::optional<QString>& title, QWidget* parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
    , m_header(new QWidget(this))
    , m_title(new QLabel(m_header))
    , m_divider(new QFrame(m_header)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(12);
    auto* header = new QVBoxLayout(m_header);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(4);
    m_title->setFont(SettingsMetrics::sectionTitleFont());
    m_title->setWordWrap(true);
    // Keeps a title with characters such as "<" from being read as rich text.
    m_title->setTextFormat(Qt::PlainText);
    m_divider->setFrameShape(QFrame::HLine);
    m_divider->setFrameShadow(QFrame::Sunken);
    header->addWidget(m_title);
    header->addWidget(m_divider);
    m_layout->addWidget(m_header);
    setTitle(title);
}

void SettingsSection::setTitle(const std::optional<QString>& title) {
    if (title) {
        m_title->setText(*title);
    }
    // An empty string still counts as a title and shows the divider. Without a title the label
    // keeps its former text, hidden.
    m_header->setVisible(title.has_value());
}

void SettingsSection::addRow(QWidget* row) {
    m_layout->addWidget(row);
}
