/*
 * Draws a band of cards and turns the pointer on it into clicks, card drags and tool tips.
 * Painting, hit testing and dragging each ask currentLayout(), which combines the inputs, the
 * area's width and the drag session, so what is drawn and what can be hit agree. The inner area
 * passes press, move and release to the strip, which keeps the gesture's state; a session begins
 * once the pointer has travelled far enough on a draggable card. Results leave through the
 * callbacks, and the owner answers with setInputs().
 */
#include "UI/Navigator/PictureNavigatorStrip.h"

#include "UI/Kit/ContrastColours.h"
#include "UI/Kit/MaterialPanel.h"
#include "UI/Kit/SegmentedControl.h"
#include "UI/Kit/SurfaceTextStyle.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <cmath>

namespace {

QFont stripFont(double size, QFont::Weight weight) {
    return SurfaceTextStyle::font(size, weight);
}

// The pixel size is a whole number in Qt, so a fraction in the size is cut off.
QFont monospacedFont(double size, QFont::Weight weight) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(static_cast<int>(size));
    font.setWeight(weight);
    return font;
}

QPainterPath roundedRect(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// The translucent plate darkened further, so the ruler reads over a bright picture.
class DarkenedMaterial : public MaterialPanel {
public:
    explicit DarkenedMaterial(QWidget* parent)
        : MaterialPanel(12, parent) {
        // The plate covers the whole strip, so it lets the mouse through instead of taking the
        // events itself.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        // The base plate must come first: the black, at 115 of 255 or about 45 per cent, is laid
        // over what it has painted.
        MaterialPanel::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(roundedRect(QRectF(rect()), 12), QColor(0, 0, 0, 115));
    }
};

// Leaves the painter's font, pen and brush changed and sets no clip of its own; paintCard() wraps
// the call in save, clip and restore.
void paintCardLabel(QPainter& painter, const PictureNavigatorStripLayout::CardLook& look,
                    const PictureNavigatorStripLayout::Palette& palette) {
    const QRectF& rect = look.rect;
    using LabelKind = PictureNavigatorStripLayout::LabelKind;
    switch (look.label) {
    case LabelKind::none:
        return;
    case LabelKind::unavailableMark:
        painter.setFont(stripFont(9, QFont::Bold));
        painter.setPen(palette.orange);
        painter.drawText(rect, Qt::AlignCenter, QStringLiteral("?"));
        return;
    case LabelKind::twoVersions: {
        const QRectF inner = rect.adjusted(4, 0, -4, 0);
        double lineHeight = 0;
        std::vector<QFont> fonts;
        for (const auto& line : look.lines) {
            fonts.push_back(stripFont(8, line.isActive ? QFont::DemiBold : QFont::Normal));
            // Both weights share the height of the tallest line, so the rows stay evenly spaced
            // whichever one is active.
            lineHeight = std::max(lineHeight, QFontMetricsF(fonts.back()).height());
        }
        double y = rect.center().y() - lineHeight * static_cast<double>(look.lines.size()) / 2;
        for (size_t i = 0; i < look.lines.size(); ++i) {
            // Each line is measured in its own font, because the heavier weight is wider and has
            // to be shortened sooner.
            const QFontMetricsF metrics(fonts[i]);
            painter.setFont(fonts[i]);
            painter.setPen(look.lines[i].color);
            painter.drawText(
                QRectF(inner.left(), y, inner.width(), lineHeight),
                Qt::AlignLeft | Qt::AlignVCenter,
                metrics.elidedText(look.lines[i].text, Qt::ElideMiddle, inner.width()));
            y += lineHeight;
        }
        return;
    }
    case LabelKind::oneRow: {
        const QFont font = stripFont(9, look.isNameBold ? QFont::DemiBold : QFont::Normal);
        const QFontMetricsF metrics(font);
        // A dot 4 wide and a gap of 3 are taken from the name's room beforehand. A card 60 wide
        // leaves 60 - 8 - 7 = 45 for the name with a dot, 52 without. A card too narrow for its
        // margins gets 0, not a negative width.
        const double dotRoom = look.showsVersionDot ? 4 + 3 : 0;
        const double room = std::max(0.0, rect.width() - 8 - dotRoom);
        const QString text = metrics.elidedText(look.name, Qt::ElideMiddle, room);
        painter.setFont(font);
        painter.setPen(look.nameColor);
        const QRectF textRect(rect.left() + 4, rect.top(), room, rect.height());
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text);
        if (look.showsVersionDot) {
            // The dot follows the end of the shown text, not the card's edge. On a card 60 wide
            // starting at 0, a name 30 wide puts it at 4 + 30 + 3 = 37; a name filling its 45 puts
            // it at 52, so it ends at 56 and keeps the right margin of 4.
            const double x = rect.left() + 4 + std::min(metrics.horizontalAdvance(text), room) + 3;
            QColor accent = palette.accent;
            accent.setAlphaF(accent.alphaF() * 0.9f);
            painter.setPen(Qt::NoPen);
            painter.setBrush(accent);
            painter.drawEllipse(QRectF(x, rect.center().y() - 2, 4, 4));
        }
        return;
    }
    }
}

