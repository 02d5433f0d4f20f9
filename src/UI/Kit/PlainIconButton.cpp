/*
 * Shows a named symbol as the icon of a style-sheet-flattened tool button and remembers the name
 * and colour, so that setSymbol can recognise an equal request. Painting is left to QToolButton,
 * and paintEvent adds a focus ring on top, its ground chosen from the symbol's remembered colour.
 */
#include "UI/Kit/PlainIconButton.h"

#include "UI/Kit/ControlStyle.h"
#include "UI/Kit/DarkPanelPalette.h"
#include "UI/Kit/SymbolIcon.h"

#include <QPainter>
#include <cmath>

PlainIconButton::PlainIconButton(const QString& symbolName, double symbolSize, const QColor& color,
                                 QWidget* parent)
    : QToolButton(parent)
    , m_symbolSize(symbolSize) {
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setAutoRaise(true);
    setCursor(Qt::ArrowCursor);
    setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; "
                                 "padding: 1px; }"));
    // Rounded up so that a fractional symbol size still fits: 12.5 gives a 13-pixel square.
    const int side = static_cast<int>(std::ceil(symbolSize));
    setIconSize(QSize(side, side));
    setSymbol(symbolName, color);
}

void PlainIconButton::setSymbol(const QString& name, const QColor& color) {
    // The null check lets an equal call through while the button has no icon yet.
    if (name == m_symbolName && color == m_symbolColor && !icon().isNull()) {
        return;
    }
    m_symbolName = name;
    m_symbolColor = color;
    setIcon(SymbolIcon::icon(name, m_symbolSize, color));
}

void PlainIconButton::paintEvent(QPaintEvent* event) {
    QToolButton::paintEvent(event);
    // The style sheet that keeps the button bare leaves its focus unmarked.
    if (!hasFocus() || !window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        return;
    }
    const QPalette ground =
        m_symbolColor.lightnessF() > 0.5 ? DarkPanelPalette::palette() : window()->palette();
    QPainter painter(this);
    ControlStyle::paintFocusRing(painter, rect(), ControlStyle::focusColour(ground));
}
