/*
 * Turns a chosen image source, the settings and the current frame size into a raster and a
 * placement for the overlay. A settings change goes through update(), which loads the source again
 * only if the lookup changed and then calls rebuildIfNeeded(); a frame change goes through
 * updateFrame(), which builds at once or starts the settle timer. Both routes meet in
 * rebuildIfNeeded(), which works from the stored m_loaded, m_settings, m_frameSize and
 * m_backingScale, so these must be assigned before it runs. Outcomes leave as signals and as log
 * lines, and load lines wait in a queue until a log is installed.
 */
#include "Overlay/ImageWatermarkController.h"

#include "Overlay/WatermarkImageResolver.h"
#include "Overlay/WatermarkRasterizer.h"
#include "Platform/LogText.h"
#include "Platform/NumberText.h"

#include <QPointer>
#include <algorithm>

namespace {

QString flag(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

ImageWatermarkController::ImageWatermarkController(ImageWatermarkSettings settings,
                                                   FileBookmark::Calls bookmarkCalls,
                                                   QObject* parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_raster(QStringLiteral("image watermark"), [this] { emit rasterChanged(); })
    , m_bookmarkCalls(std::move(bookmarkCalls)) {
    m_settleTimer.setSingleShot(true);
    m_settleTimer.setInterval(settleIntervalMs);
    QPointer<ImageWatermarkController> self(this);
    // The timer carries no size: the rebuild reads m_frameSize when it fires, so the last size
    // reported wins.
    connect(&m_settleTimer, &QTimer::timeout, this, [self] {
        if (self) {
            self->rebuildIfNeeded(QStringLiteral("frame settled"));
        }
    });
    // Nobody can have connected or installed a log yet, so the outcome is found through status()
    // and its log line waits in m_pendingDiagnostics.
    loadSource();
}

void ImageWatermarkController::updateSettings(const ImageWatermarkSettings& settings) {
    // A source chosen anew comes from no preset; the same source keeps the folder it came with.
    const bool sameSource = settings.normalized().source == m_settings.source;
    update(settings, sameSource ? m_presetDirectory : std::nullopt);
}

void ImageWatermarkController::updateSettings(const ImageWatermarkSettings& settings,
                                              const std::optional<QString>& presetDirectory) {
    update(settings, presetDirectory);
}

void ImageWatermarkController::update(const ImageWatermarkSettings& settings,
                                      const std::optional<QString>& presetDirectory) {
    const ImageWatermarkSettings normalized = settings.normalized();
    // The folder counts too: equal settings with another folder may resolve to a different image.
    if (normalized == m_settings && presetDirectory == m_presetDirectory) {
        return;
    }
    const bool settingsChange = normalized != m_settings;
    // Must be worked out before the members are overwritten below, or it would always be true.
    const bool sameLookup =
        normalized.source == m_settings.source && presetDirectory == m_presetDirectory;
    m_settings = normalized;
    m_presetDirectory = presetDirectory;
    // Slots already read the new settings here, but the raster is still the old one. A change of
    // folder alone skips this signal and still reloads.
    if (settingsChange) {
        emit settingsChanged();
    }
    if (sameLookup) {
        rebuildIfNeeded(QStringLiteral("settings"));
    } else {
        loadSource();
        rebuildIfNeeded(QStringLiteral("source"));
    }
}

void ImageWatermarkController::loadSource() {
    // Everything from the previous source goes first, so a missing or failed source leaves no old
    // image on screen and no rebuild pending.
    m_settleTimer.stop();
    m_loaded.reset();
    m_raster.clear();
    if (!m_settings.source) {
        publishStatus(ImageWatermarkStatus::noImage());
        return;
    }
    const WatermarkImageSource& source = *m_settings.source;
    auto result = WatermarkImageResolver::resolve(source, m_presetDirectory, m_bookmarkCalls);
    if (!result) {
        publishStatus(ImageWatermarkStatus::failed(result.error()));
        log(QStringLiteral("image watermark unavailable name=") +
            LogText::escapingControlCharacters(source.displayName) + QStringLiteral(" reason=") +
            result.error().englishMessage());
        return;
    }
    // Stored before the status goes out, so a slot reacting to it finds loaded() filled.
    m_loaded = *std::move(result);
    const LoadedWatermarkImage& image = *m_loaded;
    publishStatus(ImageWatermarkStatus::ready(image.hasTransparency, image.hasUniformBackground));
    log(QStringLiteral("image watermark loaded name=") +
        LogText::escapingControlCharacters(source.displayName) + QStringLiteral(" canvas=") +
        QString::number(image.image.width()) + u'x' + QString::number(image.image.height()) +
        QStringLiteral(" trim=") + QString::number(static_cast<int64_t>(image.trimRect.width())) +
        u'x' + QString::number(static_cast<int64_t>(image.trimRect.height())) +
        QStringLiteral(" transparency=") + flag(image.hasTransparency) +
        QStringLiteral(" uniform_bg=") + flag(image.hasUniformBackground));
}

// Keeps the proportions of the base, which is the trimmed or the whole image. For a 200 × 100 base
// in a 1920 × 1080 frame, manual at 10 percent gives 192 × 96, fit scales by min(9.6, 10.8) to
// 1920 × 960, and fill scales by 10.8 to 2160 × 1080, wider than the frame.
QSizeF ImageWatermarkController::targetSize(QSizeF frameSize) const {
    if (!m_loaded || !m_settings.isEnabled || !m_settings.source) {
        return {0, 0};
    }
    const QRectF base = m_settings.trimsEdges
                            ? m_loaded->trimRect
                            : QRectF(0, 0, m_loaded->image.width(), m_loaded->image.height());
    const double bw = base.width();
    const double bh = base.height();
    const double fw = frameSize.width();
    const double fh = frameSize.height();
    // Written as a negated test so that NaN is turned away along with zero and negative sizes,
    // before the divisions below.
    if (!(bw > 0 && bh > 0 && fw > 0 && fh > 0)) {
        return {0, 0};
    }
    switch (m_settings.scaleMode) {
    case WatermarkScaleMode::manual: {
        const double width = m_settings.sizePercent / 100 * fw;
        return {width, bh * width / bw};
    }
    case WatermarkScaleMode::fit: {
        const double s = std::min(fw / bw, fh / bh);
        return {bw * s, bh * s};
    }
    case WatermarkScaleMode::fill: {
        const double s = std::max(fw / bw, fh / bh);
        return {bw * s, bh * s};
    }
    }
    return {0, 0};
}

std::optional<OverlayPlacementRequest>
ImageWatermarkController::placementRequest(QSizeF frameSize) const {
    // A raster must exist, but it need not match this frame: the size is computed afresh, so an
    // older raster can be stretched to it until the rebuild.
    if (!m_settings.isEnabled || !m_settings.source || !m_raster.raster()) {
        return std::nullopt;
    }
    const QSizeF size = targetSize(frameSize);
    if (!(size.width() > 0 && size.height() > 0)) {
        return std::nullopt;
    }
    // Fitted and filled images are centred.
    return OverlayPlacementRequest{OverlayKind::imageWatermark, m_settings.position, size,
                                   std::min(frameSize.width(), frameSize.height()) *
                                       (m_settings.marginPercent / 100),
                                   m_settings.scaleMode != WatermarkScaleMode::manual};
}

void ImageWatermarkController::rebuildIfNeeded(const QString& reason) {
    // This call does the work a pending settle would have done, so the timer is dropped whichever
    // way it ends.
    m_settleTimer.stop();
    if (!m_loaded || !m_settings.isEnabled || !m_settings.source || m_frameSize.width() <= 0 ||
        m_frameSize.height() <= 0) {
        m_raster.clear();
        return;
    }
    const QSizeF target = targetSize(m_frameSize);
    // A target of half a point or less either way counts as nothing to draw.
    if (target.width() <= 0.5 || target.height() <= 0.5) {
        m_raster.clear();
        return;
    }
    // The frame is part of the key besides the target: going from 1920 × 1080 to 1920 × 1200
    // leaves a fitted 2:1 image at 1920 × 960 but still gives a new key.
    const WatermarkRasterKey key{m_loaded->identity,   m_settings.trimsEdges,
                                 m_settings.scaleMode, target,
                                 m_frameSize,          m_backingScale};
    // Raster lines are never queued.
    const std::optional<double> durationMs = m_raster.rebuild(
        key,
        [&] {
            return WatermarkRasterizer::makeRaster(*m_loaded, m_settings.trimsEdges, target,
                                                   m_backingScale);
        },
        reason, m_diagnosticLog);
    // Reading the raster below relies on a returned duration meaning that one is present.
    if (durationMs && m_diagnosticLog) {
        const QImage& image = m_raster.raster()->image;
        m_diagnosticLog(
            QStringLiteral("image watermark raster rebuild count=") +
            QString::number(m_raster.rebuildCount()) + QStringLiteral(" reason=") + reason +
            QStringLiteral(" target=") + QString::number(static_cast<int64_t>(target.width())) +
            u'x' + QString::number(static_cast<int64_t>(target.height())) +
            QStringLiteral(" frame=") + QString::number(static_cast<int64_t>(m_frameSize.width())) +
            u'x' + QString::number(static_cast<int64_t>(m_frameSize.height())) +
            QStringLiteral(" scale=") + NumberText::fixed(m_backingScale, 1) +
            QStringLiteral(" mode=") + WatermarkScaleModes::texts.text(m_settings.scaleMode) +
            QStringLiteral(" bytes=") +
            QString::number(static_cast<int64_t>(image.bytesPerLine()) * image.height()) +
            QStringLiteral(" duration_ms=") + NumberText::fixed(*durationMs, 2));
    }
}

void ImageWatermarkController::updateFrame(QSizeF frameSize, double backingScale) {
    // Exact comparison: QSizeF's own is fuzzy and would keep a raster a pixel off.
    if (frameSize.width() == m_frameSize.width() && frameSize.height() == m_frameSize.height() &&
        backingScale == m_backingScale) {
        return;
    }
    // Stored even when the rebuild is put off, so a settings change in the meantime already builds
    // for the new size.
    m_frameSize = frameSize;
    m_backingScale = backingScale;
    // Also taken after a raster was cleared, not just for the very first frame: with nothing to
    // stretch there is no reason to wait.
    if (!m_raster.raster()) {
        rebuildIfNeeded(QStringLiteral("first layout"));
    } else {
        scheduleSettledRebuild();
    }
}

void ImageWatermarkController::scheduleSettledRebuild() {
    // Starting a running timer restarts it: changes at 0, 100 and 200 ms lead to one rebuild at
    // about 350 ms.
    m_settleTimer.start();
}

void ImageWatermarkController::setDiagnosticLog(DiagnosticLog log) {
    m_diagnosticLog = std::move(log);
    if (!m_diagnosticLog) {
        return;
    }
    // The queue is emptied before delivery, so no line is handed over twice. Installing an empty
    // log returns above, leaving the queue intact and later lines joining it.
    const QStringList pending = std::exchange(m_pendingDiagnostics, {});
    for (const QString& line : pending) {
        m_diagnosticLog(line);
    }
}

void ImageWatermarkController::log(const QString& line) {
    if (m_diagnosticLog) {
        m_diagnosticLog(line);
    } else {
        m_pendingDiagnostics << line;
    }
}

void ImageWatermarkController::publishStatus(const ImageWatermarkStatus& status) {
    // Loading again with the same outcome therefore emits nothing.
    if (status == m_status) {
        return;
    }
    m_status = status;
    emit statusChanged();
}
