/*
 * Pairs a check box that has no text of its own with a separate label, because the label can wrap.
 * The box holds the state; clicks on either part end in the box's clicked signal, which is passed
 * on as toggled.
 */
#include "UI/Settings/SettingToggle.h"

#include "UI/Settings/SettingFootnote.h"
#include "UI/Settings/SettingsMetrics.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

class ToggleTitle : public QLabel {
public:
    ToggleTitle(const QString& text, QCheckBox* box, QWidget* parent)
        : QLabel(text, parent)
        , m_box(box) {}

protected:
    // Acts on release, and only inside the label, so dragging off cancels the click as on a
    // button. click() is used rather than setChecked() because it also emits clicked.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            m_box->isEnabled()) {
            m_box->click();
        }
    }

private:
    QCheckBox* m_box;
};

} // namespace

SettingToggle::SettingToggle(const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_box(new QCheckBox(this))
    , m_title(new ToggleTitle(title, m_box, this))
    , m_footnote(new SettingFootnote(QString(), this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    m_title->setFont(SettingsMetrics::labelFont());
    m_title->setWordWrap(true);
    m_title->setTextFormat(Qt::PlainText);
    m_box->setAccessibleName(title);
    line->addWidget(m_box, 0, Qt::AlignTop);
    line->addWidget(m_title, 1, Qt::AlignTop);
    layout->addLayout(line);
    m_footnote->hide();
    layout->addWidget(m_footnote);
    // clicked, unlike the box's own toggled signal, is not emitted by setChecked(), so values set
    // by code are not reported.
    connect(m_box, &QCheckBox::clicked, this, &SettingToggle::toggled);
}

void SettingToggle::setTitle(const QString& title) {
    m_title->setText(title);
    m_box->setAccessibleName(title);
}

void SettingToggle::setFootnote(const std::optional<QString>& footnote) {
    if (footnote) {
        m_footnote->setText(*footnote);
    }
    m_footnote->setVisible(footnote.has_value());
}

void SettingToggle::setChecked(bool checked) {
    // Also silences the box's own change signals for anyone connected to it through checkBox().
    const QSignalBlocker block(m_box);
    m_box->setChecked(checked);
}

bool SettingToggle::isChecked() const {
    return m_box->isChecked();
}
