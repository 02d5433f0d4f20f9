#pragma once

#include "Platform/HostClock.h"
#include "UI/PictureArea/PlayerSurfaceBinding.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <memory>

class MoviePlayer;
class VideoPlayerEngine;
struct VideoFrame;

// The one view that shows moving picture: the active player's frame, whole and undistorted
// (aspect-fit) on black, drawn with QPainter into the window's own backing store so that a
// window picture holds it and overlays can be painted over it.
//
// A display tick at the screen's refresh rate asks the shown player for the frame it will show
// one refresh from now, so the frame is on screen when its time comes; when that is the frame
// already drawn, nothing is repainted. The tick runs only while the view is visible.
//
// The players render their frames at the size the picture has on screen, in device pixels: the
// view hands every player it holds its device-pixel size (the players fit the picture in it),
// and draws a frame of exactly the fitted size pixel for pixel. A frame of another size (one
// rendered before a resize, or by a player that was never told) is scaled smoothly instead.
//
// The view holds the engine's three players in the slots of a PlayerSurfaceBinding: a change of
// roles between players it already holds only changes which one is drawn.
//
// Main thread only. The view has no size of its own: it takes the size it is given.
class VideoSurfaceView : public QWidget {
    Q_OBJECT
public:
    explicit VideoSurfaceView(HostClock::NowFunction now = HostClock::system(),
                              QWidget* parent = nullptr);
    ~VideoSurfaceView() override;

    // The players as the engine hands them over, with the engine's surface generation. The
    // generation is not drawn: a new one only makes the view bind the players again.
    void setPlayers(MoviePlayer& player, MoviePlayer* standbyPlayer, MoviePlayer* comparePlayer,
                    uint64_t surfaceGeneration);
    // Binds the engine's players now and again at every new surface generation, until another
    // engine is followed or this one is gone.
    void followEngine(VideoPlayerEngine* engine);

    const PlayerSurfaceBinding& binding() const { return m_binding; }
    uint64_t surfaceGeneration() const { return m_surfaceGeneration; }
    // The frame the last paint drew (or the next paint will draw); null when none.
    std::shared_ptr<const VideoFrame> shownFrame() const { return m_frame; }
    // The view's size in device pixels, as handed to the players.
    QSize pictureBounds() const;
    // The time between two display ticks.
    std::chrono::nanoseconds refreshPeriod() const;

    // One display tick: fetches the shown player's frame for one refresh from now and asks for
    // a paint only when it differs from the frame drawn.
    void displayTick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void bindEngine();
    void restartTickTimer();
    // Hands the players the view's device-pixel size when it or the players changed.
    void publishPictureBounds();

    HostClock::NowFunction m_now;
    PlayerSurfaceBinding m_binding;
    uint64_t m_surfaceGeneration = 0;
    QPointer<VideoPlayerEngine> m_engine;
    QMetaObject::Connection m_engineConnection;
    std::shared_ptr<const VideoFrame> m_frame;
    QTimer m_tickTimer;
    QSize m_publishedBounds;
    uint64_t m_publishedPlayerChanges = 0;
    bool m_hasPublished = false;
};