// Paints from the bottom up: base, fill with outline, selection ring, label. The base goes under
// the fill so that a see-through fill mixes with it and not with the ruler or cards beneath.
void paintCard(QPainter& painter, const PictureNavigatorStripLayout::CardLook& look,
               const PictureNavigatorStripLayout::Palette& palette) {
    const QPainterPath body = roundedRect(look.rect, 3);
    painter.fillPath(body, look.base);
    QPen pen(look.stroke, look.strokeWidth);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(look.fill);
    painter.drawPath(body);
    if (look.isSelected) {
        QColor ring = palette.primary;
        ring.setAlphaF(ring.alphaF() * 0.9f);
        painter.setPen(QPen(ring, 1));
        painter.setBrush(Qt::NoBrush);
        // The ring lies 2 outside the card, and its radius grows by the same 2, from 3 to 5, so
        // the two curves run parallel.
        painter.drawPath(roundedRect(look.rect.adjusted(-2, -2, 2, 2), 5));
    }
    // The clip keeps a label inside its card. Without the restore it would still be in force for
    // the next card and cut that one off.
    painter.save();
    painter.setClipRect(look.rect);
    paintCardLabel(painter, look, palette);
    painter.restore();
}

} // namespace

// The band of the strip: paints the layout and turns the pointer into clicks and card drags.
class PictureNavigatorStripArea : public QWidget {
public:
    explicit PictureNavigatorStripArea(PictureNavigatorStrip& strip)
        : QWidget(&strip)
        , m_strip(strip) {
        setFixedHeight(static_cast<int>(PictureNavigatorStripLayout::stripHeight));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override {
        return {200, static_cast<int>(PictureNavigatorStripLayout::stripHeight)};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // Taken once for the whole paint, so ticks, cards, ghost and readout come from the same
        // state.
        const PictureNavigatorStripLayout layout = m_strip.currentLayout();
        const auto palette = PictureNavigatorStripLayout::Palette::of(m_strip.palette(),
                                                                      m_strip.m_inputs.appearance);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);

        painter.setFont(PictureNavigatorStripLayout::labelFont());
        // Measured after the font is set, since the label rectangles below are sized from these
        // numbers.
        const QFontMetricsF labelMetrics(painter.font());
        for (const auto& tick : layout.ticks()) {
            if (tick.label) {
                painter.setPen(palette.secondary);
                painter.drawText(
                    QRectF(tick.labelPosition, QSizeF(labelMetrics.horizontalAdvance(*tick.label),
                                                      labelMetrics.height())),
                    Qt::AlignLeft | Qt::AlignTop, *tick.label);
            }
            QColor mark = palette.secondary;
            // Multiplies the palette colour's own alpha instead of replacing it, so a translucent
            // colour stays translucent at full tick opacity.
            mark.setAlphaF(static_cast<float>(mark.alphaF() * tick.opacity));
            painter.fillRect(tick.rect, mark);
        }
        painter.fillRect(layout.baseline(), layout.baselineColor());

        // Drawn before the cards, so a card lying at the landing place covers the ghost. The dash
        // lengths count in pen widths: 3 drawn, 2 left out.
        if (const auto& ghost = layout.ghost()) {
            QPen pen(ghost->stroke, 1);
            pen.setDashPattern({3, 2});
            pen.setMiterLimit(10);
            painter.setPen(pen);
            painter.setBrush(ghost->fill);
            painter.drawPath(roundedRect(ghost->rect, 3));
        }

        // The dragged card goes over everything else of the area, the playhead included.
        for (const auto& look : layout.cards()) {
            if (!look.isLifted) {
                paintCard(painter, look, palette);
            }
        }

        if (layout.playheadX()) {
            painter.fillRect(layout.playheadRect(), QColor(255, 255, 255, 217));
        }

        if (const auto& readout = layout.readout()) {
            const QFont font = monospacedFont(9, QFont::DemiBold);
            const QFontMetricsF metrics(font);
            const QSizeF text(metrics.horizontalAdvance(readout->text), metrics.height());
            // The plate is the text's size plus 4 at each side and 1 above and below. Text of 40
            // by 12 gets a plate of 48 by 14, and the same insets on drawing give back exactly 40
            // by 12.
            const QRectF plate(readout->topLeft, text + QSizeF(8, 2));
            painter.setPen(Qt::NoPen);
            painter.fillPath(roundedRect(plate, 3), QColor(0, 0, 0, 140));
            painter.setFont(font);
            painter.setPen(readout->color);
            painter.drawText(plate.adjusted(4, 1, -4, -1), Qt::AlignLeft | Qt::AlignVCenter,
                             readout->text);
        }
        for (const auto& look : layout.cards()) {
            if (look.isLifted) {
                paintCard(painter, look, palette);
            }
        }
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            m_strip.pressed(event->position());
        }
    }
    // A move event names no button of its own, so the held buttons are asked. Qt keeps sending
    // moves to the pressed widget when the pointer leaves it, so positions may lie outside the
    // band.
    void mouseMoveEvent(QMouseEvent* event) override {
        if (event->buttons() & Qt::LeftButton) {
            m_strip.moved(event->position());
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            m_strip.released(event->position());
        }
    }

    bool event(QEvent* event) override {
        if (event->type() == QEvent::ToolTip) {
            const auto* help = static_cast<QHelpEvent*>(event);
            // cardAt() gives a pointer, so the layout is kept in a variable for as long as the
            // pointer is used.
            const PictureNavigatorStripLayout layout = m_strip.currentLayout();
            const auto* look = layout.cardAt(help->pos());
            if (look != nullptr && !look->help.isEmpty()) {
                // The rectangle makes Qt take the tip down once the pointer leaves the card. It is
                // rounded outwards, so a card from 10.4 to 20.2 counts as 10 to 21.
                QToolTip::showText(help->globalPos(), look->help, this, look->rect.toAlignedRect());
            } else {
                // Takes down a tip left from another card; ignoring the event lets Qt offer it to
                // the parent widget.
                QToolTip::hideText();
                event->ignore();
            }
            return true;
        }
        return QWidget::event(event);
    }

