/*
 * Builds fonts and shades of white on request and puts them on labels; it keeps no state, so the
 * calls need no order.
 */
#include "UI/Kit/SurfaceTextStyle.h"

#include <QApplication>
#include <QLabel>
#include <cmath>

QFont SurfaceTextStyle::font(double size, QFont::Weight weight) {
    QFont result = QApplication::font();
    // Qt takes whole pixels: 12.5 becomes 13.
    result.setPixelSize(static_cast<int>(std::lround(size)));
    result.setWeight(weight);
    return result;
}

QFont SurfaceTextStyle::headline() {
    return font(13, QFont::DemiBold);
}

QFont SurfaceTextStyle::subheadline() {
    return font(11);
}

QColor SurfaceTextStyle::primary() {
    return QColor(255, 255, 255);
}

QColor SurfaceTextStyle::secondary() {
    QColor color = primary();
    color.setAlphaF(0.55f);
    return color;
}

QColor SurfaceTextStyle::tertiary() {
    // 0.48 white on black is #7a7a7a, 4.8:1.
    QColor color = primary();
    color.setAlphaF(0.48f);
    return color;
}

void SurfaceTextStyle::apply(QLabel& label, const QFont& font, const QColor& color) {
    label.setFont(font);
    // Changes one role in a copy of the label's palette, so its other colours stay. textColor
    // reads the same role back.
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, color);
    label.setPalette(palette);
}

QColor SurfaceTextStyle::textColor(const QLabel& label) {
    return label.palette().color(QPalette::WindowText);
}
