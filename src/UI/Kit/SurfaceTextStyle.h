#pragma once

#include <QColor>
#include <QFont>

class QLabel;

// The type and colours of the texts drawn over the picture area. The area is always dark, so
// the levels of emphasis are shades of white, whatever the desktop's theme.
//
// Sizes are given in device-independent pixels (what the window's layout measures in), so a
// message keeps its size against the picture on any screen density.
class SurfaceTextStyle {
public:
    // The system font at the size, with the weight.
    static QFont font(double size, QFont::Weight weight = QFont::Normal);
    // A heading over the picture (size 13, semibold) and the line under it (size 11).
    static QFont headline();
    static QFont subheadline();

    static QColor primary();
    // Second and third level of emphasis: dimmer white. Even the third is an instruction a
    // newcomer must read: it stays at least 4.5:1 on the black picture, and what sets it below
    // the second is its smaller, lighter type.
    static QColor secondary();
    static QColor tertiary();

    // Gives the label the font and the text colour.
    static void apply(QLabel& label, const QFont& font, const QColor& color);
    // The colour the label's text is drawn in.
    static QColor textColor(const QLabel& label);
};
