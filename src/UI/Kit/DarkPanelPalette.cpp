/*
 * Builds the fixed dark palette of the panels and puts it on a widget. The single-colour functions
 * supply the text, ground and link colours that palette() spreads over Qt's colour roles, so code
 * that paints by hand and Qt's own controls draw from the same values. apply() makes a fresh
 * palette at each call; no state is kept.
 */
#include "UI/Kit/DarkPanelPalette.h"

#include "UI/Kit/ChromeColors.h"

#include <QWidget>

QColor DarkPanelPalette::ground() {
    return QColor(30, 30, 32);
}

QColor DarkPanelPalette::primary() {
    return ChromeColors::primary();
}

QColor DarkPanelPalette::secondary() {
    return ChromeColors::secondary();
}

QColor DarkPanelPalette::tertiary() {
    return ChromeColors::tertiary();
}

QColor DarkPanelPalette::accent() {
    return QColor(64, 156, 255);
}

QPalette DarkPanelPalette::palette() {
    const QColor control(58, 58, 62);
    QPalette colours;
    // Active and Inactive get equal colours, so a panel looks the same when its window loses
    // activation.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        colours.setColor(group, QPalette::Window, ground());
        colours.setColor(group, QPalette::Base, QColor(22, 22, 24));
        colours.setColor(group, QPalette::AlternateBase, QColor(38, 38, 41));
        colours.setColor(group, QPalette::WindowText, primary());
        colours.setColor(group, QPalette::Text, primary());
        colours.setColor(group, QPalette::BrightText, Qt::white);
        colours.setColor(group, QPalette::PlaceholderText, secondary());
        colours.setColor(group, QPalette::Button, control);
        colours.setColor(group, QPalette::ButtonText, primary());
        // Deeper than accent() because white text lies on it: white has a contrast of about 5.6:1
        // here, but only about 2.8:1 on accent().
        colours.setColor(group, QPalette::Highlight, QColor(10, 100, 210));
        colours.setColor(group, QPalette::HighlightedText, Qt::white);
        colours.setColor(group, QPalette::Link, accent());
        colours.setColor(group, QPalette::ToolTipBase, control);
        colours.setColor(group, QPalette::ToolTipText, primary());
        colours.setColor(group, QPalette::Light, QColor(90, 90, 96));
        colours.setColor(group, QPalette::Midlight, QColor(70, 70, 75));
        colours.setColor(group, QPalette::Mid, QColor(48, 48, 52));
        colours.setColor(group, QPalette::Dark, QColor(16, 16, 18));
        colours.setColor(group, QPalette::Shadow, Qt::black);
    }
    // Without these three a disabled control would take its ground from the inherited palette,
    // which may be light.
    colours.setColor(QPalette::Disabled, QPalette::Window, ground());
    colours.setColor(QPalette::Disabled, QPalette::Base, QColor(22, 22, 24));
    colours.setColor(QPalette::Disabled, QPalette::Button, control);
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText}) {
        // Translucent white takes on what lies beneath: alpha 110 of 255 over ground() gives
        // roughly (127, 127, 128).
        colours.setColor(QPalette::Disabled, role, QColor(255, 255, 255, 110));
    }
    colours.setColor(QPalette::Disabled, QPalette::Highlight, QColor(70, 70, 75));
    colours.setColor(QPalette::Disabled, QPalette::HighlightedText, QColor(255, 255, 255, 110));
    return colours;
}

void DarkPanelPalette::apply(QWidget& widget) {
    widget.setPalette(palette());
    // A plain child widget does not paint its Window colour by itself; without this its parent
    // would show through.
    widget.setAutoFillBackground(true);
}
