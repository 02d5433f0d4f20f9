#include "UI/Kit/ControlStyle.h"

#include "UI/Kit/ContrastColours.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

namespace {

void drawCheckBox(const QStyleOption& option, QPainter& painter) {
    using namespace ContrastColours;
    const QPalette& palette = option.palette;
    const QColor ground = over(palette.color(QPalette::Window), Qt::black);
    const QColor text = over(palette.color(QPalette::WindowText), ground);
    const bool enabled = option.state.testFlag(QStyle::State_Enabled);
    const bool checked = option.state.testFlag(QStyle::State_On);
    const bool partly = option.state.testFlag(QStyle::State_NoChange);
    const bool pressed = option.state.testFlag(QStyle::State_Sunken);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    constexpr double penWidth = 1.5;
    const QRectF square =
        QRectF(option.rect).adjusted(penWidth / 2, penWidth / 2, -penWidth / 2, -penWidth / 2);
    const double radius = std::max(2.0, square.width() / 5);

    QColor outline;
    QColor fill;
    QColor mark;
    if (!enabled) {
        // An inactive control is drawn faint, as the desktop draws it, but still as a square.
        outline = mix(ground, text, 0.35);
        fill = over(palette.color(QPalette::Base), ground);
        mark = outline;
    } else if (checked || partly) {
        fill = reaching(palette.color(QPalette::Highlight),
                        {ground, over(palette.color(QPalette::HighlightedText), ground)},
                        ControlStyle::partRatio);
        outline = fill;
        mark = firstReaching({over(palette.color(QPalette::HighlightedText), ground), ground, text},
                             fill, ControlStyle::partRatio);
    } else {
        outline = reaching(mix(ground, text, 0.55), {ground}, ControlStyle::partRatio);
        fill = over(palette.color(QPalette::Base), ground);
        mark = outline;
    }
    if (pressed && enabled) {
        fill = mix(fill, outline, 0.25);
    }
    painter.setPen(QPen(outline, penWidth));
    painter.setBrush(fill);
    painter.drawRoundedRect(square, radius, radius);

    if (checked || partly) {
        const QRectF r = square;
        QPainterPath path;
        if (partly) {
            path.moveTo(r.left() + r.width() * 0.25, r.center().y());
            path.lineTo(r.right() - r.width() * 0.25, r.center().y());
        } else {
            path.moveTo(r.left() + r.width() * 0.22, r.top() + r.height() * 0.52);
            path.lineTo(r.left() + r.width() * 0.42, r.top() + r.height() * 0.72);
            path.lineTo(r.left() + r.width() * 0.78, r.top() + r.height() * 0.28);
        }
        painter.setPen(
            QPen(mark, std::max(1.6, r.width() / 7), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
    painter.restore();
}

} // namespace

ControlStyle::ControlStyle(const QString& baseStyleName)
    : QProxyStyle(baseStyleName.isEmpty() ? nullptr : QStyleFactory::create(baseStyleName)) {}

void ControlStyle::install() {
    if (qobject_cast<ControlStyle*>(QApplication::style()) != nullptr) {
        return;
    }
    QApplication::setStyle(new ControlStyle(QApplication::style()->name()));
}

void ControlStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget) const {
    if (element == PE_IndicatorCheckBox && option != nullptr && painter != nullptr) {
        drawCheckBox(*option, *painter);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}
