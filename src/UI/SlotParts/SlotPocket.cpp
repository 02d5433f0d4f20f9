/*
 * Supplies the fonts, colours, prompt texts and extract zone painting for slot lists. Most colours
 * are white at a low opacity, built once on first use and returned by reference; the accent is
 * read from the palette on each call. The painting takes its lit state as an argument and keeps
 * none.
 */
#include "UI/SlotParts/SlotPocket.h"

#include "UI/Kit/DarkPanelPalette.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace {

QColor whiteAt(double opacity) {
    QColor colour(Qt::white);
    colour.setAlphaF(static_cast<float>(opacity));
    return colour;
}

} // namespace

QFont SlotPocket::font(double pointSize, QFont::Weight weight, bool monospaced) {
    QFont result;
    if (monospaced) {
        result.setFamily(QStringLiteral("monospace"));
        // The hint lets Qt pick another fixed-width face where no family has this name.
        result.setStyleHint(QFont::Monospace);
    }
    result.setPointSizeF(pointSize);
    result.setWeight(weight);
    return result;
}

const QColor& SlotPocket::fill() {
    static const QColor colour = whiteAt(0.028);
    return colour;
}

const QColor& SlotPocket::stroke() {
    static const QColor colour = whiteAt(0.1);
    return colour;
}

const QColor& SlotPocket::dropFill() {
    // Runs on the first call only, so the tint keeps the accent of that moment.
    static const QColor colour = [] {
        QColor c = accent();
        c.setAlphaF(0.14f);
        return c;
    }();
    return colour;
}

const QColor& SlotPocket::ghostStroke() {
    static const QColor colour = whiteAt(0.28);
    return colour;
}

const QColor& SlotPocket::railColor() {
    static const QColor colour = whiteAt(0.16);
    return colour;
}

const QColor& SlotPocket::extractStroke() {
    static const QColor colour = whiteAt(0.22);
    return colour;
}

QColor SlotPocket::accent() {
    return DarkPanelPalette::accent();
}

QString SlotPocket::dropVersionPrompt(int position, AppLanguage language) {
    if (language == AppLanguage::russian) {
        return QStringLiteral("↳  положить в этот слот ") + russianOrdinal(position) +
               QStringLiteral(" версией");
    }
    return QStringLiteral("↳  drop into this slot as version ") + QString::number(position);
}

// Gives feminine instrumental forms to agree with the prompt's last word; 3 gives "третьей".
// Anything outside 2 to 9, such as 1 or 10, gets the wording for "one more".
QString SlotPocket::russianOrdinal(int number) {
    switch (number) {
    case 2:
        return QStringLiteral("второй");
    case 3:
        return QStringLiteral("третьей");
    case 4:
        return QStringLiteral("четвёртой");
    case 5:
        return QStringLiteral("пятой");
    case 6:
        return QStringLiteral("шестой");
    case 7:
        return QStringLiteral("седьмой");
    case 8:
        return QStringLiteral("восьмой");
    case 9:
        return QStringLiteral("девятой");
    default:
        return QStringLiteral("ещё одной");
    }
}

void SlotPocket::paintExtractZone(QPainter& painter, const QRect& bounds, bool lit) {
    painter.setRenderHint(QPainter::Antialiasing);
    if (lit) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(bounds), cornerRadius, cornerRadius);
        painter.fillPath(shape, dropFill());
    }
    QPen pen(lit ? accent() : extractStroke(), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    // Dash lengths count in pen widths, so at width 1 this draws 4 and skips 3.
    pen.setDashPattern({4.0, 3.0});
    painter.setPen(pen);
    // The pen is centred on its path, so half a unit of inset keeps the stroke inside the bounds:
    // a width of 100 is outlined from 0.5 to 99.5. The radius shrinks equally to stay concentric
    // with the fill.
    painter.drawRoundedRect(QRectF(bounds).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5,
                            cornerRadius - 0.5);
}
