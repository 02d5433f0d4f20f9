#include "UI/Kit/PlainIconButton.h"

#include "UI/Kit/SymbolIcon.h"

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
    const int side = static_cast<int>(std::ceil(symbolSize));
    setIconSize(QSize(side, side));
    setSymbol(symbolName, color);
}

void PlainIconButton::setSymbol(const QString& name, const QColor& color) {
    if (name == m_symbolName && color == m_symbolColor && !icon().isNull()) {
        return;
    }
    m_symbolName = name;
    m_symbolColor = color;
    setIcon(SymbolIcon::icon(name, m_symbolSize, color));
}
