#pragma once

#include <QProxyStyle>

// The application's style: the desktop's own, with check boxes whose square and tick can be told
// from the ground they stand on in any window's palette, light or dark. The desktop's square is
// drawn in its base colour with a faint outline, which all but vanishes on a dark panel; here the
// outline of an empty square and the fill of a checked one stand at least 3.6:1 from the window's
// ground, and the tick as far from its fill.
//
// Main thread only.
class ControlStyle : public QProxyStyle {
    Q_OBJECT
public:
    static constexpr double partRatio = 3.6;

    // Takes over the style of that name (the desktop's when empty).
    explicit ControlStyle(const QString& baseStyleName = QString());

    // Makes it the application's style, over the desktop's; once is enough.
    static void install();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};
