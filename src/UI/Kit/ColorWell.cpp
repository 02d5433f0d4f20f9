/*
 * Keeps one colour in step between the swatch, the program and a chooser that exists only while
 * open. Picks in the chooser update the swatch and emit colorPicked; setColor updates both
 * silently.
 */
#include "UI/Kit/ColorWell.h"

#include <QColorDialog>
#include <QPainter>
#include <QStyleOptionButton>

ColorWell::ColorWell(QWidget* parent)
    : QPushButton(parent) {
    setFixedSize(44, 22);
    connect(this, &QPushButton::clicked, this, &ColorWell::openDialog);
}

void ColorWell::setColor(const QColor& color) {
    if (color == m_color) {
        return;
    }
    m_color = color;
    if (m_dialog) {
        // Keeps currentColorChanged from firing, so a colour set by the program does not come back
        // as a pick.
        const QSignalBlocker block(m_dialog);
        m_dialog->setCurrentColor(color);
    }
    update();
}

void ColorWell::openDialog() {
    if (!m_dialog) {
        m_dialog = new QColorDialog(m_color, this);
        m_dialog->setOption(QColorDialog::ShowAlphaChannel, false);
        m_dialog->setOption(QColorDialog::DontUseNativeDialog, true);
        // Closing deletes the chooser and so empties m_dialog; the next click builds a new one
        // from the current colour.
        m_dialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_dialog, &QColorDialog::currentColorChanged, this, [this](const QColor& color) {
            if (color.isValid() && color != m_color) {
                m_color = color;
                update();
                emit colorPicked(color);
            }
        });
    }
    m_dialog->show();
    m_dialog->raise();
    m_dialog->activateWindow();
}

void ColorWell::paintEvent(QPaintEvent* event) {
    QPushButton::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF swatch = QRectF(rect()).adjusted(6, 5, -6, -5);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    QColor shown = m_color;
    // The swatch is drawn opaque whatever alpha setColor was given; m_color itself keeps it.
    shown.setAlpha(255);
    painter.setBrush(isEnabled() ? shown : shown.lighter(140));
    painter.drawRoundedRect(swatch, 2, 2);
}
