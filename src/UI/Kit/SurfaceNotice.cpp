/*
 * Stacks two centred labels on a plate, the upper one bolder and brighter. The labels themselves
 * hold the texts, so setLines and the getters go straight to them.
 */
#include "UI/Kit/SurfaceNotice.h"

#include "UI/Kit/SurfaceTextStyle.h"

#include <QLabel>
#include <QVBoxLayout>

SurfaceNotice::SurfaceNotice(QWidget* parent)
    : MaterialPanel(plateRadius, parent) {
    // Covers the labels as well, so clicks reach whatever lies beneath the plate.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Keeps a layout from stretching the plate beyond what its two lines and the padding need.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(horizontalPadding, verticalPadding, horizontalPadding,
                               verticalPadding);
    layout->setSpacing(spacing);

    m_first = new QLabel(this);
    m_first->setAlignment(Qt::AlignCenter);
    SurfaceTextStyle::apply(*m_first, SurfaceTextStyle::font(11, QFont::DemiBold),
                            SurfaceTextStyle::primary());
    m_second = new QLabel(this);
    m_second->setAlignment(Qt::AlignCenter);
    SurfaceTextStyle::apply(*m_second, SurfaceTextStyle::font(10), SurfaceTextStyle::secondary());

    layout->addWidget(m_first, 0, Qt::AlignHCenter);
    layout->addWidget(m_second, 0, Qt::AlignHCenter);
}

void SurfaceNotice::setLines(const QString& first, const QString& second) {
    m_first->setText(first);
    m_second->setText(second);
}

QString SurfaceNotice::firstLine() const {
    return m_first->text();
}

QString SurfaceNotice::secondLine() const {
    return m_second->text();
}
