/*
 * Draws a waveform band that scrolls beneath a playhead fixed in the middle, built from image
 * tiles rendered on a task pool. New settings, sizes, densities or clock snapshots lead to
 * updatePresentation, which picks the tiles needed around the current time, installs cached ones,
 * requests the others and then publishes a motion plan. While playing, the display link applies
 * that plan on each tick and asks for a refresh when playback leaves its span; while paused, the
 * plan is applied once on publication. The slots are shared by this view, the plan and the render
 * thread's scene. If a render thread could be made it draws the band, otherwise paintEvent does.
 * Geometry must be up to date before tiles are chosen, and tiles before the plan is published.
 */
#include "UI/WaveformBand/WaveformOverlayView.h"

#include "Diagnostics/WaveformStutterProbe.h"
#include "Platform/HostClock.h"
#include "Platform/UtilityTaskPool.h"
#include "UI/WaveformBand/WaveformBandRenderThread.h"
#include "Waveform/WaveformFeatureController.h"
#include "Waveform/WaveformTileCache.h"

#include <QBackingStore>
#include <QDateTime>
#include <QDebug>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

// Marks an open end of a motion plan's span, where no tick needs to ask for more tiles.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Qt's raster engine cuts a fill of more than some ninety lines into pieces for its pool's
// threads and waits for them. For a line a few pixels wide, drawn again over every new frame of
// the picture beneath, handing those pieces over costs far more than their pixels; pieces of 64
// device pixels are filled in place. They meet at the same coordinates, so no row is blended
// twice or left out.
void fillTallRectInPlace(QPainter& painter, const QRectF& rect, const QColor& color, double scale) {
    const double piece = 64.0 / scale;
    for (double top = rect.top(); top < rect.bottom(); top += piece) {
        const double bottom = std::min(top + piece, rect.bottom());
        painter.fillRect(QRectF(QPointF(rect.left(), top), QPointF(rect.right(), bottom)), color);
    }
}

// A number as the session line writes it: shortest form, always with a decimal part.
QString decimalText(double value) {
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // 2 comes out as "2" and becomes "2.0", while 1.5 stays as it is. Exponent forms, infinities
    // and NaN are left alone, since a suffix would spoil them.
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')) &&
        !text.contains(QLatin1Char('e'))) {
        text += QStringLiteral(".0");
    }
    return text;
}

} // namespace

WaveformOverlayView::WaveformOverlayView(QWidget* parent, WaveformStutterProbe* probe,
                                         WaveformTileCache* tileCache)
    : QWidget(parent)
    , m_tileCache(tileCache ? *tileCache : WaveformTileCache::shared())
    , m_probe(probe ? *probe : WaveformStutterProbe::shared()) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    // Taken here so that noticeBackingScale later sees only real changes, not the first value.
    m_lastScale = backingScale();
}

WaveformOverlayView::~WaveformOverlayView() {
    // The tick thread posts to this view: it must stop before the view goes.
    m_displayLink.reset();
    for (auto& [key, request] : m_inFlight) {
        // A render may still be running when the view goes. It holds its own reference to this
        // flag and its own copies of its inputs, so it can finish without the view.
        request.cancelled->store(true);
    }
}

void WaveformOverlayView::setLog(std::function<void(const QString&)> log) {
    m_log = std::move(log);
}

// The callback must answer in this widget's coordinates, since its region is subtracted from the
// band's strip. It is read only while painting, hence the update here.
void WaveformOverlayView::setCoveringRegion(std::function<QRegion()> coveringRegion) {
    m_coveringRegion = std::move(coveringRegion);
    update();
}

// Chooses once between the render thread and painting in paintEvent. It is called from several
// places because the window handle may not exist at first; until it does, nothing is decided and
// the next call tries again.
void WaveformOverlayView::decideRenderPath() {
    if (m_renderPathDecided) {
        return;
    }
    QWidget* top = window();
    QWindow* handle = top ? top->windowHandle() : nullptr;
    const QString platform = QGuiApplication::platformName();
    const bool windowless =
        platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
    // A band not yet in a shown window decides when it is.
    if (!handle && !windowless) {
        return;
    }
    // Set before anything else because updateDisplayLink below calls back into this method. A
    // failed attempt counts as a decision too, so the band is then painted by paintEvent without
    // further tries.
    m_renderPathDecided = true;
    auto made = WaveformBandRenderThread::make(handle);
    if (!made) {
        const QString line =
            QStringLiteral("waveform band render thread unavailable reason=") + made.error();
        if (m_log) {
            m_log(line);
        } else {
            qInfo().noquote() << line;
        }
        return;
    }
    // The link's own thread stops before the render thread takes the ticks over.
    if (m_displayLink) {
        m_displayLink->setTicker(made->get());
    }
    // The link's tick callback reads this to leave out the widget repaint that only the painted
    // band needs.
    m_presentsOnRenderThread = true;
    m_renderThread = std::move(*made);
    // A top-level window made anew (its flags changed) takes the band's window with it; the next
    // presentation makes a new one over the new window.
    m_renderThread->setOnLost([this] {
        // Queued, so that the render thread is destroyed later from this view's own thread and not
        // from inside its own callback.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_displayLink) {
                    // The link holds a plain pointer to the render thread, so it has to let go
                    // before the reset below.
                    m_displayLink->setTicker(nullptr);
                }
                m_presentsOnRenderThread = false;
                m_renderThread.reset();
                // Reopens the decision; whichever of the two calls below first reaches
                // decideRenderPath then tries the new window.
                m_renderPathDecided = false;
                updateDisplayLink();
                updatePresentation();
            },
            Qt::QueuedConnection);
    });
    placeRenderWindow();
    update();
    updateDisplayLink();
}

