/*
 * Paints the image watermark, the text watermark and the timecode of one render pass. Signals from
 * the controllers and the two setters only schedule a repaint; paintEvent then collects placement
 * requests, lets the stack layout turn them into frames, and fills those frames from what the
 * controllers hold. Show, resize and screen-change events take the other path: through
 * updateControllers they push the view's size and scale into the watermark controllers. The
 * timecode has no ready raster here, so it is drawn into an intermediate image during the paint.
 */
#include "UI/PictureArea/OverlayStackView.h"

#include "Overlay/ImageWatermarkController.h"
#include "Overlay/OverlayStackLayout.h"
#include "Overlay/TextWatermarkController.h"
#include "Overlay/TimecodeOverlayCanvas.h"
#include "Overlay/TimecodeOverlayController.h"

#include <QEvent>
#include <QPainter>
#include <QResizeEvent>
#include <cmath>

namespace {

QPainter::CompositionMode compositionMode(OverlayBlendMode mode) {
    switch (mode) {
    case OverlayBlendMode::normal:
        return QPainter::CompositionMode_SourceOver;
    case OverlayBlendMode::multiply:
        return QPainter::CompositionMode_Multiply;
    case OverlayBlendMode::screen:
        return QPainter::CompositionMode_Screen;
    }
    // Catches a value that no case names; without it such a value would run off the end of a
    // function that must return a mode.
    return QPainter::CompositionMode_SourceOver;
}

} // namespace

OverlayStackView::OverlayStackView(OverlayRenderPass pass,
                                   TimecodeOverlayController& timecodeController,
                                   ImageWatermarkController& imageController,
                                   TextWatermarkController& textController, QWidget* parent)
    : QWidget(parent)
    , m_pass(pass)
    , m_timecodeController(timecodeController)
    , m_imageController(imageController)
    , m_textController(textController) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    // update() only marks the view dirty, so several signals arriving before the next paint cost
    // one paint. With the view as the context object, the connections end when it is destroyed.
    const auto repaint = [this] { update(); };
    connect(&m_timecodeController, &TimecodeOverlayController::settingsChanged, this, repaint);
    connect(&m_imageController, &ImageWatermarkController::settingsChanged, this, repaint);
    connect(&m_imageController, &ImageWatermarkController::rasterChanged, this, repaint);
    connect(&m_textController, &TextWatermarkController::settingsChanged, this, repaint);
    connect(&m_textController, &TextWatermarkController::rasterChanged, this, repaint);
}

void OverlayStackView::setTimecode(const QString& timecode) {
    if (timecode == m_timecode) {
        return;
    }
    m_timecode = timecode;
    update();
}

void OverlayStackView::setShowsTimecode(bool showsTimecode) {
    if (showsTimecode == m_showsTimecode) {
        return;
    }
    m_showsTimecode = showsTimecode;
    update();
}

std::map<OverlayKind, QRectF> OverlayStackView::resolvedFrames(QSizeF size) const {
    std::vector<OverlayPlacementRequest> requests;
    // A controller may give no request; its kind is then left out of the layout, and the map
    // returned may lack it or be empty.
    if (auto request = m_imageController.placementRequest(size)) {
        requests.push_back(*request);
    }
    if (auto request = m_textController.placementRequest(size)) {
        requests.push_back(*request);
    }
    if (m_showsTimecode) {
        // Asked with the text and the scale, not with the view's size as the watermarks are.
        if (auto request = m_timecodeController.placementRequest(m_timecode, displayScale())) {
            requests.push_back(*request);
        }
    }
    return OverlayStackLayout::resolve(requests, size, m_pass);
}

void OverlayStackView::updateControllers(QSizeF frameSize) {
    // Where views of different passes share the controllers, this leaves the size and scale to be
    // set by the other view alone.
    if (m_pass == OverlayRenderPass::persistent) {
        return;
    }
    const double scale = displayScale();
    m_imageController.updateFrame(frameSize, scale);
    m_textController.updateFrame(frameSize, scale);
}

