#pragma once

#include "Diagnostics/WaveformStutterProbeWorkTiming.h"
#include "UI/WaveformBand/WaveformDisplayLink.h"
#include "UI/WaveformBand/WaveformMotionState.h"
#include "Waveform/VisualTimelinePositionProvider.h"
#include "Waveform/WaveformModels.h"
#include "Waveform/WaveformTileKey.h"
#include "Waveform/WaveformTileRenderer.h"
#include "Waveform/WaveformTimelineMap.h"

#include <QMetaObject>
#include <QRectF>
#include <QRegion>
#include <QWidget>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class WaveformFeatureController;
class WaveformStutterProbe;
class WaveformTileCache;
class QPainter;
class QWindow;
class WaveformBandRenderThread;
struct RenderedWaveformTile;

// The waveform band over the picture: a strip of the view's height, centred at the chosen
// height, showing the timeline's audio around the playhead, which stands still as a thin line in
// the middle; an optional black backdrop behind the strip. The band is made of tiles drawn on
// the utility pool and kept in the shared tile cache, shown in a pool of reusable slots. While
// the picture plays the display tick moves the slots every refresh; the main thread steps in
// only when the playhead leaves the span the installed tiles cover. Takes no mouse events.
//
// Where the platform can draw OpenGL from another thread, the band is presented by a render
// thread of its own (WaveformBandRenderThread), which also runs the display tick, so that it
// keeps scrolling while the main thread is busy; the view then paints nothing itself and hands
// the render thread what lies beneath the band. Elsewhere (the offscreen platform, drivers
// without threaded OpenGL) the view paints the band on the main thread and says so once in the
// log.
//
// Main thread only, except the tile drawing, the display tick and the render thread.
class WaveformOverlayView : public QWidget {
    Q_OBJECT
public:
    explicit WaveformOverlayView(QWidget* parent = nullptr, WaveformStutterProbe* probe = nullptr,
                                 WaveformTileCache* tileCache = nullptr);
    ~WaveformOverlayView() override;

    // Configures the view from the controller's map and settings and the visual clock, now and
    // on every change they publish.
    void follow(WaveformFeatureController& controller, VisualTimelinePositionProvider& clock);

    void configure(const WaveformTimelineMap& map, const WaveformSettings& settings,
                   const VisualTimelineSnapshot& snapshot);

    // Where the one line about the band's presentation goes (the diagnostics log).
    void setLog(std::function<void(const QString&)> log);
    // The parts of the view, in its coordinates, that layers stacked above the band cover; the
    // render thread's window leaves them out so that those layers stay on top.
    void setCoveringRegion(std::function<QRegion()> coveringRegion);
    // The render thread presenting the band; nothing while undecided or when the band is
    // painted by the main thread.
    WaveformBandRenderThread* renderThread() const { return m_renderThread.get(); }
    // Whether the band is painted on the main thread, the render thread being unavailable.
    bool paintsOnTheMainThread() const { return m_renderPathDecided && !m_renderThread; }

    // Pixels per point: the window's, else the primary screen's, never below 1. A set value
    // stands in for the window's (a band photographed at another density).
    double backingScale() const;
    void setBackingScale(std::optional<double> scale);

    // What is shown, in the view's coordinates.
    bool isBandVisible() const { return m_bandVisible; }
    bool isPlayheadVisible() const { return m_bandVisible; }
    bool isBackdropVisible() const { return m_bandVisible && m_backdropVisible; }
    QRectF bandRect() const { return m_bandRect; }
    QRectF playheadRect() const { return m_playheadRect; }

    const WaveformMotionState& motion() const { return m_motion; }
    WaveformMotionState& motion() { return m_motion; }
    const WaveformDisplayLink* displayLink() const { return m_displayLink.get(); }
    const std::vector<std::shared_ptr<WaveformTileSlot>>& slotPool() const { return m_slotPool; }
    const std::map<int64_t, WaveformTileKey>& requiredTileKeys() const {
        return m_requiredTileKeys;
    }
    const std::map<int64_t, WaveformTileKey>& installedTileKeys() const {
        return m_installedTileKeys;
    }
    size_t inFlightRequestCount() const { return m_inFlight.size(); }
    // Every tile request started since the view was made.
    int64_t startedRequestCount() const { return m_startedRequests; }
    uint64_t renderGeneration() const { return m_renderGeneration; }