void WaveformOverlayView::placeRenderWindow() {
    if (m_renderThread) {
        // Only the part of the band inside the widget counts: at vertical position 0 the band's
        // lower half lies below the edge and is cut off. An empty strip gets a 1 by 1 rectangle at
        // the widget's corner, so the size is never zero.
        const QRect strip = m_bandRect.toAlignedRect().intersected(rect());
        m_renderThread->setGeometry(strip.isEmpty()
                                        ? QRect(mapTo(window(), QPoint(0, 0)), QSize(1, 1))
                                        : QRect(mapTo(window(), strip.topLeft()), strip.size()));
    }
}

// Hands the render thread everything it needs for drawing the band without touching the widget. It
// must run within a paint, since it reads the window's backing store, and it passes the slots
// themselves, so their later movement needs no new scene.
void WaveformOverlayView::publishRenderScene(const QRegion& repainted) {
    placeRenderWindow();
    const QRect strip = m_bandRect.toAlignedRect().intersected(rect());
    const double dpr = window()->devicePixelRatioF();
    WaveformBandRenderThread::Scene scene{.visible = m_bandVisible,
                                          .origin = strip.topLeft(),
                                          .windowSize = strip.size(),
                                          .bandRect = m_bandRect,
                                          .playheadRect = m_playheadRect,
                                          .opacity = m_settings.opacity,
                                          .backdropOpacity =
                                              m_backdropVisible ? m_settings.backdropOpacity : 0.0,
                                          .scale = dpr,
                                          .tileSlots = m_slotPool,
                                          .underlays = {}};
    QRegion shown;
    if (m_bandVisible && !strip.isEmpty()) {
        // What the layers below the band last painted there: the window's backing store holds
        // it when this paint runs, the layers below having painted the same region first.
        QBackingStore* store = window()->backingStore();
        // The cast succeeds only when the backing store paints into a QImage. Otherwise no new
        // copy is taken and an earlier one, if there is one, stays in use.
        const auto* painted = store ? dynamic_cast<const QImage*>(store->paintDevice()) : nullptr;
        const QPoint offset = mapTo(window(), strip.topLeft());
        // Rounded outwards so that fractional densities lose no row: at density 1.5 a strip from 7
        // to 28 points covers 10.5 to 42 device pixels and is copied from 10 to 42.
        const QRect device =
            QRectF(QPointF(offset) * dpr, QSizeF(strip.size()) * dpr).toAlignedRect();
        // The copy is renewed only if there is none, its size no longer fits or this paint touched
        // the strip; otherwise the pixels below have not been painted again.
        if (painted && (m_underlay.isNull() || m_underlay.size() != device.size() ||
                        repainted.intersects(strip))) {
            m_underlay = painted->copy(device);
        }
        if (!m_underlay.isNull()) {
            scene.underlays.push_back({QRectF(strip), m_underlay});
        }
        shown = QRegion(strip);
        if (m_coveringRegion) {
            shown -= m_coveringRegion();
        }
        // The render window starts at the strip's corner, so its visible region is counted from
        // there.
        shown.translate(-strip.topLeft());
    }
    m_renderThread->publish(std::move(scene));
    m_renderThread->setVisibleRegion(isVisible() ? shown : QRegion());
}

void WaveformOverlayView::follow(WaveformFeatureController& controller,
                                 VisualTimelinePositionProvider& clock) {
    // Each signal reads both objects, so the controller and the clock must both live as long as
    // either can still signal.
    const auto update = [this, &controller, &clock] {
        configure(controller.timelineMap(), controller.settings(), clock.snapshot());
    };
    connect(&controller, &WaveformFeatureController::timelineMapChanged, this, update);
    connect(&controller, &WaveformFeatureController::settingsChanged, this, update);
    connect(&clock, &VisualTimelinePositionProvider::snapshotChanged, this, update);
    update();
}

// An override wins, then the top-level window's density, then the primary screen's. The result is
// finite and at least 1, so callers may divide by it: 0.75 gives 1, and so does NaN.
double WaveformOverlayView::backingScale() const {
    double scale = 1;
    if (m_scaleOverride) {
        scale = *m_scaleOverride;
    } else if (const QWidget* top = window(); top && top->windowHandle()) {
        scale = top->windowHandle()->devicePixelRatio();
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        scale = screen->devicePixelRatio();
    }
    return std::isfinite(scale) ? std::max(scale, 1.0) : 1.0;
}

