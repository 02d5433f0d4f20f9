#include "UI/Kit/ControlStyle.h"

#include "UI/Kit/ContrastColours.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>
#include <cmath>
#include <optional>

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

    // The square has no room around it: the focus is a ring just inside its outline, in the
    // tick's colour on a checked square and the accent on an empty one.
    if (enabled && option.state.testFlag(QStyle::State_HasFocus) &&
        option.state.testFlag(QStyle::State_KeyboardFocusChange)) {
        const QColor ring = checked || partly ? mark : ControlStyle::focusColour(palette, fill);
        // Whole pixels, clear of the outline's: an antialiased ring of this size blurs into it.
        constexpr double width = ControlStyle::focusRingWidth;
        const double inset = std::ceil(penWidth) + width / 2;
        const QRectF inner = QRectF(option.rect).adjusted(inset, inset, -inset, -inset);
        painter.setPen(QPen(ring, width));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(inner, 1.5, 1.5);
    }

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

bool showsFocus(const QStyleOption& option) {
    return option.state.testFlag(QStyle::State_HasFocus) &&
           option.state.testFlag(QStyle::State_KeyboardFocusChange) &&
           option.state.testFlag(QStyle::State_Enabled);
}

// The focus ring's colour for a control of `widget`: a style sheet's background (a tab's plate,
// or none at all) lies over the ground of the window the control is in, which the palette of
// the control alone does not tell.
QColor focusColourFor(const QStyleOption& option, const QWidget* widget) {
    if (widget == nullptr) {
        return ControlStyle::focusColour(option.palette);
    }
    const QPalette& window = widget->window()->palette();
    const QColor ground = ContrastColours::over(window.color(QPalette::Window), Qt::black);
    return ControlStyle::focusColour(
        window, ContrastColours::over(option.palette.color(QPalette::Button), ground));
}

// The darkest and the lightest colour the desktop's style paints where a button's ring goes
// (its two outer pixels inside the outline, corners aside): its face is a gradient with a lighter
// line along the top, all lighter than the button colour of its palette on a dark desktop, so
// that a ring that stands from the palette's colours alone can all but vanish on it.
struct FaceRange {
    QColor darkest;
    QColor lightest;
};

std::optional<FaceRange> faceUnderRing(const QStyle& base, const QStyleOption& option,
                                       const QWidget* widget, const QColor& ground) {
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(&option);
    const QSize size = option.rect.size();
    if (button == nullptr || size.width() < 12 || size.height() < 12) {
        return std::nullopt;
    }
    QImage face(size, QImage::Format_RGB32);
    face.fill(ground);
    QStyleOptionButton unfocused = *button;
    unfocused.rect = QRect(QPoint(), size);
    unfocused.state &= ~(QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange);
    {
        QPainter painter(&face);
        base.drawPrimitive(QStyle::PE_PanelButtonCommand, &unfocused, &painter, widget);
    }
    // The ring lies along the inside of the face's rectangle, one pixel in.
    const QRect ring = face.rect().adjusted(1, 1, -1, -1);
    constexpr int band = static_cast<int>(ControlStyle::focusRingWidth);
    constexpr int corner = 5;
    std::optional<FaceRange> range;
    const auto take = [&](int x, int y) {
        const QColor colour = QColor::fromRgb(face.pixel(x, y));
        if (!range) {
            range = FaceRange{colour, colour};
            return;
        }
        const double luminance = ContrastColours::luminance(colour);
        if (luminance < ContrastColours::luminance(range->darkest)) {
            range->darkest = colour;
        }
        if (luminance > ContrastColours::luminance(range->lightest)) {
            range->lightest = colour;
        }
    };
    for (int step = 0; step < band; ++step) {
        for (int x = ring.left() + corner; x <= ring.right() - corner; ++x) {
            take(x, ring.top() + step);
            take(x, ring.bottom() - step);
        }
        for (int y = ring.top() + corner; y <= ring.bottom() - corner; ++y) {
            take(ring.left() + step, y);
            take(ring.right() - step, y);
        }
    }
    return range;
}