private:
    PictureNavigatorStrip& m_strip;
};

PictureNavigatorStrip::PictureNavigatorStrip(QWidget* parent)
    : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The backdrop is in no layout: layoutBackdrop() sizes it, and lowering it keeps it beneath
    // the header and the area.
    m_material = new DarkenedMaterial(this);
    m_material->lower();

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(horizontalPadding, verticalPadding, horizontalPadding,
                              verticalPadding);
    stack->setSpacing(rowSpacing);

    m_header = new QWidget(this);
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_title = new QLabel(m_header);
    m_title->setFont(stripFont(8, QFont::DemiBold));
    row->addWidget(m_title);
    row->addStretch(1);
    m_snapLabel = new QLabel(m_header);
    m_snapLabel->setFont(stripFont(8, QFont::DemiBold));
    row->addWidget(m_snapLabel);
    auto* picker = new QWidget(m_header);
    picker->setFixedWidth(pickerWidth);
    auto* segments = new QHBoxLayout(picker);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    // Each button is stored under its step's numeric value, which therefore has to be 0, 1 or 2 to
    // fit the array; snapButton() looks it up the same way.
    for (const PictureNavigatorSnap snap : PictureNavigatorSnaps::allCases) {
        auto* button = new QPushButton(picker);
        button->setCheckable(true);
        button->setFont(stripFont(8, QFont::Normal));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // A click on the picker leaves the keyboard focus where it was.
        button->setFocusPolicy(Qt::NoFocus);
        // Qt has already toggled the clicked button by now, so updateHeader() sets the checks back
        // to the step in the inputs before the wish is reported. The signal is clicked, which
        // setChecked() does not emit, so updating the header cannot report a pick.
        connect(button, &QPushButton::clicked, this, [this, snap] {
            // The picker shows the owner's step; a pick is only a wish until it comes back.
            updateHeader();
            if (onSnapChange) {
                onSnapChange(snap);
            }
        });
        segments->addWidget(button);
        m_snapButtons[static_cast<size_t>(snap)] = button;
    }
    row->addWidget(picker);
    stack->addWidget(m_header);

    m_area = new PictureNavigatorStripArea(*this);
    stack->addWidget(m_area);
    // Comes last because it uses the labels and every snap button.
    updateHeader();
}

// Ends a drag still under way without reporting it, and takes the strip off the application's
// event filters.
PictureNavigatorStrip::~PictureNavigatorStrip() {
    endDrag();
}

