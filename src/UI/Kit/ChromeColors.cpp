/*
 * Supplies fixed colours for the chrome, apart from the accent, and applies a text colour through
 * a widget's palette.
 */
#include "UI/Kit/ChromeColors.h"

#include <QPalette>
#include <QWidget>

#include <QGuiApplication>
#include <QPalette>

QColor ChromeColors::primary() {
    return QColor(255, 255, 255, 235);
}

QColor ChromeColors::secondary() {
    return QColor(255, 255, 255, 140);
}

QColor ChromeColors::tertiary() {
    // Faint, yet still 3:1 against a dark ground.
    return QColor(255, 255, 255, 110);
}

// Read from the palette at each call, so a later call follows a changed highlight colour.
QColor ChromeColors::accent() {
    return QGuiApplication::palette().color(QPalette::Highlight);
}

QColor ChromeColors::red() {
    return QColor(255, 69, 58);
}

QColor ChromeColors::orange() {
    return QColor(255, 159, 10);
}

QColor ChromeColors::green() {
    return QColor(48, 209, 88);
}

QColor ChromeColors::gray() {
    return QColor(152, 152, 157);
}

void ChromeColors::setTextColor(QWidget& widget, const QColor& color) {
    QPalette palette = widget.palette();
    // Sets the role for the active, inactive and disabled states alike, so disabling the widget
    // does not dim this colour.
    palette.setColor(QPalette::WindowText, color);
    widget.setPalette(palette);
}
