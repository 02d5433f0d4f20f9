#pragma once

#include "Platform/AppLanguage.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

// What both slot lists (the timeline's and the import planner's) share of a pocket's look:
// its colours and the prompt a pocket shows while a version hovers over it.
class QPainter;

class SlotPocket {
public:
    SlotPocket() = delete;

    static const QColor& fill();
    static const QColor& stroke();
    static const QColor& dropFill();
    static const QColor& ghostStroke();
    static const QColor& railColor();
    static const QColor& extractStroke();
    // The dark panels' accent colour, which marks drop targets.
    static QColor accent();

    static constexpr double cornerRadius = 9;

    // The slot list's text: the application's font at the size and weight, or the desktop's
    // monospace where digits must line up.
    static QFont font(double pointSize, QFont::Weight weight = QFont::Normal,
                      bool monospaced = false);

    // The dashed zone under the last pocket that takes a version out into a slot of its own,
    // filled and drawn in the accent colour while lit.
    static void paintExtractZone(QPainter& painter, const QRect& bounds, bool lit);

    // The prompt for a version that would become version `position` of the slot.
    static QString dropVersionPrompt(int position, AppLanguage language);

private:
    // The feminine instrumental ordinal that agrees with "версией".
    static QString russianOrdinal(int number);
};