void OverlayStackView::paintEvent(QPaintEvent*) {
    const std::map<OverlayKind, QRectF> frames = resolvedFrames(QSizeF(size()));
    if (frames.empty()) {
        return;
    }
    QPainter painter(this);
    // Clipped to the view with a hard edge.
    painter.setClipRect(rect());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // A std::map is walked in ascending key order, so the values of OverlayKind decide what is
    // painted first and what ends up on top.
    for (const auto& [kind, frame] : frames) {
        switch (kind) {
        case OverlayKind::imageWatermark:
            // A frame can exist before its raster does; nothing is drawn for it then, and
            // rasterChanged brings the next paint.
            if (const auto& raster = m_imageController.raster()) {
                const ImageWatermarkSettings& settings = m_imageController.settings();
                painter.setCompositionMode(compositionMode(settings.blendMode));
                painter.setOpacity(settings.opacity);
                // Stretched to the frame: during a live resize the old raster fills the new
                // frame until the settled rebuild replaces it.
                painter.drawImage(frame, raster->image);
            }
            break;
        case OverlayKind::textWatermark:
            if (const auto& raster = m_textController.raster()) {
                // Blend mode and opacity stay on the painter from one pass of the loop to the
                // next, so they are set again here; otherwise the text would inherit the image
                // watermark's.
                painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
                painter.setOpacity(m_textController.settings().opacity);
                painter.drawImage(frame, raster->image);
            }
            break;
        case OverlayKind::timecode:
            drawTimecode(painter, frame);
            break;
        }
    }
}

void OverlayStackView::drawTimecode(QPainter& painter, const QRectF& rect) {
    const TimecodeOverlaySettings& settings = m_timecodeController.settings();
    const double scale = displayScale();
    const TimecodeOverlayCanvas canvas{m_timecodeController.glyphs(settings.fontSize, scale),
                                       m_timecode, scale};
    const std::optional<TimecodeGlyphLayout> layout = canvas.layout();
    if (!layout) {
        return;
    }
    // The layer covers the frame and what outlines, glows and shadows spill beyond it.
    const QSizeF bleed = layout->bleed;
    // Cut to the view so that the layer holds no pixels that could not be seen. A frame from x =
    // 10 to 210 with a bleed of 15 grows to -5 to 225, and in a view 800 wide it is cut to 0 to
    // 225.
    const QRectF bounds =
        rect.adjusted(-bleed.width(), -bleed.height(), bleed.width(), bleed.height())
            .intersected(QRectF(QPointF(0, 0), QSizeF(size())));
    if (bounds.isEmpty()) {
        return;
    }
    // Rounds outwards to whole points, so a fractional edge is not lost: 0.4 to 10.2 becomes 0 to
    // 11.
    const QRect pixels = bounds.toAlignedRect();
    // The image is sized in device pixels and rounded up: 101 points at a scale of 1.25 are 126.25
    // pixels, so 127 are allocated.
    const QSize layerSize(static_cast<int>(std::ceil(pixels.width() * scale)),
                          static_cast<int>(std::ceil(pixels.height() * scale)));
    if (m_timecodeLayer.size() != layerSize) {
        m_timecodeLayer = QImage(layerSize, QImage::Format_ARGB32_Premultiplied);
    }
    // Lets the painter below work in points. Set on each paint because the scale can change while
    // the pixel size happens to stay the same.
    m_timecodeLayer.setDevicePixelRatio(scale);
    // A reused layer still holds the last timecode, and a newly allocated QImage has undefined
    // contents, so both need clearing.
    m_timecodeLayer.fill(Qt::transparent);
    {
        // Lives in its own scope so that it has finished with the layer before the layer is drawn
        // onto the view.
        QPainter layer(&m_timecodeLayer);
        layer.setRenderHint(QPainter::SmoothPixmapTransform);
        // Maps view coordinates onto the layer: with its corner at (40, 20), that point lands on
        // the layer's (0, 0), and the canvas can be given the same rect as in the view.
        layer.translate(-pixels.topLeft());
        canvas.draw(layer, rect);
    }
    // Under screen blending black leaves the picture unchanged and lighter tones brighten it.
    painter.setCompositionMode(settings.style == TimecodeOverlayStyle::burnIn
                                   ? QPainter::CompositionMode_Screen
                                   : QPainter::CompositionMode_SourceOver);
    painter.setOpacity(settings.opacity);
    painter.drawImage(QRectF(pixels), m_timecodeLayer);
}

void OverlayStackView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A hidden view passes no sizes on; showEvent catches up with whatever size it has by then.
    if (isVisible()) {
        updateControllers(QSizeF(event->size()));
    }
}

void OverlayStackView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateControllers(QSizeF(size()));
}

bool OverlayStackView::event(QEvent* event) {
    // Moving to a screen of another scale is a change of frame like a resize.
    if (event->type() == QEvent::ScreenChangeInternal) {
        updateControllers(QSizeF(size()));
        // The timecode is laid out with the scale during the paint, so it needs a repaint of its
        // own besides the controllers' update.
        update();
    }
    return QWidget::event(event);
}