// An empty value drops the override and returns to the window's own density. Tiles are rebuilt
// only if the resulting scale really differs.
void WaveformOverlayView::setBackingScale(std::optional<double> scale) {
    m_scaleOverride = scale;
    noticeBackingScale();
}

double WaveformOverlayView::visibleSeconds() const {
    return WaveformVisibleTimeRanges::seconds(m_settings.visibleTimeRange);
}

double WaveformOverlayView::pixelsPerSecond() const {
    // In points, not device pixels: a widget 1000 points wide showing 10 seconds gives 100 per
    // second. Where device pixels are needed, the result is multiplied by backingScale.
    return width() / visibleSeconds();
}

std::optional<double> WaveformOverlayView::currentAssetTimeSeconds() const {
    // Each call reads the host clock afresh, so a pass that needs one consistent time must call
    // this once and hand the value on.
    return m_snapshot.assetTimeSeconds(HostClock::nowNanoseconds());
}

void WaveformOverlayView::startProbePass() {
    // Whether the probe is on is settled once for the pass, so that a start time and its end are
    // either both measured or both skipped.
    m_probeEnabled = m_probe.isEnabled();
    m_probeTiming = {};
    m_probePassStart = m_probeEnabled ? HostClock::nowNanoseconds() : 0;
}

uint64_t WaveformOverlayView::elapsedSinceProbePass() const {
    return HostClock::nowNanoseconds() - m_probePassStart;
}

void WaveformOverlayView::configure(const WaveformTimelineMap& map,
                                    const WaveformSettings& settings,
                                    const VisualTimelineSnapshot& snapshot) {
    startProbePass();
    // These are the changes that alter what a tile looks like. Opacity, vertical position,
    // backdrop and a new clock snapshot only affect placement or blending, so the installed tiles
    // are kept for them.
    const bool rerender = map.segments() != m_map.segments() ||
                          settings.heightRatio != m_settings.heightRatio ||
                          settings.visibleTimeRange != m_settings.visibleTimeRange ||
                          settings.usesSpectralColors != m_settings.usesSpectralColors;
    m_map = map;
    m_settings = settings;
    m_snapshot = snapshot;
    if (rerender) {
        // Renders started before this point carry the old number, and deliverTile drops them.
        ++m_renderGeneration;
        removeTileLayers();
        m_probeTiming.flags |= WaveformStutterProbeFlags::reset;
        m_probeSessionDescribed = false;
    }
    // The order matters: tile keys and slot sizes are worked out from the band rectangle set here.
    updateLayerGeometry();
    updateDisplayLink();
    updatePresentation();
    if (m_probeEnabled) {
        m_probe.noteConfigure(elapsedSinceProbePass(), m_probeTiming, m_probeAssetTime);
    }
}

void WaveformOverlayView::updateLayerGeometry() {
    const uint64_t start = m_probeEnabled ? HostClock::nowNanoseconds() : 0;
    const double w = width();
    const double h = height();
    // At least one point high, so that a height ratio of zero still gives a rectangle and tiles
    // with some height.
    const double band = std::max(m_settings.heightRatio * h, 1.0);
    // NaN is caught separately because std::clamp would let it through.
    const double p = std::isnan(m_settings.verticalPosition)
                         ? 0.0
                         : std::clamp(m_settings.verticalPosition, 0.0, 1.0);
    // Measured from the bottom edge: 0 centres the band on it, 1 on the top edge.
    const double bottom = p * h - band / 2;
    // Turned from a distance above the bottom edge into Qt's downward y. With height 200, ratio
    // 0.5 and position 0.25, the band is 100 high, its bottom lies at 50 - 50 = 0 and its top at
    // 200 - 0 - 100 = 100.
    m_bandRect = QRectF(0, h - bottom - band, w, band);
    const double s = backingScale();
    // The widget's middle is first rounded to the device pixel grid, then the line is centred
    // there. At width 401 and scale 2 the middle is 200.5, so the line runs from 200.25 to 200.75.
    const double x = std::round(s * (w / 2)) / s - (1 / s) / 2;
    m_playheadRect = QRectF(x, 0, 1 / s, h);
    if (m_probeEnabled) {
        m_probeTiming.geometryNanos += HostClock::nowNanoseconds() - start;
    }
    update();
}

