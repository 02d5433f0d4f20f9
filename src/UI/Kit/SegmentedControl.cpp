#include "UI/Kit/SegmentedControl.h"

#include "UI/Kit/ContrastColours.h"
#include "UI/Kit/ControlStyle.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionToolButton>
#include <QToolButton>

namespace {

// One segment, drawn by the control rather than by the desktop's style: the desktop draws a
// chosen tool button a shade darker than the others, which can hardly be seen. The chosen
// segment is filled with the window's accent, shifted in lightness until it stands at least
// SegmentedControl::chosenRatio from the segments beside it and from the window's ground, and its
// text in whichever of the accent's text colour and the ground reads on that fill.
class Segment : public QToolButton {
public:
    Segment(const QString& text, QWidget* parent)
        : QToolButton(parent) {
        setText(text);
        setCheckable(true);
        setAutoRaise(false);
        setToolButtonStyle(Qt::ToolButtonTextOnly);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAttribute(Qt::WA_Hover);
    }

    // Where the segment stands in its row: its outer corners are rounded.
    bool isFirst = false;
    bool isLast = false;

protected:
    void paintEvent(QPaintEvent*) override {
        using namespace ContrastColours;
        const SegmentedControl::Colours colours = SegmentedControl::coloursFor(palette());
        const bool enabled = isEnabled();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        constexpr double radius = 5;
        QPainterPath shape;
        shape.setFillRule(Qt::WindingFill);
        shape.addRoundedRect(box, radius, radius);
        // The inner sides are square: the segments join.
        if (!isFirst) {
            shape.addRect(box.adjusted(0, 0, -box.width() / 2, 0));
        }
        if (!isLast) {
            shape.addRect(box.adjusted(box.width() / 2, 0, 0, 0));
        }
        shape = shape.simplified();

        QColor fill = isChecked() ? colours.chosen : colours.segment;
        QColor text = isChecked() ? colours.chosenText : colours.text;
        if (!enabled) {
            fill = mix(fill, colours.segment, isChecked() ? 0.6 : 0);
            text = mix(text, fill, 0.55);
        } else if (isDown()) {
            fill = mix(fill, colours.text, 0.12);
        } else if (underMouse() && !isChecked()) {
            fill = mix(fill, colours.text, 0.06);
        }
        painter.fillPath(shape, fill);
        painter.setPen(QPen(colours.outline, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
        // The focus is a ring inside the segment, clear of its outline, in a colour that stands
        // out from its fill: the chosen colour on a segment not chosen, and on the chosen one the
        // colour of its text.
        if (hasFocus()) {
            constexpr double width = ControlStyle::focusRingWidth;
            constexpr double inset = 1.5 + width / 2;
            const QRectF ring = box.adjusted(inset, inset, -inset, -inset);
            painter.setPen(QPen(isChecked() ? colours.chosenText : colours.chosen, width));
            painter.drawRoundedRect(ring, radius - inset / 2, radius - inset / 2);
        }
        painter.setPen(text);
        painter.setFont(font());
        painter.drawText(rect().adjusted(4, 0, -4, 0), Qt::AlignCenter,
                         fontMetrics().elidedText(this->text(), Qt::ElideRight, width() - 8));
    }
};

} // namespace

SegmentedControl::Colours SegmentedControl::coloursFor(const QPalette& palette) {
    using namespace ContrastColours;
    Colours colours;
    const QColor ground = over(palette.color(QPalette::Window), Qt::black);
    colours.segment = over(palette.color(QPalette::Button), ground);
    colours.text = over(palette.color(QPalette::ButtonText), colours.segment);
    colours.outline = mix(colours.segment, colours.text, 0.3);
    const QColor accentText = over(palette.color(QPalette::HighlightedText), ground);
    const QColor accent = palette.color(QPalette::Highlight);
    // The accent with its own text where both reach their ratios; on a dark ground the accent
    // must be light to stand out from the segments, and the ground's colour reads on it.
    if (const auto withItsText = reaching(
            accent,
            {{colours.segment, chosenRatio}, {ground, chosenRatio}, {accentText, textRatio}})) {
        colours.chosen = *withItsText;
        colours.chosenText = accentText;
    } else {
        colours.chosen = reaching(accent, {colours.segment, ground}, chosenRatio);
        colours.chosenText =
            firstReaching({ground, colours.text, Qt::black, Qt::white}, colours.chosen, textRatio);
    }
    return colours;
}

SegmentedControl::SegmentedControl(const QStringList& labels, QWidget* parent)
    : QWidget(parent)
    , m_group(new QButtonGroup(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < labels.size(); ++i) {
        auto* segment = new Segment(labels[i], this);
        segment->isFirst = i == 0;
        segment->isLast = i == labels.size() - 1;
        m_group->addButton(segment, i);
        layout->addWidget(segment);
    }
    m_group->setExclusive(true);
    connect(m_group, &QButtonGroup::idClicked, this, &SegmentedControl::activated);
}

int SegmentedControl::count() const {
    return static_cast<int>(m_group->buttons().size());
}

int SegmentedControl::currentIndex() const {
    return m_group->checkedId();
}

void SegmentedControl::setCurrentIndex(int index) {
    if (QAbstractButton* button = m_group->button(index)) {
        button->setChecked(true);
        return;
    }
    // An exclusive group keeps one button checked; clearing it needs the exclusivity lifted.
    if (QAbstractButton* checked = m_group->checkedButton()) {
        m_group->setExclusive(false);
        checked->setChecked(false);
        m_group->setExclusive(true);
    }
}

QAbstractButton* SegmentedControl::segment(int index) const {
    return m_group->button(index);
}
