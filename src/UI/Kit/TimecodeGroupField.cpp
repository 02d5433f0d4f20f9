/*
 * Shows one group's digits as a label and passes clicks and scrolling to the owning control, which
 * calls show() with the text and state to display. The field never changes the value itself. Its
 * colours travel through its own palette and are worked out afresh on each show().
 */
#include "UI/Kit/TimecodeGroupField.h"

#include "UI/Kit/ChromeColors.h"
#include "UI/Kit/ContrastColours.h"
#include "UI/Kit/ControlStyle.h"
#include "UI/Kit/DarkPanelPalette.h"
#include "UI/Kit/SegmentedTimecodeControl.h"

#include <QMouseEvent>
#include <QWheelEvent>

TimecodeGroupField::TimecodeGroupField(int group, SegmentedTimecodeControl& owner)
    : QLabel(QStringLiteral("00"), &owner)
    , m_group(group)
    , m_owner(owner) {
    setFixedWidth(width);
    setAlignment(Qt::AlignCenter);
    // Without this the label would not paint the Window colour that show() sets.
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
        using namespace ContrastColours;
        // The selected group is where the keyboard is: it stands 3:1 or more from the ground the
        // control lies on, dark under the chrome's light digits, else the window's.
        const QColor ground = m_owner.textColour().lightnessF() > 0.5
                                  ? DarkPanelPalette::ground()
                                  : over(palette().color(QPalette::Window), Qt::black);
        const QColor accent = over(palette().color(QPalette::Highlight), ground);
        background = accent;
        background.setAlphaF(0.72f);
        // The fill is translucent, so its blend with the ground is what counts: a blend at 2.4:1
        // is replaced through reaching(), one at exactly 3.0 stays.
        if (contrast(over(background, ground), ground) < 3.0) {
            background = reaching(accent, {ground}, ControlStyle::partRatio);
        }
        // Judged against the final background, so this has to follow the replacement above.
        foreground =
            firstReaching({palette().color(QPalette::HighlightedText), Qt::white, Qt::black},
                          over(background, ground), 4.5);
    }
    colours.setColor(QPalette::Window, background);
    colours.setColor(QPalette::WindowText, foreground);
    setPalette(colours);
}

void TimecodeGroupField::mousePressEvent(QMouseEvent* event) {
    m_owner.groupClicked(m_group);
    // Accepted, so the press does not travel on to the parent control as well.
    event->accept();
}

void TimecodeGroupField::wheelEvent(QWheelEvent* event) {
    // A trackpad reports pixels, a wheel whole notches.
    const bool precise = !event->pixelDelta().isNull();
    // The units differ: one notch of a common wheel gives 120 in angleDelta, while a pixel delta
    // of 3 arrives as 3. The flag tells the control which it got.
    const double deltaY = precise ? event->pixelDelta().y() : event->angleDelta().y();
    m_owner.groupScrolled(m_group, deltaY, precise);
    event->accept();
}
