/*
 * Turns a phase and a visibility flag into the look of one child widget. Both setters ignore a
 * repeated value and otherwise end in apply(), which shows or hides the content, installs or
 * removes the scaling effect and starts or stops the frame timer. During the collapse the timer
 * only asks for repaints; the effect reads the scale from the clock as it draws, so a late or
 * dropped tick does not slow the glide.
 */
#include "UI/PictureArea/PictureCanvasView.h"

#include "UI/Kit/ScreenRefresh.h"

#include <QGraphicsEffect>
#include <QPainter>
#include <QResizeEvent>
#include <functional>
#include <utility>

namespace {

// Draws its widget scaled vertically about the widget's horizontal centre line.
class VerticalScaleEffect : public QGraphicsEffect {
public:
    // Takes a function rather than a number, so that each draw gets the scale of that moment.
    VerticalScaleEffect(std::function<double()> scale, QObject* parent)
        : QGraphicsEffect(parent)
        , m_scale(std::move(scale)) {}

protected:
    void draw(QPainter* painter) override {
        QPoint offset;
        const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset, NoPad);
        if (picture.isNull()) {
            return;
        }
        const double centreY = sourceBoundingRect(Qt::LogicalCoordinates).center().y();
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        // The calls apply to the pixmap in reverse order: centre line to zero, scale, then back.
        // With the centre at 200 and a scale of 0.015, y = 0 lands on 197 and y = 400 on 203.
        painter->translate(0.0, centreY);
        painter->scale(1.0, m_scale());
        painter->translate(0.0, -centreY);
        painter->drawPixmap(offset, picture);
        painter->restore();
    }

private:
    std::function<double()> m_scale;
};

} // namespace

PictureCanvasView::PictureCanvasView(HostClock::NowFunction now, QWidget* parent)
    : QWidget(parent)
    , m_now(std::move(now)) {
    setMouseTracking(true);
    m_content = new QWidget(this);
    // The content covers the canvas and receives the mouse in its place, so moves without a
    // pressed button need tracking here too.
    m_content->setMouseTracking(true);
    // The collapse lasts 90 ms, about five frames at 60 Hz, so ticks should keep to the
    // millisecond.
    m_frameTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_frameTimer, &QTimer::timeout, this, &PictureCanvasView::frameTick);
}

PictureCanvasView::~PictureCanvasView() = default;

void PictureCanvasView::setPhase(PictureTransitionPhase phase) {
    if (phase == m_phase) {
        return;
    }
    m_phase = phase;
    // Only the collapse glides; leaving it restores the full height at once, while the picture
    // is already hidden.
    const bool collapsing = phase == PictureTransitionPhase::collapsingVertical;
    m_verticalScale.setTarget(
        collapsing ? collapsedVerticalScale : 1.0, m_now(),
        collapsing ? std::optional(AnimatedValue::Animation::easeIn(collapseDuration))
                   : std::nullopt);
    apply();
}

void PictureCanvasView::setPictureVisible(bool visible) {
    if (visible == m_isPictureVisible) {
        return;
    }
    m_isPictureVisible = visible;
    apply();
}

bool PictureCanvasView::showsContent() const {
    return m_isPictureVisible || m_phase == PictureTransitionPhase::collapsingVertical;
}

double PictureCanvasView::verticalScale() const {
    return m_verticalScale.valueAt(m_now());
}

void PictureCanvasView::apply() {
    // Read once, so that the two animation checks below cannot disagree.
    const uint64_t now = m_now();
    const bool shows = showsContent();
    // Hidden rather than drawn transparent: a hidden video surface stops asking for frames, and
    // hidden layers take no clicks.
    m_content->setVisible(shows);
    setAttribute(Qt::WA_TransparentForMouseEvents, !shows);

    // The target alone keeps the effect in place after the glide has ended: the content stays at
    // 0.015 until the phase changes.
    const bool squashed = m_verticalScale.target() != 1.0 || m_verticalScale.isAnimatingAt(now);
    if (squashed && !m_scaleEffect) {
        auto* effect = new VerticalScaleEffect([this] { return verticalScale(); }, m_content);
        m_scaleEffect = effect;
        m_content->setGraphicsEffect(effect);
    } else if (!squashed && m_scaleEffect) {
        // The content owns its effect and deletes it when it is replaced.
        m_content->setGraphicsEffect(nullptr);
    }
    // The guarded pointer is null again if the effect was just removed.
    if (m_scaleEffect) {
        m_scaleEffect->update();
    }
    if (m_verticalScale.isAnimatingAt(now)) {
        m_frameTimer.start(ScreenRefresh::timerIntervalOf(screen()));
    } else {
        m_frameTimer.stop();
    }
}

void PictureCanvasView::frameTick() {
    if (m_scaleEffect) {
        // Comes before the check for the end, so the last tick still asks for a repaint and the
        // final scale gets drawn.
        m_scaleEffect->update();
    }
    if (!m_verticalScale.isAnimatingAt(m_now())) {
        m_frameTimer.stop();
    }
}

void PictureCanvasView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // No layout manages the content, so its geometry has to follow by hand.
    m_content->setGeometry(rect());
}
