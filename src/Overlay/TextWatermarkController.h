#pragma once

#include "Overlay/OverlayPlacementRequest.h"
#include "Overlay/OverlayTextSubstitution.h"
#include "Overlay/TextWatermarkRasterKey.h"
#include "Overlay/TextWatermarkSettings.h"
#include "Overlay/WatermarkRaster.h"
#include "Overlay/WatermarkRasterCache.h"

#include <QObject>
#include <QPointer>
#include <QRawFont>
#include <QSizeF>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

// The long-lived object behind the text watermark: it holds the settings, resolves their font,
// replaces the text's tokens, sizes the text for the picture and publishes one ready bitmap for
// the overlay stack, rebuilt only when something the bitmap depends on changed. While a window is
// being resized the old bitmap stays until the size has been still for a moment. Main thread only.
class TextWatermarkController : public QObject {
    Q_OBJECT

public:
    using DiagnosticLog = std::function<void(const QString& line)>;

    // How long the picture size must stay still before a live resize rebuilds the bitmap.
    static constexpr std::chrono::milliseconds settleInterval{150};

    // Stores the settings as given (not normalised) and resolves their font without a log, so a
    // missing font goes unreported here. No bitmap is made until a frame is known.
    explicit TextWatermarkController(TextWatermarkSettings settings, QObject* parent = nullptr);
    ~TextWatermarkController() override;

    const TextWatermarkSettings& settings() const { return m_settings; }
    // None: nothing to draw.
    const std::optional<WatermarkRaster>& raster() const { return m_raster.raster(); }
    // The settings' text with its tokens replaced, as drawn and as the settings window shows it.
    const QString& resolvedText() const { return m_resolvedText; }
    int64_t rasterRebuildCount() const { return m_raster.rebuildCount(); }
    const OverlayTextSubstitution::Context& substitutionContext() const {
        return m_substitutionContext;
    }
    const QString& fontIdentity() const { return m_fontIdentity; }
    const std::optional<TextWatermarkRasterKey>& rasterKey() const { return m_raster.key(); }
    QSizeF frameSize() const { return m_frameSize; }
    double backingScale() const { return m_backingScale; }
    // The pending settled rebuild, if any.
    const QTimer* settleTimer() const { return m_settleTimer.data(); }

    const DiagnosticLog& diagnosticLog() const { return m_diagnosticLog; }
    void setDiagnosticLog(DiagnosticLog log) { m_diagnosticLog = std::move(log); }

    // Normalises; equal settings change nothing. A new font source is resolved again (reason
    // "font"), anything else rebuilds with the reason "settings" when the bitmap's key changed.
    void updateSettings(const TextWatermarkSettings& settings);
    // A context of the same file name, locale and day changes nothing; another one replaces the
    // tokens again and rebuilds with the reason "substitution".
    void updateSubstitutionContext(const OverlayTextSubstitution::Context& context);
    // The picture area in points and the display's device pixels per point, as the stack view
    // draws them. The first bitmap is made at once; later sizes wait for the settle interval.
    void updateFrame(QSizeF frameSize, double backingScale);

    // Where the bitmap wants to go: none unless the watermark draws anything and has a bitmap.
    // Fit mode centres it.
    std::optional<OverlayPlacementRequest> placementRequest(QSizeF pictureSize) const;

    // Fit mode's font size: the text's width at 100 points stretched over the picture's width
    // inside the margins (at least 1 point); 100 points when the text has no width.
    static double fitFontSize(QSizeF frameSize, double marginPercent, double widthAt100Points);

signals:
    void settingsChanged();
    void rasterChanged();
    void resolvedTextChanged();

private:
    void resolveFont();
    void applySubstitution();
    double fontSize(QSizeF frameSize) const;
    void rebuildIfNeeded(const QString& reason);
    void scheduleSettledRebuild();
    void invalidateSettleTimer();

    TextWatermarkSettings m_settings;
    WatermarkRasterCache<TextWatermarkRasterKey> m_raster;
    QString m_resolvedText;
    DiagnosticLog m_diagnosticLog;
    OverlayTextSubstitution::Context m_substitutionContext;
    // None: the system font.
    std::optional<QRawFont> m_resolvedFont;
    QString m_fontIdentity = QStringLiteral("system-default");
    QSizeF m_frameSize{0, 0};
    double m_backingScale = 2.0;
    // A child of the controller, so it goes with it.
    QPointer<QTimer> m_settleTimer;
};
