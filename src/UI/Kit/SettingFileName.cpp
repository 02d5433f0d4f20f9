/*
 * Paints a single line of text in a dimmed window text colour, fitting it to the width the widget
 * has at the moment of painting.
 */
#include "UI/Kit/SettingFileName.h"

#include <QFontMetrics>
#include <QPainter>

SettingFileName::SettingFileName(const QString& text, const QFont& font, QWidget* parent)
    : QWidget(parent) {
    setFont(font);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setText(text);
}

void SettingFileName::setText(const QString& text) {
    // The tooltip test lets the constructor's call through when the text is empty like the initial
    // m_text.
    if (text == m_text && !toolTip().isEmpty()) {
        return;
    }
    m_text = text;
    setToolTip(text);
    updateGeometry();
    update();
}

QString SettingFileName::shownText() const {
    return fontMetrics().elidedText(m_text, Qt::ElideMiddle, width());
}

QSize SettingFileName::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    return {metrics.horizontalAdvance(m_text), metrics.height()};
}

QSize SettingFileName::minimumSizeHint() const {
    // A width of 0 lets a layout squeeze the line below its full length; shownText then shortens
    // it.
    return {0, fontMetrics().height()};
}

void SettingFileName::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The secondary colour of whatever the line sits on.
    QColor secondary = palette().color(QPalette::WindowText);
    // Multiplied, not set, so a colour that is already translucent keeps its share.
    secondary.setAlphaF(secondary.alphaF() * 0.55f);
    painter.setPen(secondary);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}
