#pragma once

#include <QColor>
#include <QPalette>

class QWidget;

// The one dark palette of the panels that belong with the picture: the slot list, the import
// planner and the control bar's panels. Their pockets and texts are whites of several
// strengths made for a dark ground, so the panels bring that ground with them instead of
// taking the desktop's, which may be light. Every text colour here keeps at least 4.5:1 (body)
// or 3:1 (dimmed) against the ground with a pocket's fill over it.
//
// Main thread only.
struct DarkPanelPalette {
    DarkPanelPalette() = delete;

    static QColor ground();
    // Body text, dimmed secondary text and the faintest readable text.
    static QColor primary();
    static QColor secondary();
    static QColor tertiary();
    // A blue light enough to be read as text on the ground.
    static QColor accent();
    static QPalette palette();
    // Gives the widget and everything in it the palette, and fills its ground.
    static void apply(QWidget& widget);
};
