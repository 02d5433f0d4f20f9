/*
 * Runs the switch-off as a chain of timed steps: scheduleStep waits, runStep enters the next phase
 * and schedules the step after it until the table ends. Switching on, or starting a new sequence,
 * goes through cancelShutdown, which breaks the chain. State changes pass through two setters that
 * emit only on a real change, and a directly connected listener runs inside that emit and may call
 * back into the controller.
 */
#include "Playback/PictureTransitionController.h"

#include <QPointer>

#include <array>

namespace {

struct Step {
    std::chrono::nanoseconds wait;
    // The phase that begins when the wait is over.
    PictureTransitionPhase then;
};

// Each wait is the length of the phase already showing, not of the one it leads to:
// collapsingVertical shows for 90 ms, then beam for 15 ms. The four waits add up to 245 ms from
// start to idle.
constexpr std::array<Step, 4> crtSteps = {{
    {PictureTransitionController::collapsingVerticalDuration, PictureTransitionPhase::beam},
    {PictureTransitionController::beamDuration, PictureTransitionPhase::collapsingHorizontal},
    {PictureTransitionController::collapsingHorizontalDuration, PictureTransitionPhase::afterglow},
    {PictureTransitionController::afterglowDuration, PictureTransitionPhase::idle},
}};

} // namespace

PictureTransitionController::PictureTransitionController(
    std::shared_ptr<OneShotScheduler> scheduler, QObject* parent)
    : QObject(parent)
    , m_scheduler(std::move(scheduler)) {}

PictureTransitionController::~PictureTransitionController() {
    if (m_pendingStep) {
        m_scheduler->cancel(*m_pendingStep);
    }
}

void PictureTransitionController::turnPictureOff(PictureOffAnimationStyle style) {
    // The flag turns false as a CRT sequence starts, so a second request during the collapse is
    // ignored, even an instant one, and the sequence runs on.
    if (!m_pictureOutputEnabled) {
        return;
    }
    log([&] {
        return QStringLiteral("picture_off_requested mode=") +
               PictureOffAnimationStyles::texts.text(style);
    });
    switch (style) {
    case PictureOffAnimationStyle::instant:
        cancelShutdown();
        setPhase(PictureTransitionPhase::idle);
        setPictureOutputEnabled(false);
        log([] { return QStringLiteral("picture_off_completed"); });
        break;
    case PictureOffAnimationStyle::crt:
        startCRTShutdown();
        break;
    }
}

void PictureTransitionController::turnPictureOn() {
    log([] { return QStringLiteral("picture_on_requested"); });
    if (m_isSwitchingOff) {
        cancelShutdown();
        log([] { return QStringLiteral("picture_off_transition_cancelled"); });
    }
    // The phase goes idle before the output is enabled, so a listener told that the picture is on
    // does not read a leftover collapse phase.
    setPhase(PictureTransitionPhase::idle);
    setPictureOutputEnabled(true);
}

void PictureTransitionController::cancelShutdown() {
    if (m_pendingStep) {
        m_scheduler->cancel(*m_pendingStep);
        m_pendingStep.reset();
    }
    m_isSwitchingOff = false;
    // Cancelling the ticket cannot stop a step that is already running; the raised generation
    // makes runStep give up once its setPhase call returns.
    ++m_generation;
}

void PictureTransitionController::startCRTShutdown() {
    cancelShutdown();
    const uint64_t token = ++m_generation;
    m_isSwitchingOff = true;
    setPictureOutputEnabled(false);
    setPhase(PictureTransitionPhase::collapsingVertical);
    log([] { return QStringLiteral("picture_off_transition_started"); });
    scheduleStep(token, 0);
}

void PictureTransitionController::scheduleStep(uint64_t token, int step) {
    // Becomes null when the controller is destroyed, so a callback that still runs does not touch
    // a dead object.
    QPointer<PictureTransitionController> controller(this);
    m_pendingStep =
        m_scheduler->schedule(crtSteps[static_cast<size_t>(step)].wait, [controller, token, step] {
            if (controller) {
                controller->runStep(token, step);
            }
        });
}

void PictureTransitionController::runStep(uint64_t token, int step) {
    if (token != m_generation) {
        return;
    }
    // This ticket has fired. It is cleared before setPhase because a listener may switch the
    // picture on there, and cancelShutdown would then cancel a spent ticket.
    m_pendingStep.reset();
    setPhase(crtSteps[static_cast<size_t>(step)].then);
    if (token != m_generation) {
        // Someone watching the phase switched the picture on (or off again) meanwhile.
        return;
    }
    if (step + 1 < static_cast<int>(crtSteps.size())) {
        scheduleStep(token, step + 1);
        return;
    }
    // Cleared only after the change to idle was emitted, so a listener on that signal still sees
    // isSwitchingOff() as true.
    m_isSwitchingOff = false;
    log([] { return QStringLiteral("picture_off_transition_completed"); });
}

void PictureTransitionController::setPhase(PictureTransitionPhase phase) {
    if (m_phase == phase) {
        return;
    }
    m_phase = phase;
    emit phaseChanged(phase);
}

void PictureTransitionController::setPictureOutputEnabled(bool enabled) {
    if (m_pictureOutputEnabled == enabled) {
        return;
    }
    m_pictureOutputEnabled = enabled;
    emit pictureOutputEnabledChanged(enabled);
}