// Brings tiles and motion plan in line with the current state, and may be called at any time on
// the view's thread. The time is read once, so the choice of tiles and the plan agree on where the
// playhead is.
void WaveformOverlayView::updatePresentation() {
    const std::optional<double> t = currentAssetTimeSeconds();
    if (!m_settings.isEnabled || m_map.segments().empty() || width() <= 0 || height() <= 0 || !t) {
        // Without a plan the ticks move nothing. The installed tiles keep their slots, so a band
        // that is only switched off and on again need not render them anew.
        m_motion.publish(std::nullopt);
        m_bandVisible = false;
        update();
        return;
    }
    decideRenderPath();
    m_probeAssetTime = *t;
    m_bandVisible = true;
    m_backdropVisible = m_settings.backdropOpacity > 0;
    // Filled before the tiles are chosen, so that installing them seldom has to grow the pool one
    // slot at a time.
    ensureSlotPool();
    describeProbeSessionIfNeeded(m_map);
    const uint64_t start = m_probeEnabled ? HostClock::nowNanoseconds() : 0;
    // Has to come before the plan, which derives its span from this range and must include slots
    // added on the way.
    const auto range = ensureTiles(m_map, *t);
    if (m_probeEnabled) {
        m_probeTiming.ensureTilesNanos += HostClock::nowNanoseconds() - start;
    }
    publishMotionPlan(range, *t, m_map.endSeconds());
    update();
}

void WaveformOverlayView::updateDisplayLink() {
    // Ticks are needed only while the clock runs. A paused band is placed once by
    // publishMotionPlan.
    const bool run =
        m_settings.isEnabled && !m_map.segments().empty() && m_snapshot.asPlaying() != nullptr;
    if (!run) {
        if (m_displayLink) {
            m_displayLink->stop();
        }
        return;
    }
    // This can come back into updateDisplayLink and create the link there, which is why the link
    // is tested only afterwards.
    decideRenderPath();
    if (!m_displayLink) {
        m_displayLink = std::make_unique<WaveformDisplayLink>(
            m_motion,
            [this] {
                // Publishing a new plan here also clears the refresh request, so playback can ask
                // again when it leaves the next span.
                startProbePass();
                updatePresentation();
                if (m_probeEnabled) {
                    m_probe.noteTileRefresh(elapsedSinceProbePass(), m_probeTiming,
                                            m_probeAssetTime);
                }
            },
            [probe = &m_probe](const WaveformDisplayLink::Tick& tick) {
                probe->noteFrame(tick.workNanos, tick.intervalNanos, tick.vsyncDeltaNanos,
                                 tick.refreshPeriodNanos, tick.assetSeconds,
                                 tick.requestedMainRefresh);
            },
            // The render thread draws every tick itself; the painted band needs a repaint.
            [this] {
                if (!m_presentsOnRenderThread) {
                    postRepaint();
                }
            });
        // Null when there is no render thread; the link then ticks on its own thread.
        m_displayLink->setTicker(m_renderThread.get());
    }
    const QWidget* top = window();
    const QWindow* handle = top ? top->windowHandle() : nullptr;
    // Called even if the link already exists, so that it follows the window to another display.
    m_displayLink->start(WaveformDisplayLink::displayID(handle ? handle->screen() : nullptr));
}

void WaveformOverlayView::postRepaint() {
    // One repaint waits at a time; the ticks in between only move the slots.
    if (!m_repaintPosted.exchange(true)) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before the update, so that a tick arriving from now on can ask for the
                // following frame.
                m_repaintPosted = false;
                update();
            },
            Qt::QueuedConnection);
    }
}

// Installed tiles were rendered for the old density, so all are dropped and the band is built
// again from its geometry upwards.
void WaveformOverlayView::backingPropertiesChanged() {
    ++m_renderGeneration;
    removeTileLayers();
    updateLayerGeometry();
    updateDisplayLink();
    updatePresentation();
}

void WaveformOverlayView::noticeBackingScale() {
    const double scale = backingScale();
    if (scale != m_lastScale) {
        // Stored before rebuilding, so that a paint in between does not find the same change
        // again.
        m_lastScale = scale;
        backingPropertiesChanged();
    }
}

void WaveformOverlayView::followWindowScreen() {
    QWidget* top = window();
    QWindow* handle = top ? top->windowHandle() : nullptr;
    // The same handle keeps its connection. A new one replaces the old, so a screen change is
    // never handled twice.
    if (handle == m_followedWindow) {
        return;
    }
    disconnect(m_screenConnection);
    m_followedWindow = handle;
    if (handle) {
        m_screenConnection = connect(handle, &QWindow::screenChanged, this, [this] {
            updateDisplayLink();
            noticeBackingScale();
        });
    }
    updateDisplayLink();
}

bool WaveformOverlayView::event(QEvent* event) {
    // The base class goes first, so that the window and visibility read below are already the new
    // ones.
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) {
        followWindowScreen();
        noticeBackingScale();
        decideRenderPath();
    }
    if (event->type() == QEvent::Hide && m_renderThread) {
        // A hidden widget gets no more paints, and paints are what normally update this region, so
        // it is emptied here.
        m_renderThread->setVisibleRegion(QRegion());
    }
    return handled;
}

void WaveformOverlayView::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // Tiles and plan depend on the widget's size, not its position, so only the render window has
    // to follow.
    placeRenderWindow();
}

