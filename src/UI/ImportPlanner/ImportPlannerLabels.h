#pragma once

#include "UI/ImportPlanner/ImportPlannerMark.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <vector>

class MiddleElidedLabel;
class QLabel;
class QLayout;
class QWidget;

// The small texts the planner's rows are made of: a size, a weight, a colour and perhaps the
// monospaced face, one line that gives way when the row is narrow.
struct ImportPlannerLabels {
    ImportPlannerLabels() = delete;

    static QLabel* make(const QString& text, double pointSize, QFont::Weight weight,
                        const QColor& color, bool monospaced, QWidget* parent);
    // A name on one line, shortened in the middle when the row has no room for all of it.
    static MiddleElidedLabel* makeName(const QString& text, double pointSize, QFont::Weight weight,
                                       const QColor& color, QWidget* parent);
    static void setColor(QLabel& label, const QColor& color);
    // The window's label colours, from the application's palette: the planner is a window of
    // its own, not chrome over the picture.
    static QColor primary();
    static QColor secondary();
    // The faintest text: glyphs that only decorate.
    static QColor tertiary();
    static QColor accent();
    static QColor color(ImportPlannerMark::Tone tone);
    // Replaces the marks in the row's layout: each at 9 points, in its tone, dimmed as the texts
    // of a row drawn at that opacity are.
    static void fillMarks(QWidget& row, const std::vector<ImportPlannerMark>& marks,
                          double rowOpacity = 1.0);
    // The colour of a text in a row drawn dimmed. Whites fade with the row, but never below the
    // faintest that still reads at 3:1 on the row's ground; a coloured notice keeps its colour,
    // which it needs at full strength to be read.
    static QColor dimmed(const QColor& color, double opacity);
    // A copy of the colour at that opacity.
    static QColor faded(QColor color, double opacity);
};
