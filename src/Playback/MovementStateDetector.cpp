/*
 * Follows a stream of frames and host times through a small state machine. Each call to ingest
 * compares the frame with the last different one and sorts the step into repeat, step back, jump
 * or forward step, and a forward step is then judged by its speed. Since ingest sees only arriving
 * positions, the owner must call tick regularly for a stop to be noticed. Both share the last
 * frame change and the count of good steps, which reset clears.
 */
#include "Playback/MovementStateDetector.h"

MovementStateDetector::Result MovementStateDetector::ingest(int64_t frame,
                                                            uint64_t hostTimeNanoseconds,
                                                            const FrameRate& frameRate) {
    const State previous = state;
    // With no earlier frame there is nothing to measure against, so the first position is only
    // taken as the starting point.
    if (!lastFrame || !lastChangedAtNanoseconds) {
        lastFrame = frame;
        lastChangedAtNanoseconds = hostTimeNanoseconds;
        state = State::positioning;
        return {previous, state, Action::position(PositionReason::initial), std::nullopt,
                std::nullopt};
    }

    const int64_t delta = frame - *lastFrame;
    if (delta == 0) {
        // Repeats must not refresh the change time, or a DAW that keeps sending
        // its parked position would never be found stopped.
        return {previous, previous, Action::none(), 0, std::nullopt};
    }

    // Kept before the new time overwrites it, because the rate below needs the time between the
    // two changes.
    const uint64_t previousChange = *lastChangedAtNanoseconds;
    lastFrame = frame;
    lastChangedAtNanoseconds = hostTimeNanoseconds;

    if (delta < 1) {
        sequentialDeltaCount = 0;
        state = State::positioning;
        return {previous, state, Action::position(PositionReason::backwardsMovement), delta,
                std::nullopt};
    }
    if (delta > configuration.maximumSequentialFrameStep) {
        sequentialDeltaCount = 0;
        state = State::positioning;
        return {previous, state, Action::position(PositionReason::discontinuity), delta,
                std::nullopt};
    }

    std::optional<double> rate;
    // Without elapsed time there is no rate, which also avoids a division by zero and an unsigned
    // wraparound.
    if (hostTimeNanoseconds > previousChange) {
        const double elapsedSeconds =
            static_cast<double>(hostTimeNanoseconds - previousChange) / 1'000'000'000.0;
        // Media time over host time: at 25/1 frames per second, one frame after 0.04 s gives 1 /
        // 25 / 0.04 = 1.0, normal speed.
        rate = ((static_cast<double>(frameRate.denominator) * static_cast<double>(delta)) /
                static_cast<double>(frameRate.numerator)) /
               elapsedSeconds;
    }

    // Once playing, the rate is reported but no longer judged, so unevenly arriving packets do not
    // end playback; a step back, a jump or the stop timeout does.
    if (previous == State::playing) {
        return {previous, State::playing, Action::playbackReference(), delta, rate};
    }

    if (rate && *rate >= configuration.minimumPlaybackRate &&
        *rate <= configuration.maximumPlaybackRate) {
        sequentialDeltaCount += 1;
        // With three deltas required, the first two good steps give candidatePlayback and the
        // third begins playback.
        if (sequentialDeltaCount < configuration.requiredSequentialDeltas) {
            state = State::candidatePlayback;
            return {previous, state, Action::position(PositionReason::sequentialCandidate), delta,
                    rate};
        }
        state = State::playing;
        return {previous, state, Action::beginPlayback(), delta, rate};
    }

    // Also reached when no rate could be measured; the run of good steps must then start over.
    sequentialDeltaCount = 0;
    state = State::positioning;
    return {previous, state, Action::position(PositionReason::irregularRate), delta, rate};
}

std::optional<MovementStateDetector::Result>
MovementStateDetector::tick(uint64_t hostTimeNanoseconds) {
    if (!lastChangedAtNanoseconds || hostTimeNanoseconds < *lastChangedAtNanoseconds ||
        hostTimeNanoseconds - *lastChangedAtNanoseconds < configuration.stopTimeoutNanoseconds) {
        return std::nullopt;
    }
    const State previous = state;
    // A stop is reported once, however often tick runs afterwards.
    if (previous == State::stopped) {
        return std::nullopt;
    }
    // The last frame and its time stay, so the next new frame is measured across the whole pause.
    state = State::stopped;
    sequentialDeltaCount = 0;
    // After mere positioning the state still becomes stopped, but there is no playback to end.
    const bool wasMoving = previous == State::playing || previous == State::candidatePlayback;
    return Result{previous, State::stopped, wasMoving ? Action::stop() : Action::none(),
                  std::nullopt, std::nullopt};
}

void MovementStateDetector::reset() {
    state = State::stopped;
    lastFrame.reset();
    lastChangedAtNanoseconds.reset();
    sequentialDeltaCount = 0;
}

QString MovementStateDetector::text(State state) {
    switch (state) {
    case State::stopped:
        return QStringLiteral("stopped");
    case State::positioning:
        return QStringLiteral("positioning");
    case State::candidatePlayback:
        return QStringLiteral("candidatePlayback");
    case State::playing:
        return QStringLiteral("playing");
    }
    return {};
}

QString MovementStateDetector::text(PositionReason reason) {
    switch (reason) {
    case PositionReason::initial:
        return QStringLiteral("initial");
    case PositionReason::sequentialCandidate:
        return QStringLiteral("sequentialCandidate");
    case PositionReason::backwardsMovement:
        return QStringLiteral("backwardsMovement");
    case PositionReason::discontinuity:
        return QStringLiteral("discontinuity");
    case PositionReason::irregularRate:
        return QStringLiteral("irregularRate");
    }
    return {};
}