void WaveformOverlayView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeRenderWindow();
    const double scale = backingScale();
    if (scale != m_lastScale) {
        m_lastScale = scale;
        backingPropertiesChanged();
        // The rebuild has already covered the new size as well as the new density.
        return;
    }
    updateLayerGeometry();
    // A new width changes the points per second and so the tile keys; ensureTiles then replaces
    // tiles that no longer match.
    updatePresentation();
}

void WaveformOverlayView::ensureSlotPool() {
    const auto needed =
        static_cast<size_t>(std::ceil(visibleSeconds() / WaveformTileRenderer::tileDuration()) + 3);
    if (m_slotPool.size() < needed) {
        growSlotPool(needed);
    }
}

// The pool only grows. A new slot enters both lists, and a plan published earlier does not know
// it, so a new plan must follow before the ticks can move it.
void WaveformOverlayView::growSlotPool(size_t count) {
    const double tileWidth = pixelsPerSecond() * WaveformTileRenderer::tileDuration();
    while (m_slotPool.size() < count) {
        auto slot = std::make_shared<WaveformTileSlot>();
        slot->setSize(QSizeF(tileWidth, m_bandRect.height()));
        m_slotPool.push_back(slot);
        m_freeSlots.push_back(slot);
    }
}

std::shared_ptr<WaveformTileSlot> WaveformOverlayView::acquireSlot() {
    if (m_freeSlots.empty()) {
        growSlotPool(m_slotPool.size() + 1);
    }
    auto slot = m_freeSlots.back();
    m_freeSlots.pop_back();
    return slot;
}

// To be called once for each acquired slot: a second release would put it on the free list twice,
// and two tiles would share it.
void WaveformOverlayView::releaseSlot(const std::shared_ptr<WaveformTileSlot>& slot) {
    slot->release();
    m_freeSlots.push_back(slot);
}

std::optional<std::pair<int64_t, int64_t>>
WaveformOverlayView::ensureTiles(const WaveformTimelineMap& map, double t) {
    const double d = WaveformTileRenderer::tileDuration();
    const double half = visibleSeconds() / 2;
    const double start = map.segments().front().startSeconds;
    const double end = map.endSeconds();
    double lower = t - half - d;
    if (std::isnan(lower) || lower < start) {
        lower = start;
    }
    double upper = t + half + d;
    if (end < upper) {
        upper = end;
    }
    if (start > upper || lower > end) {
        removeTileLayers();
        return std::nullopt;
    }
    // Tile indices count from asset time zero and never go below it; the last is never less than
    // the first, so at least one tile is wanted.
    const auto first = static_cast<int64_t>(std::max(std::floor(lower / d), 0.0));
    const auto last = std::max(static_cast<int64_t>(std::floor(std::max(upper, 0.0) / d)), first);
    m_probeTiming.tileFirst = first;
    m_probeTiming.tileLast = last;

    uint64_t mark = m_probeEnabled ? HostClock::nowNanoseconds() : 0;
    const double s = backingScale();
    const double pps = pixelsPerSecond();
    // A key holds what a tile's pixels depend on, so equal keys mean a tile can be reused. With
    // 2-second tiles at 100 points per second and scale 2, a tile is 400 device pixels wide.
    std::map<int64_t, WaveformTileKey> required;
    for (int64_t i = first; i <= last; ++i) {
        required.emplace_hint(
            required.end(), i,
            WaveformTileKey{.timelineIdentity = map.renderIdentity(),
                            .tileIndex = i,
                            .pixelWidth = std::max(static_cast<int>(std::ceil(d * pps * s)), 1),
                            .pixelHeight =
                                std::max(static_cast<int>(std::ceil(m_bandRect.height() * s)), 1),
                            .pixelsPerSecondMilli = std::llround(pps * 1000),
                            .spectralColorsEnabled = m_settings.usesSpectralColors,
                            .colorRenderingVersion = 1});
    }
    m_requiredTileKeys = std::move(required);
    if (m_probeEnabled) {
        const uint64_t now = HostClock::nowNanoseconds();
        m_probeTiming.keyBuildNanos += now - mark;
        mark = now;
    }

    for (auto it = m_tileSlots.begin(); it != m_tileSlots.end();) {
        // Copied, because it is still needed after the entry has been erased.
        const int64_t index = it->first;
        const auto installed = m_installedTileKeys.find(index);
        const auto wanted = m_requiredTileKeys.find(index);
        const bool stale =
            index < first || index > last || installed == m_installedTileKeys.end() ||
            wanted == m_requiredTileKeys.end() || !(installed->second == wanted->second);
        if (!stale) {
            ++it;
            continue;
        }
        releaseSlot(it->second);
        it = m_tileSlots.erase(it);
        m_installedTileKeys.erase(index);
        ++m_probeTiming.removes;
        m_probeTiming.flags |= WaveformStutterProbeFlags::remove;
    }
    // Collected first, since cancelRequest erases from the map this loop walks through.
    std::vector<WaveformTileKey> unwanted;
    for (const auto& [key, request] : m_inFlight) {
        const auto wanted = m_requiredTileKeys.find(key.tileIndex);
        if (wanted == m_requiredTileKeys.end() || !(wanted->second == key)) {
            unwanted.push_back(key);
        }
    }
    for (const auto& key : unwanted) {
        cancelRequest(key);
    }
    if (m_probeEnabled) {
        m_probeTiming.pruneNanos += HostClock::nowNanoseconds() - mark;
    }

    for (const auto& [index, key] : m_requiredTileKeys) {
        if (m_tileSlots.contains(index)) {
            continue;
        }
        if (const auto tile = m_tileCache.tile(key)) {
            install(*tile, index, t);
            continue;
        }
        // Set for a tile that is missing, even if an earlier pass has already requested it.
        m_probeTiming.flags |= WaveformStutterProbeFlags::request;
        if (!m_inFlight.contains(key)) {
            requestTile(map, key, s, index);
        }
    }
    return std::pair{first, last};
}

