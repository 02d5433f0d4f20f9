#pragma once

#include "Platform/HostClock.h"
#include "Playback/PictureTransitionPhase.h"
#include "UI/Kit/AnimatedValue.h"

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <chrono>

// The light of a CRT switch-off, laid over the picture canvas once the picture has collapsed: a
// glowing horizontal beam as wide as the picture (beam), the beam shrinking into a dot about its
// centre (collapsingHorizontal), and the dot's fading afterglow (afterglow). In the other phases
// it draws nothing. It never takes clicks.
//
// It keeps nothing beyond the phase and the width it is given: each glide starts when the phase
// changes and is drawn from the clock the view was made with.
//
// Main thread only.
class CRTShutdownEffectView : public QWidget {
    Q_OBJECT
public:
    // The beam's width during and after its collapse, as a share of the picture's width.
    static constexpr double collapsedBeamScale = 0.01;
    static constexpr std::chrono::nanoseconds beamCollapseDuration{65'000'000};
    static constexpr std::chrono::nanoseconds haloFadeDuration{55'000'000};
    static constexpr std::chrono::nanoseconds coreFadeDuration{75'000'000};

    explicit CRTShutdownEffectView(HostClock::NowFunction now = HostClock::system(),
                                   QWidget* parent = nullptr);
    ~CRTShutdownEffectView() override;

    PictureTransitionPhase phase() const { return m_phase; }
    void setPhase(PictureTransitionPhase phase);
    // The width of the visible picture, in points: the beam's full width.
    double pictureWidth() const { return m_pictureWidth; }
    void setPictureWidth(double points);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void frameTick();
    bool isAnimatingAt(uint64_t now) const;
    void paintBeam(QPainter& painter, uint64_t now);
    void paintSpot(QPainter& painter, uint64_t now);
    const QImage& glowImage(double width, double devicePixelRatio);
    const QImage& haloImage(double devicePixelRatio);

    HostClock::NowFunction m_now;
    PictureTransitionPhase m_phase = PictureTransitionPhase::idle;
    double m_pictureWidth = 0.0;
    AnimatedValue m_beamScaleX{1.0};
    // 0 is the fresh dot, 1 the faded one; the halo and the core fade at their own pace.
    AnimatedValue m_haloDecay{0.0};
    AnimatedValue m_coreDecay{0.0};
    // The blurred shapes, made once per width and pixel density.
    QImage m_glow;
    QImage m_halo;
    // Repaints while something glides.
    QTimer m_frameTimer;
};