QAbstractButton& PictureNavigatorStrip::snapButton(PictureNavigatorSnap snap) const {
    return *m_snapButtons[static_cast<size_t>(snap)];
}

// Leaves a running drag alone: the session stays, and the next layout applies it to the new
// inputs. An owner may therefore call this in the middle of a gesture.
void PictureNavigatorStrip::setInputs(const Inputs& inputs) {
    m_inputs = inputs;
    updateHeader();
    m_material->setVisible(m_inputs.appearance == Appearance::overPicture);
    update();
    m_area->update();
}

PictureNavigatorStripLayout PictureNavigatorStrip::currentLayout() const {
    return PictureNavigatorStripLayout(
        m_inputs, m_area->width(),
        PictureNavigatorStripLayout::Palette::of(palette(), m_inputs.appearance), m_session);
}

QString PictureNavigatorStrip::overPictureSnapStyle(const QPalette& palette) {
    // The style sheet paints with translucent colours, but the choice of the checked colours needs
    // to know what they look like on screen. Plate and segment are therefore reckoned over their
    // backgrounds first, the plate over black.
    const QColor plate = ContrastColours::over(MaterialPanel::fillColor(), Qt::black);
    const QColor segment = ContrastColours::over(QColor(255, 255, 255, 20), plate);
    QPalette colours = palette;
    colours.setColor(QPalette::Window, plate);
    colours.setColor(QPalette::Button, segment);
    colours.setColor(QPalette::ButtonText, QColor(255, 255, 255, 220));
    const SegmentedControl::Colours chosen = SegmentedControl::coloursFor(colours);
    return QStringLiteral("QPushButton { color: rgba(255, 255, 255, 220);"
                          " background: rgba(255, 255, 255, 20);"
                          " border: 1px solid rgba(255, 255, 255, 46); padding: 1px 6px; }"
                          "QPushButton:checked { background: %1; color: %2; }")
        .arg(chosen.chosen.name(), chosen.chosenText.name());
}

void PictureNavigatorStrip::updateHeader() {
    m_header->setVisible(m_inputs.showsControls);
    // The local variable hides the member function of the same name, even in its own initial
    // value, hence the explicit this.
    const auto palette =
        PictureNavigatorStripLayout::Palette::of(this->palette(), m_inputs.appearance);
    for (QLabel* label : {m_title, m_snapLabel}) {
        // Starts from the label's own palette, so that nothing but its text colour changes.
        QPalette colours = label->palette();
        colours.setColor(QPalette::WindowText, palette.secondary);
        label->setPalette(colours);
    }
    m_title->setText(PictureNavigatorStripLayout::headerTitle(m_inputs.language));
    m_snapLabel->setText(PictureNavigatorStripLayout::snapLabel(m_inputs.language));
    // Over the picture the segments are drawn for the dark plate, the chosen one in the colours
    // of every segmented control, which stand out from the others; in a window the desktop's
    // buttons serve.
    m_snapButtons[0]->parentWidget()->setStyleSheet(m_inputs.appearance == Appearance::overPicture
                                                        ? overPictureSnapStyle(this->palette())
                                                        : QString());
    for (const PictureNavigatorSnap snap : PictureNavigatorSnaps::allCases) {
        QAbstractButton& button = snapButton(snap);
        button.setText(PictureNavigatorStripLayout::title(snap, m_inputs.language));
        // The buttons form no exclusive group; setting each of them here is what keeps a single
        // one checked.
        button.setChecked(snap == m_inputs.snap);
    }
}

// Over a picture the material child is the backdrop, so the strip paints one itself just for the
// window look.
void PictureNavigatorStrip::paintEvent(QPaintEvent*) {
    if (m_inputs.appearance != Appearance::inWindow) {
        return;
    }
    const auto palette =
        PictureNavigatorStripLayout::Palette::of(this->palette(), m_inputs.appearance);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette.textBackground;
    fill.setAlphaF(fill.alphaF() * 0.5f);
    QColor outline = palette.secondary;
    outline.setAlphaF(outline.alphaF() * 0.25f);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(fill);
    painter.drawPath(roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8));
}

void PictureNavigatorStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutBackdrop();
}

void PictureNavigatorStrip::layoutBackdrop() {
    m_material->setGeometry(rect());
}

// With the pressed flag cleared, a move or release that still arrives does nothing, so hiding the
// strip causes neither a click nor a move.
void PictureNavigatorStrip::hideEvent(QHideEvent* event) {
    // A strip that goes away mid-gesture gets no release; the drag ends without a move.
    m_isPressed = false;
    endDrag();
    QWidget::hideEvent(event);
}

