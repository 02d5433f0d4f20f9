#pragma once

#include <QProxyStyle>

// The application's style: the desktop's own, with check boxes whose square and tick can be told
// from the ground they stand on in any window's palette, light or dark. The desktop's square is
// drawn in its base colour with a faint outline, which all but vanishes on a dark panel; here the
// outline of an empty square and the fill of a checked one stand at least 3.6:1 from the window's
// ground, and the tick as far from its fill.
//
// The keyboard's focus, once the keyboard has moved it, is a solid ring in the accent's hue that
// stands as far from what it is drawn over, where the desktop's style marks it with a tint or a
// shade of an outline that can hardly be seen: round a button, a drop-down, a slider, a text
// field and a list item, round the menu bar's item that Alt has handed the keyboard to, and
// inside a check box's square (in the tick's colour on a checked one).
//
// Main thread only.
class ControlStyle : public QProxyStyle {
    Q_OBJECT
public:
    static constexpr double partRatio = 3.6;
    // The focus ring's width in points.
    static constexpr double focusRingWidth = 2;

    // The focus ring's colour in a window of this palette: the accent, as light or dark as it
    // must be to stand partRatio from the window's ground, its buttons and its fields, and from
    // `over` when given.
    static QColor focusColour(const QPalette& palette, const QColor& over = QColor());

    // The ring along the inside of `rect`, as every control of the application shows the focus.
    static void paintFocusRing(QPainter& painter, const QRect& rect, const QColor& colour);

    // Takes over the style of that name (the desktop's when empty).
    explicit ControlStyle(const QString& baseStyleName = QString());

    // Makes it the application's style, over the desktop's; once is enough.
    static void install();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;
};
