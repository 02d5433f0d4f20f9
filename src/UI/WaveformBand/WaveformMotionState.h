#pragma once

#include "UI/WaveformBand/WaveformTileSlot.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

// The waveform band's motion plan, shared between the main thread, which publishes it, and the
// display tick, which applies it every refresh: the tile slots, a clock that gives the playhead
// time for any host time, the geometry that turns times into positions, and the playhead times
// for which the installed tiles suffice. The first apply outside that span asks for one refresh;
// no other until the next plan.
class WaveformMotionState {
public:
    struct Fixed {
        double assetSeconds = 0;
    };
    struct Playing {
        double anchorAssetSeconds = 0;
        uint64_t anchorHostNanos = 0;
        double rate = 1;
    };
    using Clock = std::variant<Fixed, Playing>;
    // The clock's time at a host time; a playing clock never runs back before its anchor.
    static double time(const Clock& clock, uint64_t hostNanos);

    // Points, within the band.
    struct Geometry {
        double pixelsPerSecond = 0;
        double tileWidth = 0;
        double tileHeight = 0;
        double centerX = 0;
        double centerY = 0;
        bool operator==(const Geometry&) const = default;
    };

    struct Plan {
        // Every slot of the band's pool, free ones included ("slots" is taken by Qt).
        std::vector<std::shared_ptr<WaveformTileSlot>> tileSlots;
        Clock clock = Fixed{};
        Geometry geometry;
        double validFromAssetSeconds = 0;
        double validUntilAssetSeconds = 0;
    };

    struct Applied {
        double assetSeconds = 0;
        bool requestedRefresh = false;
    };

    // Replaces the plan and clears the refresh request.
    void publish(std::optional<Plan> plan);
    // Moves every assigned slot for the clock's time at the host time; nothing without a plan.
    std::optional<Applied> apply(uint64_t hostNanos);

    bool hasPlan() const;
    std::optional<Plan> plan() const;
    uint64_t lastAppliedHostNanos() const;

private:
    mutable std::mutex m_mutex;
    std::optional<Plan> m_plan;
    bool m_refreshRequested = false;
    uint64_t m_lastAppliedHostNanos = 0;
};