// Just records the gesture; whether it is a click or a drag is decided by moved() and released().
// The card is copied because the layout it was found in ends with this method.
void PictureNavigatorStrip::pressed(QPointF position) {
    const PictureNavigatorStripLayout layout = currentLayout();
    const auto* look = layout.cardAt(position);
    m_isPressed = true;
    m_pressPosition = position;
    m_pressedCard = look ? std::optional(look->card) : std::nullopt;
    m_pressedCardTakesDrag = look != nullptr && look->takesDrag;
    m_movedBeyondThreshold = false;
}

void PictureNavigatorStrip::moved(QPointF position) {
    if (!m_isPressed) {
        return;
    }
    // Travel is measured from the press, not from the last event, so small steps cannot add up to
    // an error.
    const QPointF travel = position - m_pressPosition;
    // The distance counts in both directions: 2 across and 2 down is about 2.8 and still a click,
    // 3 across is not. Once set, the flag stays, so moving back to the start does not make a click
    // again.
    if (std::hypot(travel.x(), travel.y()) >= dragThreshold) {
        m_movedBeyondThreshold = true;
    }
    if (!m_pressedCard || !m_pressedCardTakesDrag || !m_movedBeyondThreshold) {
        return;
    }
    const PictureNavigatorGeometry drawn = currentLayout().geometry();
    // The session starts with the first move past the threshold and takes the snap step and frame
    // rate of that moment. Escape is caught from here on.
    if (!m_session) {
        m_session = PictureNavigatorDragSession::starting(*m_pressedCard, m_inputs.snap,
                                                          m_inputs.timeline.frameRate);
        installEscapeCatcher();
    }
    // Sideways travel moves the card; of the height it matters only whether the pointer is inside
    // the band.
    m_session->drag(travel.x(), drawn, PictureNavigatorStripLayout::isPointerInside(position.y()));
    m_area->update();
}

// Ends the gesture in one of three ways: a session is finished and reported, a press that
// travelled without a session does nothing, and a short press is a click.
void PictureNavigatorStrip::released(QPointF position) {
    if (!m_isPressed) {
        return;
    }
    m_isPressed = false;
    if (m_session) {
        // A copy, because endDrag() clears the session before the owner is told. It is brought up
        // to the release position, which may differ from the last move.
        PictureNavigatorDragSession finished = *m_session;
        finished.drag(position.x() - m_pressPosition.x(), currentLayout().geometry(),
                      PictureNavigatorStripLayout::isPointerInside(position.y()));
        // Done before onMove, so that an owner who calls setInputs() from the callback gets a
        // layout without the lifted card.
        endDrag();
        m_area->update();
        // A cancelled drag ends here: the user already took it back.
        if (!finished.isCancelled && onMove) {
            onMove(finished);
        }
        return;
    }
    // Reached without a session, for instance after dragging across the empty strip or on a card
    // that takes no drag; that selects nothing.
    if (m_movedBeyondThreshold) {
        return;
    }
    if (onSelect) {
        onSelect(m_pressedCard ? std::optional(m_pressedCard->slotID) : std::nullopt);
    }
}

void PictureNavigatorStrip::installEscapeCatcher() {
    if (m_isCatchingEscape) {
        return;
    }
    qApp->installEventFilter(this);
    m_isCatchingEscape = true;
}

// Can be called at any time, also with no drag under way: the flag makes sure the filter is
// removed only if it was installed. It reports nothing to the owner.
void PictureNavigatorStrip::endDrag() {
    m_session.reset();
    if (m_isCatchingEscape) {
        qApp->removeEventFilter(this);
        m_isCatchingEscape = false;
    }
}

bool PictureNavigatorStrip::eventFilter(QObject* watched, QEvent* event) {
    // The type has to be tested before the cast below, since the application's filter sees events
    // of every kind and only key events may be read as such.
    const QEvent::Type type = event->type();
    if (m_isCatchingEscape && (type == QEvent::ShortcutOverride || type == QEvent::KeyPress) &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        if (m_session && !m_session->isCancelled) {
            // The session stays until the button goes up, so the rest of the gesture cannot
            // start another drag of the slot the user just took back.
            m_session->cancel();
            m_area->update();
        }
        // Qt asks with a ShortcutOverride before it sends the key press. Accepting it keeps Escape
        // from setting off a shortcut, and returning true keeps both events from the widget they
        // were meant for, also when Escape is pressed again before the button goes up.
        event->accept();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