    // Pixels per second of the band at the current width, in points.
    double pixelsPerSecond() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Request {
        std::shared_ptr<std::atomic<bool>> cancelled;
        QObject* watcher = nullptr;
    };

    double visibleSeconds() const;
    std::optional<double> currentAssetTimeSeconds() const;
    void updateLayerGeometry();
    void updatePresentation();
    void updateDisplayLink();
    void backingPropertiesChanged();
    void noticeBackingScale();
    void followWindowScreen();
    void ensureSlotPool();
    void growSlotPool(size_t count);
    std::shared_ptr<WaveformTileSlot> acquireSlot();
    void releaseSlot(const std::shared_ptr<WaveformTileSlot>& slot);
    std::optional<std::pair<int64_t, int64_t>> ensureTiles(const WaveformTimelineMap& map,
                                                           double currentTime);
    void requestTile(const WaveformTimelineMap& map, const WaveformTileKey& key, double scale,
                     int64_t tileIndex);
    void deliverTile(const WaveformTileKey& key, int64_t tileIndex, uint64_t generation,
                     std::optional<RenderedWaveformTile> tile);
    void cancelRequest(const WaveformTileKey& key);
    void install(const RenderedWaveformTile& tile, int64_t tileIndex, double assetSeconds);
    void removeTileLayers();
    void publishMotionPlan(std::optional<std::pair<int64_t, int64_t>> range, double currentTime,
                           double timelineEndSeconds);
    void describeProbeSessionIfNeeded(const WaveformTimelineMap& map);
    void postRepaint();
    void decideRenderPath();
    void placeRenderWindow();
    void publishRenderScene(const QRegion& repainted);
    void paintPlayhead(QPainter& painter) const;
    void startProbePass();
    uint64_t elapsedSinceProbePass() const;

    WaveformTileRenderer m_renderer;
    WaveformTileCache& m_tileCache;
    std::vector<std::shared_ptr<WaveformTileSlot>> m_slotPool;
    std::vector<std::shared_ptr<WaveformTileSlot>> m_freeSlots;
    std::map<int64_t, std::shared_ptr<WaveformTileSlot>> m_tileSlots;
    std::map<int64_t, WaveformTileKey> m_installedTileKeys;
    std::map<int64_t, WaveformTileKey> m_requiredTileKeys;
    std::unordered_map<WaveformTileKey, Request> m_inFlight;
    int64_t m_startedRequests = 0;
    WaveformTimelineMap m_map;
    WaveformSettings m_settings = WaveformSettings::standard();
    VisualTimelineSnapshot m_snapshot = VisualTimelineSnapshot::unavailable();
    uint64_t m_renderGeneration = 0;
    WaveformMotionState m_motion;
    // Declared before the link, which ticks on it, so that it goes after the link.
    std::unique_ptr<WaveformBandRenderThread> m_renderThread;
    bool m_renderPathDecided = false;
    std::atomic<bool> m_presentsOnRenderThread = false;
    std::function<void(const QString&)> m_log;
    std::function<QRegion()> m_coveringRegion;
    QImage m_underlay;
    std::unique_ptr<WaveformDisplayLink> m_displayLink;
    WaveformStutterProbe& m_probe;
    bool m_probeEnabled = false;
    WaveformStutterProbeWorkTiming m_probeTiming;
    uint64_t m_probePassStart = 0;
    double m_probeAssetTime = 0;
    bool m_probeSessionDescribed = false;

    // The drawn layers.
    QRectF m_bandRect;
    QRectF m_playheadRect;
    bool m_bandVisible = false;
    bool m_backdropVisible = false;
    std::optional<double> m_scaleOverride;
    double m_lastScale = 0;
    std::atomic<bool> m_repaintPosted = false;
    QMetaObject::Connection m_screenConnection;
    QWindow* m_followedWindow = nullptr;
};
