#pragma once

#include <QColor>

class QWidget;

// The colours of the texts and symbols of the chrome over the picture. The chrome sits on the
// dark material plate, so its primary colour is a near white and its secondary colour a
// dimmer one; the accent colour is the desktop's highlight colour.
//
// Main thread only (the accent colour reads the application's palette).
struct ChromeColors {
    ChromeColors() = delete;

    static QColor primary();
    static QColor secondary();
    // The faintest text: placeholders, hints and glyphs that only decorate.
    static QColor tertiary();
    static QColor accent();
    static QColor red();
    static QColor orange();
    static QColor green();
    static QColor gray();

    // Draws the widget's texts in the colour.
    static void setTextColor(QWidget& widget, const QColor& color);
};
