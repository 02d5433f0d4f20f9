#pragma once

#include "Platform/HostClock.h"
#include "Playback/PictureTransitionPhase.h"
#include "UI/Kit/AnimatedValue.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <chrono>

class QGraphicsEffect;

// The picture as the switch-off shows it. The window puts the layers that belong to the picture
// (the video surface, the video-state messages, the overlays that collapse with the picture) into
// content(); the canvas squashes them towards their horizontal centre line while the phase is
// collapsingVertical, and hides them, clicks included, while the picture is off. Layers that
// must stay put (the timecode) lie outside the canvas.
//
// The canvas keeps no state of its own beyond the phase and the visibility it is given: the
// collapse glides from the moment the phase becomes collapsingVertical, read on the clock it was
// made with, and every other change is immediate.
//
// Main thread only.
class PictureCanvasView : public QWidget {
    Q_OBJECT
public:
    // The picture's height during the collapse, as a share of its full height.
    static constexpr double collapsedVerticalScale = 0.015;
    static constexpr std::chrono::nanoseconds collapseDuration{90'000'000};

    explicit PictureCanvasView(HostClock::NowFunction now = HostClock::system(),
                               QWidget* parent = nullptr);
    ~PictureCanvasView() override;

    PictureTransitionPhase phase() const { return m_phase; }
    void setPhase(PictureTransitionPhase phase);
    // Whether the picture is meant to be on.
    bool isPictureVisible() const { return m_isPictureVisible; }
    void setPictureVisible(bool visible);

    // Where the picture's layers go; it always covers the whole canvas. Layers keep their own
    // visibility: the canvas hides and shows this container, never the layers in it.
    QWidget& content() const { return *m_content; }

    // The content is drawn and takes clicks: while the picture is on, and during the collapse,
    // which begins after the picture already counts as off.
    bool showsContent() const;
    // The content's vertical scale about the centre line as drawn now.
    double verticalScale() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void apply();
    void frameTick();

    HostClock::NowFunction m_now;
    PictureTransitionPhase m_phase = PictureTransitionPhase::idle;
    bool m_isPictureVisible = true;
    AnimatedValue m_verticalScale{1.0};
    QWidget* m_content = nullptr;
    // Installed on the content only while it is drawn squashed: unscaled content is painted
    // directly, without the detour through an offscreen picture.
    QPointer<QGraphicsEffect> m_scaleEffect;
    // Repaints while the collapse glides.
    QTimer m_frameTimer;
};
