#include "UI/PictureArea/VideoSurfaceView.h"

#include "Platform/Movie/MoviePlayer.h"
#include "Platform/Movie/VideoFrame.h"
#include "Playback/VideoPlayerEngine.h"
#include "UI/Kit/AspectFit.h"
#include "UI/Kit/ScreenRefresh.h"

#include <QPaintEvent>
#include <QPainter>

VideoSurfaceView::VideoSurfaceView(HostClock::NowFunction now, QWidget* parent)
    : QWidget(parent)
    , m_now(std::move(now)) {
    // The view paints every pixel itself, black bars included.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_tickTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_tickTimer, &QTimer::timeout, this, &VideoSurfaceView::displayTick);
}

VideoSurfaceView::~VideoSurfaceView() = default;

void VideoSurfaceView::setPlayers(MoviePlayer& player, MoviePlayer* standbyPlayer,
                                  MoviePlayer* comparePlayer, uint64_t surfaceGeneration) {
    m_surfaceGeneration = surfaceGeneration;
    m_binding.apply(player, standbyPlayer, comparePlayer);
    // The newly shown player's picture appears at once, not one tick later.
    displayTick();
}

void VideoSurfaceView::followEngine(VideoPlayerEngine* engine) {
    disconnect(m_engineConnection);
    m_engine = engine;
    if (engine == nullptr) {
        return;
    }
    m_engineConnection = connect(engine, &VideoPlayerEngine::surfaceGenerationChanged, this,
                                 &VideoSurfaceView::bindEngine);
    bindEngine();
}

void VideoSurfaceView::bindEngine() {
    if (!m_engine) {
        return;
    }
    setPlayers(m_engine->player(), m_engine->standbyPlayer(), m_engine->comparePlayer(),
               m_engine->surfaceGeneration());
}

std::chrono::nanoseconds VideoSurfaceView::refreshPeriod() const {
    return ScreenRefresh::periodOf(screen());
}

void VideoSurfaceView::displayTick() {
    MoviePlayer* player = m_binding.shownPlayer();
    std::shared_ptr<const VideoFrame> frame;
    if (player != nullptr) {
        const auto ahead = static_cast<uint64_t>(refreshPeriod().count());
        frame = player->frameAtHostTime(m_now() + ahead);
    }
    // Players hand out the same frame object for as long as it is the one to show.
    if (frame == m_frame) {
        return;
    }
    m_frame = std::move(frame);
    update();
}

void VideoSurfaceView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::black);
    if (!m_frame || m_frame->image.isNull()) {
        return;
    }
    const QImage& image = m_frame->image;
    const double aspect = m_frame->displayAspectRatio > 0.0
                              ? m_frame->displayAspectRatio
                              : displayAspectRatioOf(QSizeF(image.size()));
    const QRectF target = aspectFitRect(aspect, QRectF(rect()));
    if (target.isEmpty()) {
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image, QRectF(image.rect()));
}

void VideoSurfaceView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    restartTickTimer();
    displayTick();
}

void VideoSurfaceView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_tickTimer.stop();
}

void VideoSurfaceView::restartTickTimer() {
    m_tickTimer.start(ScreenRefresh::timerIntervalOf(screen()));
}
