#pragma once

#include "Overlay/OverlayKind.h"
#include "Overlay/OverlayRenderPass.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <map>

class ImageWatermarkController;
class TextWatermarkController;
class TimecodeOverlayController;

// The overlays of one render pass drawn over the picture: the image watermark, the text
// watermark and the timecode burn-in, bottom to top, each in the frame the stack layout gives
// it. Both passes lay out the same full set of requests, so the burn-in sits in the same place
// whichever pass draws it.
//
// The view is transparent, not native and takes no clicks: it paints into the same backing
// store as the picture beneath, which is what lets multiply and screen blending reach the
// picture's pixels. It keeps no state of its own beyond what it is given; the controllers own
// the rasters, the frame size and the settle timers.
//
// Main thread only.
class OverlayStackView : public QWidget {
    Q_OBJECT
public:
    OverlayStackView(OverlayRenderPass pass, TimecodeOverlayController& timecodeController,
                     ImageWatermarkController& imageController,
                     TextWatermarkController& textController, QWidget* parent = nullptr);

    OverlayRenderPass pass() const { return m_pass; }
    const QString& timecode() const { return m_timecode; }
    bool showsTimecode() const { return m_showsTimecode; }
    // The text to burn in; the placeholder of a missing timecode is told apart by the caller
    // through setShowsTimecode.
    void setTimecode(const QString& timecode);
    void setShowsTimecode(bool showsTimecode);

    // Device pixels per point of the screen showing the view.
    double displayScale() const { return devicePixelRatioF(); }

    // The frames (points, top-left origin) of the kinds this pass draws, for a view of this
    // size.
    std::map<OverlayKind, QRectF> resolvedFrames(QSizeF size) const;
    // Hands the size and scale to the watermark controllers, which build the first raster at
    // once and later ones once the size has settled. Nothing to do in the persistent pass.
    void updateControllers(QSizeF frameSize);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void drawTimecode(QPainter& painter, const QRectF& rect);

    OverlayRenderPass m_pass;
    TimecodeOverlayController& m_timecodeController;
    ImageWatermarkController& m_imageController;
    TextWatermarkController& m_textController;
    QString m_timecode;
    bool m_showsTimecode = true;
    // The burn-in is composed as one layer, so its opacity and blending treat the plate and
    // the glyphs as one picture; reused from paint to paint.
    QImage m_timecodeLayer;
};