void WaveformOverlayView::requestTile(const WaveformTimelineMap& map, const WaveformTileKey& key,
                                      double scale, int64_t tileIndex) {
    // Shared by the worker, the entry in m_inFlight and the handler below, so it outlives
    // whichever of them goes first.
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    const double d = WaveformTileRenderer::tileDuration();
    auto* watcher = new QFutureWatcher<std::optional<RenderedWaveformTile>>(this);
    const uint64_t generation = m_renderGeneration;
    // Connected before the future is set, so that a render that ends at once is not missed.
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, watcher, key, tileIndex, generation, cancelled] {
                watcher->deleteLater();
                // A cancelled request has already left m_inFlight, and a newer one for the same
                // key may have taken its place. Going on to deliverTile would erase that newer
                // entry.
                if (cancelled->load()) {
                    return;
                }
                deliverTile(key, tileIndex, generation, watcher->future().result());
            });
    watcher->setFuture(
        UtilityTaskPool::run([renderer = m_renderer, map, key, scale, d, cancelled]() {
            // The worker uses only captured copies, so the view may change its map or settings
            // while the tile is being rendered.
            return renderer.render(map, key, scale, d, cancelled.get());
        }));
    // The watcher reports through the event loop, so this entry is in place before the handler can
    // run.
    m_inFlight.emplace(key, Request{cancelled, watcher});
    ++m_startedRequests;
}

void WaveformOverlayView::cancelRequest(const WaveformTileKey& key) {
    const auto it = m_inFlight.find(key);
    if (it == m_inFlight.end()) {
        return;
    }
    // The watcher is left alone: it deletes itself when the render ends.
    it->second.cancelled->store(true);
    m_inFlight.erase(it);
}

void WaveformOverlayView::deliverTile(const WaveformTileKey& key, int64_t tileIndex,
                                      uint64_t generation,
                                      std::optional<RenderedWaveformTile> tile) {
    m_inFlight.erase(key);
    const auto wanted = m_requiredTileKeys.find(tileIndex);
    // The view may have moved on while the tile was rendered. An empty result is dropped as well,
    // and with its entry gone from m_inFlight the next ensureTiles can request it again.
    if (generation != m_renderGeneration || wanted == m_requiredTileKeys.end() ||
        !(wanted->second == key) || !tile) {
        return;
    }
    startProbePass();
    // Cached before the update below, so that ensureTiles would find the tile there even if it
    // cannot be placed now.
    m_tileCache.insert(*tile);
    if (const auto t = currentAssetTimeSeconds()) {
        install(*tile, tileIndex, *t);
    }
    updatePresentation();
    if (m_probeEnabled) {
        m_probe.noteTileDelivery(elapsedSinceProbePass(), m_probeTiming, m_probeAssetTime);
    }
}

void WaveformOverlayView::install(const RenderedWaveformTile& tile, int64_t tileIndex,
                                  double assetSeconds) {
    // A second slot for the same index would not fit in the map and would never be released.
    if (m_tileSlots.contains(tileIndex)) {
        return;
    }
    const uint64_t start = m_probeEnabled ? HostClock::nowNanoseconds() : 0;
    const double d = WaveformTileRenderer::tileDuration();
    const double pps = pixelsPerSecond();
    const double tileWidth = pps * d;
    const double tileStart = d * static_cast<double>(tileIndex);
    auto slot = acquireSlot();
    slot->setAssignment(tileStart);
    // In the raster engine's own pixel format and at the density it was drawn for, so that the
    // paint blends it pixel for pixel without converting it on every frame.
    QImage image = tile.image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Lets the painter treat the image in points; paintEvent also compares this value to see
    // whether a plain copy will do.
    image.setDevicePixelRatio(backingScale());
    slot->setImage(image);
    slot->setSize(QSizeF(tileWidth, m_bandRect.height()));
    // Placed for the given time at once, without waiting for a tick. With a band 1000 wide, 100
    // points per second and 2-second tiles, the tile starting at 20 has its left edge at 400 for
    // time 21 and its centre at 500, under the playhead.
    slot->setCenter(
        QPointF(tileWidth / 2 + (m_bandRect.width() / 2 + pps * (tileStart - assetSeconds)),
                m_bandRect.height() / 2));
    m_tileSlots.emplace(tileIndex, slot);
    m_installedTileKeys.insert_or_assign(tileIndex, tile.key);
    ++m_probeTiming.installs;
    m_probeTiming.flags |= WaveformStutterProbeFlags::install;
    if (m_probeEnabled) {
        m_probeTiming.installNanos += HostClock::nowNanoseconds() - start;
    }
    update();
}

