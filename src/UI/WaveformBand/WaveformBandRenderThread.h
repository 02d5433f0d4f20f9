#pragma once

#include "UI/WaveformBand/WaveformDisplayLink.h"

#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QRegion>
#include <QString>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QOpenGLContext;
class QThread;
class QWindow;
class WaveformTileSlot;

// The waveform band presented from a thread of its own, so that it keeps scrolling while the main
// thread works: a native child window over the picture area with its own OpenGL context, current
// on the render thread only. At every display refresh the thread runs the display link's tick
// (the motion plan applied for the moment the frame will be shown) and draws the installed tile
// bitmaps as textured quads, with the playhead line and its shadow, over a copy of the pixels
// the main thread last painted beneath the band. Each tile bitmap is uploaded once. The main
// thread only publishes the scene (geometry, opacities, the pixels beneath) and the plans.
//
// The window covers the band's strip only, so that a frame moves as few pixels as possible;
// the playhead above and below the strip stands still and is painted with the view. The window
// takes no input (clicks reach the widgets below) and leaves out whatever the layers above the
// band cover.
class WaveformBandRenderThread : public WaveformDisplayLink::Ticker {
public:
    // The pixels the main thread painted beneath a part of the band, at the window's density.
    struct Underlay {
        QRectF rect; // points, in the band's view
        QImage image;
    };

    // What the band looks like, in points of the view the band belongs to.
    struct Scene {
        bool visible = false;
        // The band window's place in that view.
        QPoint origin;
        QSize windowSize;
        QRectF bandRect;
        QRectF playheadRect;
        double opacity = 1;
        double backdropOpacity = 0;
        double scale = 1;
        std::vector<std::shared_ptr<WaveformTileSlot>> tileSlots;
        std::vector<Underlay> underlays;
    };

    // The band's pixels of one presented frame, read back from the framebuffer, with the host
    // time the frame was drawn for and the playhead time it shows.
    struct Photograph {
        QImage image;
        uint64_t targetHostNanos = 0;
        double assetSeconds = 0;
    };

    // The render thread's own frame times.
    struct FrameStatistics {
        uint64_t frames = 0;
        uint64_t totalFrameNanos = 0;
        uint64_t longestFrameNanos = 0;
        // The last frames' times, oldest overwritten first: a median of them is what a steady
        // roll costs, without the first frame's uploads or a moment the scheduler took away.
        std::array<uint64_t, 128> recentFrameNanos{};

        uint64_t medianRecentFrameNanos() const;
    };

    // A band window over `parent` (the top-level window) with a context that draws from the
    // render thread; the reason when the platform or the driver cannot do that.
    static std::expected<std::unique_ptr<WaveformBandRenderThread>, QString> make(QWindow* parent);
    ~WaveformBandRenderThread() override;

    WaveformBandRenderThread(const WaveformBandRenderThread&) = delete;
    WaveformBandRenderThread& operator=(const WaveformBandRenderThread&) = delete;

    // Main thread: where the window stands in its parent, what of it shows, what it draws.
    void setGeometry(const QRect& geometry);
    void setVisibleRegion(const QRegion& region);
    void publish(Scene scene);
    // Main thread: one frame drawn soon, for a still band.
    void requestFrame();

    // Any thread: the band of the next presented frame; while the window is off the screen, of
    // the first frame presented once it is on it again.
    std::future<Photograph> photograph();

    // Main thread: called once when the window system takes the band's window away (its
    // top-level window is made anew); the render thread has stopped by then, and this object
    // should go.
    void setOnLost(std::function<void()> onLost);

    FrameStatistics frameStatistics() const;

    // Ticker: the display link's ticks run on the render thread, one per refresh.
    void startTicking(WaveformDisplayLink& link, uint64_t periodNanos) override;
    void stopTicking() override;
    bool isTicking() const override;

private:
    struct Renderer;

    class BandWindow;

    WaveformBandRenderThread(std::unique_ptr<BandWindow> window,
                             std::unique_ptr<QOpenGLContext> context,
                             std::unique_ptr<Renderer> renderer);
    void run();
    void stopThread();

    // Deleted with its parent when the window system takes that away.
    QPointer<BandWindow> m_window;
    std::function<void()> m_onLost;
    std::unique_ptr<QOpenGLContext> m_context;
    std::unique_ptr<Renderer> m_renderer;
    QThread* m_thread = nullptr;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    bool m_frameRequested = false;
    WaveformDisplayLink* m_link = nullptr;
    uint64_t m_periodNanos = 0;
    Scene m_scene;
    uint64_t m_sceneVersion = 0;
    std::vector<std::promise<Photograph>> m_photographs;

    mutable std::mutex m_statisticsMutex;
    FrameStatistics m_statistics;
};