// A button's ring stands from the window's colours and from the face it is drawn over; a default
// button wears the accent in its outline, next to its ring, and the ring stands from that too.
QColor buttonFocusColour(const QStyle& base, const QStyleOption& option, const QWidget* widget) {
    if (widget == nullptr) {
        return focusColourFor(option, widget);
    }
    using ContrastColours::over;
    const QPalette& window = widget->window()->palette();
    const QColor ground = over(window.color(QPalette::Window), Qt::black);
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(&option);
    const bool isDefault =
        button != nullptr && button->features.testFlag(QStyleOptionButton::DefaultButton);
    const QColor next = isDefault ? option.palette.color(QPalette::Highlight)
                                  : option.palette.color(QPalette::Button);
    const std::optional<FaceRange> face = faceUnderRing(base, option, widget, ground);
    if (!face) {
        return ControlStyle::focusColour(window, next);
    }
    const QColor buttonColour = over(window.color(QPalette::Button), ground);
    const QColor field = over(window.color(QPalette::Base), ground);
    return ContrastColours::reaching(
        window.color(QPalette::Highlight),
        {ground, buttonColour, field, over(next, ground), face->darkest, face->lightest},
        ControlStyle::partRatio);
}

void drawFocusRing(const QRect& rect, const QColor& colour, QPainter& painter) {
    ControlStyle::paintFocusRing(painter, rect, colour);
}

} // namespace

void ControlStyle::paintFocusRing(QPainter& painter, const QRect& rect, const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    constexpr double width = focusRingWidth;
    const QRectF ring = QRectF(rect).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    painter.setPen(QPen(colour, width));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(ring, 4, 4);
    painter.restore();
}

QColor ControlStyle::focusColour(const QPalette& palette, const QColor& over) {
    using ContrastColours::reaching;
    const QColor ground = ContrastColours::over(palette.color(QPalette::Window), Qt::black);
    const QColor button = ContrastColours::over(palette.color(QPalette::Button), ground);
    const QColor field = ContrastColours::over(palette.color(QPalette::Base), ground);
    const QColor under = over.isValid() ? ContrastColours::over(over, ground) : ground;
    return reaching(palette.color(QPalette::Highlight), {ground, button, field, under}, partRatio);
}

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
    if (option == nullptr || painter == nullptr) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    switch (element) {
    case PE_FrameFocusRect:
        // A check box marks its focus in its square. A button's ring goes round the whole
        // button, not tight round its text.
        if (qobject_cast<const QCheckBox*>(widget) == nullptr &&
            option->state.testFlag(State_KeyboardFocusChange)) {
            const bool isButton = qobject_cast<const QAbstractButton*>(widget) != nullptr;
            drawFocusRing(isButton ? widget->rect() : option->rect, focusColourFor(*option, widget),
                          *painter);
        }
        return;
    case PE_PanelButtonCommand:
        // The desktop's style marks a focused button by a shade of its outline alone.
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if (showsFocus(*option)) {
            drawFocusRing(option->rect.adjusted(1, 1, -1, -1),
                          buttonFocusColour(*baseStyle(), *option, widget), *painter);
        }
        return;
    case PE_FrameLineEdit:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if (showsFocus(*option)) {
            drawFocusRing(option->rect, focusColourFor(*option, widget), *painter);
        }
        return;
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
}

void ControlStyle::drawControl(ControlElement element, const QStyleOption* option,
                               QPainter* painter, const QWidget* widget) const {
    QProxyStyle::drawControl(element, option, painter, widget);
    // The menu bar's item that has the keyboard with its menu still closed, after Alt: the
    // desktop's style marks only an open menu's title.
    if (element == CE_MenuBarItem && option != nullptr && painter != nullptr && widget != nullptr &&
        widget->hasFocus() && option->state.testFlag(State_Selected) &&
        !option->state.testFlag(State_Sunken)) {
        drawFocusRing(option->rect, focusColourFor(*option, widget), *painter);
    }
    // A text field's or list's frame, round the view it scrolls: the ring fills the frame.
    if (element == CE_ShapedFrame && option != nullptr && painter != nullptr &&
        qobject_cast<const QAbstractScrollArea*>(widget) != nullptr && showsFocus(*option)) {
        const auto* area = static_cast<const QAbstractScrollArea*>(widget);
        if (area->frameWidth() >= 2) {
            drawFocusRing(option->rect, focusColourFor(*option, widget), *painter);
        }
    }
}

void ControlStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                      QPainter* painter, const QWidget* widget) const {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    if (option == nullptr || painter == nullptr || !showsFocus(*option)) {
        return;
    }
    // A drop-down's and a slider's focus, which the desktop's style marks by a shade alone.
    if (control == CC_ComboBox || control == CC_Slider) {
        drawFocusRing(option->rect, focusColourFor(*option, widget), *painter);
    }
}
