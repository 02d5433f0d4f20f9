/*
 * Stacks a header line, the control and a footnote, with value and footnote hidden until a setter
 * supplies a text. The setters change only the labels; the control is left to whoever made it.
 */
#include "UI/Settings/SettingRow.h"

#include "UI/Settings/SettingFootnote.h"
#include "UI/Settings/SettingsMetrics.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

SettingRow::SettingRow(const QString& title, QWidget* content, QWidget* parent)
    : QWidget(parent)
    , m_title(new QLabel(title, this))
    , m_value(new QLabel(this))
    , m_content(content)
    , m_footnote(new SettingFootnote(QString(), this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    m_title->setFont(SettingsMetrics::labelFont());
    m_title->setWordWrap(true);
    m_title->setTextFormat(Qt::PlainText);
    m_value->setFont(SettingsMetrics::valueFont());
    m_value->setWordWrap(true);
    m_value->setTextFormat(Qt::PlainText);
    m_value->setAlignment(Qt::AlignTrailing | Qt::AlignTop);
    SettingsMetrics::useSecondaryColor(*m_value);
    m_value->hide();
    header->addWidget(m_title, 1, Qt::AlignTop);
    header->addWidget(m_value, 0, Qt::AlignTop);
    layout->addLayout(header);

    // The row becomes the control's parent and deletes it with itself. The control is used
    // unchecked here, so it must not be null.
    content->setParent(this);
    layout->addWidget(content);
    m_footnote->hide();
    layout->addWidget(m_footnote);
}

void SettingRow::setTitle(const QString& title) {
    m_title->setText(title);
}

// With none, the old text stays in the label but is not seen, and the layout gives a hidden widget
// no room.
void SettingRow::setValue(const std::optional<QString>& value) {
    if (value) {
        m_value->setText(*value);
    }
    m_value->setVisible(value.has_value());
}

void SettingRow::setFootnote(const std::optional<QString>& footnote) {
    if (footnote) {
        m_footnote->setText(*footnote);
    }
    m_footnote->setVisible(footnote.has_value());
}
