#pragma once

#include "Playback/PlaybackSyncConfiguration.h"
#include "Timecode/FrameRate.h"

#include <QString>
#include <cstdint>
#include <optional>

// Infers the DAW's transport from nothing but a stream of (frame, host time)
// positions: the DAW never says whether it plays. A run of plausible forward
// steps means playing; a jump, a step back or an odd rate means positioning;
// silence for the stop time-out means stopped.
struct MovementStateDetector {
    enum class State { stopped, positioning, candidatePlayback, playing };
    enum class PositionReason {
        initial,
        sequentialCandidate,
        backwardsMovement,
        discontinuity,
        irregularRate
    };

    struct Action {
        enum class Kind { position, none, beginPlayback, playbackReference, stop };
        Kind kind = Kind::none;
        // Meaningful for position only.
        PositionReason reason = PositionReason::initial;

        static Action position(PositionReason reason) { return {Kind::position, reason}; }
        static Action none() { return {Kind::none}; }
        static Action beginPlayback() { return {Kind::beginPlayback}; }
        static Action playbackReference() { return {Kind::playbackReference}; }
        static Action stop() { return {Kind::stop}; }

        bool operator==(const Action& other) const {
            return kind == other.kind && (kind != Kind::position || reason == other.reason);
        }
    };

    struct Result {
        State previousState = State::stopped;
        State state = State::stopped;
        Action action;
        std::optional<int64_t> frameDelta;
        std::optional<double> observedRate;

        bool operator==(const Result&) const = default;
    };

    explicit MovementStateDetector(const PlaybackSyncConfiguration& configuration)
        : configuration(configuration) {}

    Result ingest(int64_t frame, uint64_t hostTimeNanoseconds, const FrameRate& frameRate);
    std::optional<Result> tick(uint64_t hostTimeNanoseconds);
    void reset();

    static QString text(State state);
    static QString text(PositionReason reason);

    State state = State::stopped;
    PlaybackSyncConfiguration configuration;
    std::optional<int64_t> lastFrame;
    std::optional<uint64_t> lastChangedAtNanoseconds;
    int64_t sequentialDeltaCount = 0;
};