void WaveformOverlayView::removeTileLayers() {
    // Withdrawn first, so that no tick moves slots while they are being released. The band stands
    // still until the caller publishes a new plan.
    m_motion.publish(std::nullopt);
    for (const auto& [index, slot] : m_tileSlots) {
        releaseSlot(slot);
    }
    m_probeTiming.removes += static_cast<int32_t>(m_tileSlots.size());
    m_tileSlots.clear();
    m_installedTileKeys.clear();
    m_requiredTileKeys.clear();
    for (auto& [key, request] : m_inFlight) {
        // The handlers look at this flag once their renders end, so nothing from before the reset
        // is delivered.
        request.cancelled->store(true);
    }
    m_inFlight.clear();
    update();
}

void WaveformOverlayView::publishMotionPlan(std::optional<std::pair<int64_t, int64_t>> range,
                                            double currentTime, double timelineEndSeconds) {
    const uint64_t start = m_probeEnabled ? HostClock::nowNanoseconds() : 0;
    // The clock stands still unless the snapshot is playing from a finite anchor time.
    WaveformMotionState::Clock clock = WaveformMotionState::Fixed{currentTime};
    if (const auto* playing = m_snapshot.asPlaying()) {
        if (const auto seconds = playing->anchorAssetTime.seconds(); std::isfinite(seconds)) {
            clock = WaveformMotionState::Playing{seconds, playing->anchorHostTimeNanoseconds,
                                                 playing->rate};
        }
    }
    const double d = WaveformTileRenderer::tileDuration();
    const double half = visibleSeconds() / 2;
    const double pps = pixelsPerSecond();
    const WaveformMotionState::Geometry geometry{.pixelsPerSecond = pps,
                                                 .tileWidth = pps * d,
                                                 .tileHeight = m_bandRect.height(),
                                                 .centerX = m_bandRect.width() / 2,
                                                 .centerY = m_bandRect.height() / 2};
    const QSizeF tileSize(geometry.tileWidth, geometry.tileHeight);
    // Free slots are resized too, since the plan holds the whole pool; equal sizes are skipped.
    for (const auto& slot : m_slotPool) {
        if (slot->size() != tileSize) {
            slot->setSize(tileSize);
        }
    }
    double from = -kInfinity;
    double until = kInfinity;
    if (range) {
        const double s = m_map.segments().empty() ? 0 : m_map.segments().front().startSeconds;
        const auto firstOfTimeline = static_cast<int64_t>(std::floor(std::max(s, 0.0) / d));
        const auto lastOfTimeline =
            static_cast<int64_t>(std::floor(std::max(timelineEndSeconds, 0.0) / d));
        // An end is limited only if the timeline has more tiles beyond it. For tiles 7 to 14 of 2
        // seconds and 10 visible seconds, the span runs from 14 + 5 + 2 = 21 to 30 - 5 - 2 = 23.
        // The spare tile is subtracted so that the refresh comes while one is still in reserve.
        if (range->first > firstOfTimeline) {
            from = d * static_cast<double>(range->first) + half + d;
        }
        if (range->second < lastOfTimeline) {
            until = d * static_cast<double>(range->second + 1) - half - d;
        }
        // No time lies within a reversed span, so each new plan would ask for another refresh
        // straight away; it is opened at both ends instead.
        if (until < from) {
            from = -kInfinity;
            until = kInfinity;
        }
    }
    const bool fixed = std::holds_alternative<WaveformMotionState::Fixed>(clock);
    m_motion.publish(WaveformMotionState::Plan{.tileSlots = m_slotPool,
                                               .clock = clock,
                                               .geometry = geometry,
                                               .validFromAssetSeconds = from,
                                               .validUntilAssetSeconds = until});
    if (fixed) {
        // No display link runs for a paused clock, so the slots are moved here.
        m_motion.apply(HostClock::nowNanoseconds());
    }
    if (m_probeEnabled) {
        m_probeTiming.positionNanos += HostClock::nowNanoseconds() - start;
    }
    update();
}

