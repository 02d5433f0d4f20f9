/*
 * Keeps a rendered watermark image in step with the settings, the substituted text and the
 * picture's size. Changes to settings or text rebuild the raster at once, while a new frame size
 * does so only when no raster is held and otherwise waits for a single-shot timer. Both routes end
 * in rebuildIfNeeded, which picks a font size, gathers the drawing inputs into a key and hands it
 * to the raster holder. Placement is computed separately from whatever raster is held at that
 * moment.
 */
#include "Overlay/TextWatermarkController.h"

#include "Overlay/OverlayFontResolver.h"
#include "Overlay/TextWatermarkRasterizer.h"
#include "Platform/NumberText.h"

#include <algorithm>
#include <cmath>

namespace {

// Below this a font size draws nothing readable.
constexpr double smallestFontSize = 0.5;

} // namespace

// Resolves the font and text without building a raster, since no frame size has been given yet.
// The text is stored directly, so construction emits no resolvedTextChanged.
TextWatermarkController::TextWatermarkController(TextWatermarkSettings settings, QObject* parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_raster(QStringLiteral("text watermark"), [this] { emit rasterChanged(); })
    , m_substitutionContext(OverlayTextSubstitution::Context::current()) {
    resolveFont();
    m_resolvedText = OverlayTextSubstitution::apply(m_settings.text, m_substitutionContext);
}

TextWatermarkController::~TextWatermarkController() {
    invalidateSettleTimer();
}

void TextWatermarkController::updateSettings(const TextWatermarkSettings& settings) {
    // Comparing the normalized form means that input differing only in what normalization evens
    // out causes no signal and no rebuild.
    const TextWatermarkSettings normalized = settings.normalized();
    if (normalized == m_settings) {
        return;
    }
    // Must be read before m_settings is overwritten, or the two sources would always compare
    // equal.
    const bool fontChanged = normalized.fontSource != m_settings.fontSource;
    m_settings = normalized;
    emit settingsChanged();
    if (fontChanged) {
        resolveFont();
    }
    // Runs after the new settings are stored and before the rebuild, because it reads the text
    // from the former and the raster key takes m_resolvedText.
    applySubstitution();
    rebuildIfNeeded(fontChanged ? QStringLiteral("font") : QStringLiteral("settings"));
}

void TextWatermarkController::updateSubstitutionContext(
    const OverlayTextSubstitution::Context& context) {
    if (context == m_substitutionContext) {
        return;
    }
    m_substitutionContext = context;
    applySubstitution();
    rebuildIfNeeded(QStringLiteral("substitution"));
}

void TextWatermarkController::updateFrame(QSizeF frameSize, double backingScale) {
    if (frameSize == m_frameSize && backingScale == m_backingScale) {
        return;
    }
    m_frameSize = frameSize;
    m_backingScale = backingScale;
    // With nothing to show, waiting would only delay the first image. Otherwise the old raster
    // stays in use until the size settles.
    if (!m_raster.raster()) {
        rebuildIfNeeded(QStringLiteral("first layout"));
    } else {
        scheduleSettledRebuild();
    }
}

std::optional<OverlayPlacementRequest>
TextWatermarkController::placementRequest(QSizeF pictureSize) const {
    if (!m_settings.drawsAnything() || !m_raster.raster()) {
        return std::nullopt;
    }
    // The size is that of the held raster, which can lag behind the picture while a resize
    // settles. The margin follows the shorter side: 5 percent of a 1920 by 1080 picture is 54.
    return OverlayPlacementRequest{
        OverlayKind::textWatermark, m_settings.position, m_raster.raster()->size,
        std::min(pictureSize.width(), pictureSize.height()) * m_settings.marginPercent / 100,
        m_settings.scaleMode == TextWatermarkScaleMode::fit};
}

// Scales linearly from the width measured at 100 points. A 1000 by 500 frame with a 10 percent
// margin loses 50 on each side, leaving 900; text 450 wide at 100 points then gets size 200. The
// floor of 1 keeps the result positive when the margins use up the width, and text without width
// gets 100, avoiding a division by zero.
double TextWatermarkController::fitFontSize(QSizeF frameSize, double marginPercent,
                                            double widthAt100Points) {
    const double margin = std::min(frameSize.width(), frameSize.height()) * marginPercent / 100;
    const double available = std::max(frameSize.width() - 2 * margin, 1.0);
    return widthAt100Points > 0 ? available * 100 / widthAt100Points : 100;
}

void TextWatermarkController::resolveFont() {
    m_resolvedFont = OverlayFontResolver::resolve(m_settings.fontSource, m_diagnosticLog);
    // The identity goes into the raster key in place of the font itself, so both must be refreshed
    // together.
    m_fontIdentity = OverlayFontResolver::identity(m_settings.fontSource);
}

void TextWatermarkController::applySubstitution() {
    const QString resolved = OverlayTextSubstitution::apply(m_settings.text, m_substitutionContext);
    if (resolved == m_resolvedText) {
        return;
    }
    m_resolvedText = resolved;
    emit resolvedTextChanged();
}

// Manual mode takes a share of the frame's height, so 5 percent of 1080 gives 54. Fit mode
// measures the substituted text at 100 points and therefore depends on m_resolvedText and
// m_resolvedFont being current.
double TextWatermarkController::fontSize(QSizeF frameSize) const {
    switch (m_settings.scaleMode) {
    case TextWatermarkScaleMode::manual:
        return m_settings.sizePercent / 100 * frameSize.height();
    case TextWatermarkScaleMode::fit:
        break;
    }
    const TextWatermarkRasterizer::Measurement measurement = TextWatermarkRasterizer::measure(
        m_resolvedText,
        TextWatermarkRasterizer::drawingFont(m_resolvedFont, m_settings.weight, 100));
    return fitFontSize(frameSize, m_settings.marginPercent, measurement.width);
}

void TextWatermarkController::rebuildIfNeeded(const QString& reason) {
    // This rebuild already uses the latest state, so a pending delayed one is dropped.
    invalidateSettleTimer();
    // Written as a negated comparison so that NaN is rejected along with zero and negative sizes.
    if (!m_settings.drawsAnything() || !(m_frameSize.width() > 0) || !(m_frameSize.height() > 0)) {
        m_raster.clear();
        return;
    }
    // A picture too small for readable text shows none: a bitmap kept from a larger picture
    // would spill far over this one.
    const double requested = fontSize(m_frameSize);
    if (!(requested > smallestFontSize)) {
        m_raster.clear();
        return;
    }

    // In fit mode the alignment is the middle whatever the position, so moving the watermark
    // sideways leaves the key unchanged. The font size starts as the requested one and is replaced
    // below.
    TextWatermarkRasterKey key{m_resolvedText,
                               m_fontIdentity,
                               m_settings.weight,
                               requested,
                               m_settings.color,
                               m_settings.hasOutline,
                               m_settings.outlineColor,
                               m_settings.outlineWidth,
                               m_settings.scaleMode == TextWatermarkScaleMode::fit
                                   ? OverlayPositions::Horizontal::middle
                                   : OverlayPositions::horizontal(m_settings.position),
                               m_backingScale};
    // Neither size rule looks at both directions: a short text fitted to the width, or a long
    // one at a share of the height, would otherwise ask for a bitmap far beyond the picture.
    key.fontSize = TextWatermarkRasterizer::fontSizeFitting(key, m_resolvedFont, m_frameSize);
    // Fitting can bring the size under the limit even though the requested size passed, hence the
    // second check.
    if (!(key.fontSize > smallestFontSize)) {
        m_raster.clear();
        return;
    }
    // The builder captures the local key by reference, so it must run before this call returns and
    // must not be stored.
    const std::optional<double> durationMs = m_raster.rebuild(
        key, [&] { return TextWatermarkRasterizer::makeRaster(key, m_resolvedFont); }, reason,
        m_diagnosticLog);
    if (durationMs && m_diagnosticLog) {
        const QImage& image = m_raster.raster()->image;
        m_diagnosticLog(
            QStringLiteral("text watermark raster rebuild count=%1 reason=%2 font_size=%3 "
                           "lines=%4 frame=%5x%6 scale=%7 bytes=%8 duration_ms=%9")
                .arg(QString::number(m_raster.rebuildCount()), reason,
                     NumberText::fixed(key.fontSize, 1),
                     QString::number(TextWatermarkRasterizer::lines(m_resolvedText).size()),
                     QString::number(static_cast<int64_t>(std::trunc(m_frameSize.width()))),
                     QString::number(static_cast<int64_t>(std::trunc(m_frameSize.height()))),
                     NumberText::fixed(m_backingScale, 1),
                     QString::number(static_cast<int64_t>(image.bytesPerLine()) * image.height()),
                     NumberText::fixed(*durationMs, 2)));
    }
}

// Each call replaces the pending timer, so a run of size changes closer together than
// settleInterval leads to one rebuild after the last of them.
void TextWatermarkController::scheduleSettledRebuild() {
    invalidateSettleTimer();
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(settleInterval);
    const QPointer<TextWatermarkController> controller(this);
    connect(timer, &QTimer::timeout, timer, [controller] {
        if (controller) {
            controller->rebuildIfNeeded(QStringLiteral("frame settled"));
        }
    });
    m_settleTimer = timer;
    timer->start();
}

// Stops the timer at once but leaves its deletion to the event loop. Clearing the pointer makes a
// repeated call do nothing.
void TextWatermarkController::invalidateSettleTimer() {
    if (!m_settleTimer) {
        return;
    }
    m_settleTimer->stop();
    // It may be the timer whose timeout is running right now.
    m_settleTimer->deleteLater();
    m_settleTimer = nullptr;
}
