#pragma once

#include "Platform/MediaTime.h"

#include <QObject>
#include <cstdint>
#include <optional>
#include <variant>

// Where the picture is on the picture timeline, as one value that readers copy:
// standing at a position, running from an anchor at a host time with a rate, or
// nowhere. Positions are timeline positions (frame × rate denominator ÷ rate
// numerator seconds), never times inside one movie; host times are nanoseconds
// of HostClock.
struct VisualTimelineSnapshot {
    struct Unavailable {
        bool operator==(const Unavailable&) const = default;
    };
    struct Positioned {
        int64_t assetFrame = 0;
        MediaTime assetTime;
        // MediaTime compares instants, so 250/25 equals 500/50.
        bool operator==(const Positioned&) const = default;
    };
    struct Playing {
        int64_t anchorAssetFrame = 0;
        MediaTime anchorAssetTime;
        uint64_t anchorHostTimeNanoseconds = 0;
        // Timeline seconds per host second; a NaN rate never compares equal.
        double rate = 1.0;
        bool operator==(const Playing&) const = default;
    };

    std::variant<Unavailable, Positioned, Playing> state;

    static VisualTimelineSnapshot unavailable() { return {Unavailable{}}; }
    static VisualTimelineSnapshot positioned(int64_t assetFrame, MediaTime assetTime) {
        return {Positioned{assetFrame, assetTime}};
    }
    static VisualTimelineSnapshot playing(int64_t anchorAssetFrame, MediaTime anchorAssetTime,
                                          uint64_t anchorHostTimeNanoseconds, double rate) {
        return {Playing{anchorAssetFrame, anchorAssetTime, anchorHostTimeNanoseconds, rate}};
    }

    bool isUnavailable() const { return std::holds_alternative<Unavailable>(state); }
    const Positioned* asPositioned() const { return std::get_if<Positioned>(&state); }
    const Playing* asPlaying() const { return std::get_if<Playing>(&state); }

    // The timeline position in seconds at the given host time; nothing when unavailable or
    // when the stored time has no finite seconds. A host time before a playing anchor gives
    // the anchor itself, never a position before it.
    std::optional<double> assetTimeSeconds(uint64_t hostTimeNanoseconds) const;

    bool operator==(const VisualTimelineSnapshot&) const = default;
};

// The visual playhead clock: one per process, written only by the playback sync
// controller, read by the waveform overlay and the navigator playhead, which turn
// the snapshot into a position for any host time without asking the player.
// Main thread only; readers elsewhere take a copy of the snapshot.
class VisualTimelinePositionProvider : public QObject {
    Q_OBJECT
public:
    explicit VisualTimelinePositionProvider(QObject* parent = nullptr);

    const VisualTimelineSnapshot& snapshot() const { return m_snapshot; }
    // Every assignment notifies, also one that stores an equal snapshot: a writer that
    // re-anchors at the same place still wants its readers to re-sample the clock.
    void setSnapshot(const VisualTimelineSnapshot& snapshot);

    std::optional<double> assetTimeSeconds(uint64_t hostTimeNanoseconds) const {
        return m_snapshot.assetTimeSeconds(hostTimeNanoseconds);
    }

signals:
    void snapshotChanged(const VisualTimelineSnapshot& snapshot);

private:
    VisualTimelineSnapshot m_snapshot = VisualTimelineSnapshot::unavailable();
};
