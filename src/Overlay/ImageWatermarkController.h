#pragma once

#include "Overlay/ImageWatermarkSettings.h"
#include "Overlay/ImageWatermarkStatus.h"
#include "Overlay/LoadedWatermarkImage.h"
#include "Overlay/OverlayPlacementRequest.h"
#include "Overlay/WatermarkRaster.h"
#include "Overlay/WatermarkRasterCache.h"
#include "Overlay/WatermarkRasterKey.h"
#include "Platform/FileBookmark.h"

#include <QObject>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <optional>

// The long-lived object behind the image watermark: it holds the settings, loads the chosen
// image, publishes the outcome for the settings window and a ready-made raster for the overlay
// stack, and rebuilds that raster only when something it depends on has changed. Loading and
// rasterising run on the main thread, as does everything here.
class ImageWatermarkController : public QObject {
    Q_OBJECT
    Q_PROPERTY(ImageWatermarkSettings settings READ settings NOTIFY settingsChanged)
    Q_PROPERTY(ImageWatermarkStatus status READ status NOTIFY statusChanged)

public:
    using DiagnosticLog = std::function<void(const QString& line)>;

    // While a window is resized the existing bitmap is stretched; a new one is built once the
    // size has been still this long.
    static constexpr int settleIntervalMs = 150;

    // Stores the settings as given (not normalised) and loads their source at once. No raster
    // is built before the stack view supplies a frame.
    explicit ImageWatermarkController(ImageWatermarkSettings settings,
                                      FileBookmark::Calls bookmarkCalls = FileBookmark::system(),
                                      QObject* parent = nullptr);

    const ImageWatermarkSettings& settings() const { return m_settings; }
    const ImageWatermarkStatus& status() const { return m_status; }
    // Absent: draw nothing.
    const std::optional<WatermarkRaster>& raster() const { return m_raster.raster(); }
    int64_t rasterRebuildCount() const { return m_raster.rebuildCount(); }
    const std::optional<LoadedWatermarkImage>& loaded() const { return m_loaded; }
    QSizeF frameSize() const { return m_frameSize; }
    double backingScale() const { return m_backingScale; }
    bool hasPendingSettledRebuild() const { return m_settleTimer.isActive(); }

    // Normalises; an equal value changes nothing. A changed source is loaded again before the
    // rebuild ("source"); any other change rebuilds with "settings", which builds nothing new
    // when only the opacity or the blend mode moved.
    void updateSettings(const ImageWatermarkSettings& settings);
    // The same for settings that come from a preset: the source's image may lie beside the
    // preset file under its display name, so the source is looked up in the preset's folder as
    // well, as long as it stays the source. A changed folder loads the source again.
    void updateSettings(const ImageWatermarkSettings& settings,
                        const std::optional<QString>& presetDirectory);
    // The folder the current source is also looked up in; none unless a preset gave it.
    const std::optional<QString>& presetDirectory() const { return m_presetDirectory; }

    // Builds the raster for the current frame when its key differs from the current one or
    // there is none; clears it when nothing is to be drawn.
    void rebuildIfNeeded(const QString& reason);

    // The size in points at which the image is drawn in a picture of this size; 0 × 0 when
    // nothing is to be drawn.
    QSizeF targetSize(QSizeF frameSize) const;
    // Where the image wants to go in a picture of this size, computed afresh for that size;
    // none while nothing is drawn.
    std::optional<OverlayPlacementRequest> placementRequest(QSizeF frameSize) const;

    // What the stack view does on each drawing pass that holds the image: the first frame
    // builds at once ("first layout"); later changes wait for the size to settle.
    void updateFrame(QSizeF frameSize, double backingScale);
    void scheduleSettledRebuild();

    const DiagnosticLog& diagnosticLog() const { return m_diagnosticLog; }
    // Installing a log hands it every line queued while there was none, in order.
    void setDiagnosticLog(DiagnosticLog log);
    const QStringList& pendingDiagnostics() const { return m_pendingDiagnostics; }

signals:
    void settingsChanged();
    void statusChanged();
    void rasterChanged();

private:
    void update(const ImageWatermarkSettings& settings,
                const std::optional<QString>& presetDirectory);
    void loadSource();
    void log(const QString& line);
    void publishStatus(const ImageWatermarkStatus& status);

    ImageWatermarkSettings m_settings;
    std::optional<QString> m_presetDirectory;
    ImageWatermarkStatus m_status;
    WatermarkRasterCache<WatermarkRasterKey> m_raster;
    DiagnosticLog m_diagnosticLog;
    QStringList m_pendingDiagnostics;
    std::optional<LoadedWatermarkImage> m_loaded;
    QSizeF m_frameSize{0, 0};
    double m_backingScale = 2.0;
    QTimer m_settleTimer;
    FileBookmark::Calls m_bookmarkCalls;
};
