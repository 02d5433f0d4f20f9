/*
 * Paints a button as a capsule with a symbol, a number and a chevron from left to right. show()
 * stores the state and asks for a new layout and a repaint. sizeHint() measures the content and
 * paintEvent() takes the capsule's size from it, so both must use the same gaps, font and side
 * padding.
 */
#include "UI/SlotParts/SlotVersionsDisclosure.h"

#include "UI/Kit/SymbolIcon.h"
#include "UI/SlotParts/SlotPocket.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {

QFont countFont() {
    QFont font(QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace);
    font.setPointSizeF(10);
    font.setWeight(QFont::DemiBold);
    return font;
}

constexpr double stackSize = 9;
constexpr double chevronSize = 7;
constexpr double gap = 3;

} // namespace

SlotVersionsDisclosure::SlotVersionsDisclosure(QWidget* parent)
    : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void SlotVersionsDisclosure::show(int versionCount, bool isExpanded, const QString& tooltip) {
    m_count = versionCount;
    m_isExpanded = isExpanded;
    setToolTip(tooltip);
    // More digits make the capsule wider, so the layout has to read the size hint again; update()
    // alone would only repaint.
    updateGeometry();
    update();
}

QSize SlotVersionsDisclosure::sizeHint() const {
    const QFontMetrics metrics(countFont());
    const double content =
        stackSize + gap + metrics.horizontalAdvance(QString::number(m_count)) + gap + chevronSize;
    // Ten is the padding of 5 on both sides. With a number 6 wide, 9 + 3 + 6 + 3 + 7 = 28, so the
    // hint is 38 wide.
    return {static_cast<int>(std::ceil(content + 10)), metrics.height() + 4};
}

void SlotVersionsDisclosure::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSize natural = sizeHint();
    // The capsule keeps its natural size at the left edge, centred vertically, even in a larger
    // widget.
    const QRectF capsule(0, (height() - natural.height()) / 2.0, natural.width(), natural.height());
    const double radius = capsule.height() / 2;
    QPainterPath shape;
    shape.addRoundedRect(capsule, radius, radius);
    const QColor accent = SlotPocket::accent();
    QColor fill = accent;
    if (!m_isExpanded) {
        fill.setAlphaF(0.14f);
    }
    painter.fillPath(shape, fill);
    if (!m_isExpanded) {
        QColor stroke = accent;
        stroke.setAlphaF(0.55f);
        painter.setPen(QPen(stroke, 0.5));
        painter.drawPath(shape);
    }
    const QColor ink = m_isExpanded ? QColor(Qt::white) : accent;
    double x = capsule.left() + 5;
    const double middle = capsule.center().y();
    painter.save();
    painter.translate(x, middle - stackSize / 2);
    SymbolIcon::draw(painter, QStringLiteral("rectangle.stack.fill"), stackSize, ink);
    painter.restore();
    x += stackSize + gap;
    painter.setFont(countFont());
    painter.setPen(ink);
    const QString count = QString::number(m_count);
    const double countWidth = QFontMetrics(countFont()).horizontalAdvance(count);
    painter.drawText(QRectF(x, capsule.top(), countWidth, capsule.height()), Qt::AlignCenter,
                     count);
    x += countWidth + gap;
    painter.save();
    // Painter transforms act on the drawing in reverse order: the chevron is centred on the
    // origin, turned, then moved into place, so it turns about its own centre.
    painter.translate(x + chevronSize / 2, middle);
    painter.rotate(chevronRotation());
    painter.translate(-chevronSize / 2, -chevronSize / 2);
    SymbolIcon::draw(painter, QStringLiteral("chevron.right"), chevronSize, ink);
    painter.restore();
}
