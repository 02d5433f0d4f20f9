#pragma once

#include "Platform/OneShotScheduler.h"
#include "Playback/PictureOffAnimationStyle.h"
#include "Playback/PictureTransitionPhase.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// Switches the picture off and on. Only what the picture canvas shows changes: the player
// and the sync controller are not touched, so the picture keeps following the DAW while
// it is hidden. Switching off is instant or a CRT sequence of phases lasting 0.09, 0.015,
// 0.065 and 0.075 s, after which the picture stays off with the phase idle.
//
// The picture counts as off from the very start of a sequence (pictureOutputEnabled turns
// false before the collapse is drawn). A sequence that is superseded stops twice over: its
// pending step is cancelled, and each step checks that the generation it was started
// with is still current.
//
// Main thread only; the scheduler runs the steps there.
class PictureTransitionController : public QObject {
    Q_OBJECT
public:
    using DiagnosticLog = std::function<void(const QString& line)>;

    // The durations of the four steps of a CRT switch-off, in order.
    static constexpr std::chrono::nanoseconds collapsingVerticalDuration{90'000'000};
    static constexpr std::chrono::nanoseconds beamDuration{15'000'000};
    static constexpr std::chrono::nanoseconds collapsingHorizontalDuration{65'000'000};
    static constexpr std::chrono::nanoseconds afterglowDuration{75'000'000};

    explicit PictureTransitionController(std::shared_ptr<OneShotScheduler> scheduler,
                                         QObject* parent = nullptr);
    ~PictureTransitionController() override;

    // Lines are only built while a log is set.
    void setDiagnosticLog(DiagnosticLog log) { m_diagnosticLog = std::move(log); }

    // False while the picture is switched off or switching off.
    bool pictureOutputEnabled() const { return m_pictureOutputEnabled; }
    PictureTransitionPhase phase() const { return m_phase; }
    // A CRT sequence has started and not yet ended or been cancelled.
    bool isSwitchingOff() const { return m_isSwitchingOff; }

    // Does nothing while the picture is already off or switching off.
    void turnPictureOff(PictureOffAnimationStyle style);
    // Shows the picture at once, cancelling a running sequence.
    void turnPictureOn();

signals:
    void pictureOutputEnabledChanged(bool enabled);
    void phaseChanged(PictureTransitionPhase phase);

private:
    template <typename BuildLine>
    void log(BuildLine&& buildLine) {
        if (m_diagnosticLog) {
            m_diagnosticLog(buildLine());
        }
    }

    void cancelShutdown();
    void startCRTShutdown();
    // Schedules step `step` (0 … 3) of the sequence with the given token.
    void scheduleStep(uint64_t token, int step);
    void runStep(uint64_t token, int step);
    void setPhase(PictureTransitionPhase phase);
    void setPictureOutputEnabled(bool enabled);

    std::shared_ptr<OneShotScheduler> m_scheduler;
    DiagnosticLog m_diagnosticLog;
    bool m_pictureOutputEnabled = true;
    PictureTransitionPhase m_phase = PictureTransitionPhase::idle;
    // From the start of a sequence until its last step or its cancellation, also while a
    // step is being carried out.
    bool m_isSwitchingOff = false;
    // The next step of the running sequence, while one is scheduled.
    std::optional<OneShotScheduler::Ticket> m_pendingStep;
    // Raised on every cancellation and every start.
    uint64_t m_generation = 0;
};
