#include "UI/PictureArea/VideoSurfaceView.h"

#include "Platform/Movie/FittedPictureSize.h"
#include "Platform/Movie/MoviePlayer.h"
#include "Platform/Movie/VideoFrame.h"
#include "Playback/VideoPlayerEngine.h"
#include "UI/Kit/AspectFit.h"
#include "UI/Kit/ScreenRefresh.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <cmath>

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
    publishPictureBounds();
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

QSize VideoSurfaceView::pictureBounds() const {
    const double ratio = devicePixelRatioF();
    return QSize(static_cast<int>(std::lround(width() * ratio)),
                 static_cast<int>(std::lround(height() * ratio)));
}

void VideoSurfaceView::publishPictureBounds() {
    const QSize bounds = pictureBounds();
    if (m_hasPublished && bounds == m_publishedBounds &&
        m_binding.playerChangeCount() == m_publishedPlayerChanges) {
        return;
    }
    m_hasPublished = true;
    m_publishedBounds = bounds;
    m_publishedPlayerChanges = m_binding.playerChangeCount();
    for (size_t slot = 0; slot < PlayerSurfaceBinding::slotCount; ++slot) {
        if (MoviePlayer* player =
                m_binding.playerIn(static_cast<PlayerSurfaceBinding::Slot>(slot))) {
            player->setPictureBounds(bounds);
        }
    }
}

void VideoSurfaceView::displayTick() {
    // Every tick: a move to a screen of another pixel ratio changes the bounds without a resize.
    publishPictureBounds();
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
    if (!m_frame || m_frame->image.isNull()) {
        painter.fillRect(event->rect(), Qt::black);
        return;
    }
    const QImage& image = m_frame->image;
    const double aspect = m_frame->displayAspectRatio > 0.0
                              ? m_frame->displayAspectRatio
                              : displayAspectRatioOf(QSizeF(image.size()));
    const QSize bounds = pictureBounds();
    if (image.size() == fittedPictureSize(aspect, bounds)) {
        // Rendered for this size: drawn pixel for pixel at whole device pixels, no scaling.
        const double ratio = devicePixelRatioF();
        const QPoint corner((bounds.width() - image.width()) / 2,
                            (bounds.height() - image.height()) / 2);
        const QRectF picture(QPointF(corner) / ratio, QSizeF(image.size()) / ratio);
        // Black only around the picture: filling under it too would write every pixel of a
        // full-screen picture twice per frame. The logical pixels the picture covers wholly are
        // left out; those it covers in part are filled and then drawn over.
        const QRect covered(QPoint(static_cast<int>(std::ceil(picture.left())),
                                   static_cast<int>(std::ceil(picture.top()))),
                            QPoint(static_cast<int>(std::floor(picture.right())) - 1,
                                   static_cast<int>(std::floor(picture.bottom())) - 1));
        for (const QRect& bar : QRegion(event->rect()).subtracted(QRegion(covered))) {
            painter.fillRect(bar, Qt::black);
        }
        painter.drawImage(picture, image, QRectF(image.rect()));
        return;
    }
    painter.fillRect(event->rect(), Qt::black);
    const QRectF target = aspectFitRect(aspect, QRectF(rect()));
    if (target.isEmpty()) {
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image, QRectF(image.rect()));
}

void VideoSurfaceView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    publishPictureBounds();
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