void WaveformOverlayView::describeProbeSessionIfNeeded(const WaveformTimelineMap& map) {
    // Written once until configure clears the flag after a change that affects the tiles.
    if (!m_probeEnabled || m_probeSessionDescribed) {
        return;
    }
    m_probeSessionDescribed = true;
    const double d = WaveformTileRenderer::tileDuration();
    const double s = backingScale();
    const auto tileWidth = static_cast<int64_t>(std::ceil(s * pixelsPerSecond() * d));
    const auto tileHeight = static_cast<int64_t>(std::ceil(s * m_bandRect.height()));
    const auto base = WaveformDisplayLink::timebase();
    const double span =
        map.segments().empty() ? 0 : map.endSeconds() - map.segments().front().startSeconds;
    const QStringList fields{
        QStringLiteral("started_at=%1").arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODate)),
        QStringLiteral("tile_duration=%1").arg(d, 0, 'f', 1),
        QStringLiteral("visible_range=%1").arg(decimalText(visibleSeconds())),
        QStringLiteral("bounds=%1x%2").arg(width()).arg(height()),
        QStringLiteral("scale=%1").arg(decimalText(s)),
        QStringLiteral("baseline=%1").arg(m_settings.verticalPosition, 0, 'f', 2),
        QStringLiteral("backdrop=%1").arg(m_settings.backdropOpacity, 0, 'f', 2),
        QStringLiteral("tile_pixels=%1x%2").arg(tileWidth).arg(tileHeight),
        QStringLiteral("tile_bytes=%1").arg(tileWidth * tileHeight * 4),
        QStringLiteral("slot_pool=%1").arg(m_slotPool.size()),
        QStringLiteral("spectral_colors=%1")
            .arg(m_settings.usesSpectralColors ? QStringLiteral("true") : QStringLiteral("false")),
        QStringLiteral("mach_timebase=%1/%2").arg(base.numer).arg(base.denom),
        QStringLiteral("timeline_items=%1").arg(map.segments().size()),
        QStringLiteral("timeline_span=%1").arg(span, 0, 'f', 1)};
    // One line of key=value fields parted by spaces, so no value may contain a space itself.
    m_probe.noteSession(fields.join(QLatin1Char(' ')));
}

void WaveformOverlayView::paintEvent(QPaintEvent* event) {
    // Qt tells no widget that its window's density changed; the paint is where it shows.
    if (backingScale() != m_lastScale) {
        // Queued because a rebuild releases the very slots this paint is about to draw.
        QMetaObject::invokeMethod(this, &WaveformOverlayView::noticeBackingScale,
                                  Qt::QueuedConnection);
    }
    // Comes before the visibility test, so that the render thread also learns when the band has
    // disappeared.
    if (m_renderThread) {
        publishRenderScene(event->region());
    }
    if (!m_bandVisible) {
        return;
    }
    QPainter painter(this);
    if (m_renderThread) {
        // Above and below the band the playhead stands still; the render thread draws the rest.
        painter.setClipRegion(QRegion(rect()) - QRegion(m_bandRect.toAlignedRect()));
        paintPlayhead(painter);
        return;
    }
    if (m_backdropVisible) {
        painter.setOpacity(m_settings.backdropOpacity);
        painter.fillRect(m_bandRect, Qt::black);
    }
    // Keeps the band's clip and opacity away from the playhead, which reaches over the widget's
    // full height.
    painter.save();
    painter.setOpacity(m_settings.opacity);
    painter.setClipRect(m_bandRect);
    const double scale = backingScale();
    for (const auto& slot : m_slotPool) {
        const auto picture = slot->picture();
        if (!picture) {
            continue;
        }
        // Slots store centres relative to the band, so half the size is taken off and the band's
        // corner added.
        const QRectF target(m_bandRect.left() + picture->center.x() - picture->size.width() / 2,
                            m_bandRect.top() + picture->center.y() - picture->size.height() / 2,
                            picture->size.width(), picture->size.height());
        // Spare tiles beyond either edge are installed but not yet in sight.
        if (!target.intersects(m_bandRect)) {
            continue;
        }
        const QImage& image = picture->image;
        // Tile images are rounded up to whole pixels while this test rounds to the nearest. A
        // width of 200.2 device pixels gives an image of 201 but an expected 200, and such a tile
        // takes the filtered path.
        if (image.devicePixelRatio() == scale && image.size() == (picture->size * scale).toSize()) {
            // Drawn at its own density on the device pixel grid: a plain copy, no filtering.
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            painter.drawImage(QPointF(std::round(target.left() * scale) / scale,
                                      std::round(target.top() * scale) / scale),
                              image);
        } else {
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(target, image);
        }
    }
    painter.restore();
    paintPlayhead(painter);
}

void WaveformOverlayView::paintPlayhead(QPainter& painter) const {
    // The playhead: one device pixel, light, with a soft dark edge either side.
    const double pixel = m_playheadRect.width();
    const double scale = backingScale();
    // Black at 40 percent over three device pixels. Over white the two edges come out at 0.6, and
    // the middle, with the light line on top, at 0.9 + 0.1 × 0.6 = 0.96.
    painter.setOpacity(0.8 * 0.5);
    fillTallRectInPlace(painter, m_playheadRect.adjusted(-pixel, 0, pixel, 0), Qt::black, scale);
    painter.setOpacity(1);
    fillTallRectInPlace(painter, m_playheadRect, QColor::fromRgbF(1, 1, 1, 0.9f), scale);
}
