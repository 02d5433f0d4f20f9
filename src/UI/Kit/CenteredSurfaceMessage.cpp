/*
 * Stacks two centred labels and keeps the message in them alone: the getters read back what
 * setMessage put there. Whether there is a subtitle is held in the second label's hidden state,
 * not in its text.
 */
#include "UI/Kit/CenteredSurfaceMessage.h"

#include "UI/Kit/SurfaceTextStyle.h"

#include <QLabel>
#include <QVBoxLayout>

CenteredSurfaceMessage::CenteredSurfaceMessage(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->setAlignment(Qt::AlignCenter);

    m_title = new QLabel(this);
    m_title->setAlignment(Qt::AlignCenter);
    QColor titleColor = SurfaceTextStyle::primary();
    titleColor.setAlphaF(0.9f);
    SurfaceTextStyle::apply(*m_title, SurfaceTextStyle::font(17, QFont::DemiBold), titleColor);

    m_subtitle = new QLabel(this);
    m_subtitle->setAlignment(Qt::AlignCenter);
    QColor subtitleColor = SurfaceTextStyle::primary();
    subtitleColor.setAlphaF(0.55f);
    SurfaceTextStyle::apply(*m_subtitle, SurfaceTextStyle::font(12), subtitleColor);
    // Hidden from the start, so subtitle() gives none before the first message.
    m_subtitle->hide();

    layout->addWidget(m_title, 0, Qt::AlignHCenter);
    layout->addWidget(m_subtitle, 0, Qt::AlignHCenter);
}

void CenteredSurfaceMessage::setMessage(const QString& title,
                                        const std::optional<QString>& subtitle) {
    m_title->setText(title);
    m_subtitle->setText(subtitle.value_or(QString()));
    // An empty but present subtitle still counts as one and keeps its line.
    m_subtitle->setVisible(subtitle.has_value());
}

QString CenteredSurfaceMessage::title() const {
    return m_title->text();
}

std::optional<QString> CenteredSurfaceMessage::subtitle() const {
    // isHidden() tells whether the label itself was hidden. isVisible() would also be false while
    // the parent is not shown, and a set subtitle would then be lost.
    if (m_subtitle->isHidden()) {
        return std::nullopt;
    }
    return m_subtitle->text();
}
