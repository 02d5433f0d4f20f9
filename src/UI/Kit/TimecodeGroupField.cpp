#include "UI/Kit/TimecodeGroupField.h"

#include "UI/Kit/ChromeColors.h"
#include "UI/Kit/SegmentedTimecodeControl.h"

#include <QMouseEvent>
#include <QWheelEvent>

TimecodeGroupField::TimecodeGroupField(int group, SegmentedTimecodeControl& owner)
    : QLabel(QStringLiteral("00"), &owner)
    , m_group(group)
    , m_owner(owner) {
    setFixedWidth(width);
    setAlignment(Qt::AlignCenter);
    setAutoFillBackground(true);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setFocusPolicy(Qt::NoFocus);
}

void TimecodeGroupField::show(const QString& text, bool isPlaceholder, bool isSelected) {
    m_isShowingPlaceholder = isPlaceholder;
    m_isSelected = isSelected;
    if (this->text() != text) {
        setText(text);
    }
    QPalette colours = palette();
    QColor background = Qt::transparent;
    QColor foreground = isPlaceholder ? m_owner.placeholderColour() : m_owner.textColour();
    if (isSelected) {
        background = palette().color(QPalette::Highlight);
        background.setAlphaF(0.72f);
        foreground = palette().color(QPalette::HighlightedText);
    }
    colours.setColor(QPalette::Window, background);
    colours.setColor(QPalette::WindowText, foreground);
    setPalette(colours);
}

void TimecodeGroupField::mousePressEvent(QMouseEvent* event) {
    m_owner.groupClicked(m_group);
    event->accept();
}

void TimecodeGroupField::wheelEvent(QWheelEvent* event) {
    // A trackpad reports pixels, a wheel whole notches.
    const bool precise = !event->pixelDelta().isNull();
    const double deltaY = precise ? event->pixelDelta().y() : event->angleDelta().y();
    m_owner.groupScrolled(m_group, deltaY, precise);
    event->accept();
}
