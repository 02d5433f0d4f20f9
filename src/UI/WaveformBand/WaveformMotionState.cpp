/*
 * Turns a host time into tile positions using the last published plan. apply() works out the asset
 * time, notes whether it has left the plan's range and moves the assigned slots. One mutex guards
 * the plan, the request flag and the last applied time, so publishing and applying can happen on
 * different threads.
 */
#include "UI/WaveformBand/WaveformMotionState.h"

double WaveformMotionState::time(const Clock& clock, uint64_t hostNanos) {
    if (const auto* fixed = std::get_if<Fixed>(&clock)) {
        return fixed->assetSeconds;
    }
    const auto& playing = std::get<Playing>(clock);
    // Before the anchor the time holds at the anchor's. With anchor 10 s and rate 2, half a second
    // later gives 11 s.
    const uint64_t elapsed =
        hostNanos >= playing.anchorHostNanos ? hostNanos - playing.anchorHostNanos : 0;
    return playing.anchorAssetSeconds + static_cast<double>(elapsed) / 1e9 * playing.rate;
}

void WaveformMotionState::publish(std::optional<Plan> plan) {
    std::lock_guard lock(m_mutex);
    m_plan = std::move(plan);
    // Lets the new plan ask for its own refresh; apply() asks at most once per plan.
    m_refreshRequested = false;
}

std::optional<WaveformMotionState::Applied> WaveformMotionState::apply(uint64_t hostNanos) {
    std::optional<Plan> plan;
    Applied applied;
    {
        std::lock_guard lock(m_mutex);
        if (!m_plan) {
            return std::nullopt;
        }
        applied.assetSeconds = time(m_plan->clock, hostNanos);
        const double t = applied.assetSeconds;
        if ((t < m_plan->validFromAssetSeconds || t > m_plan->validUntilAssetSeconds) &&
            !m_refreshRequested) {
            m_refreshRequested = true;
            applied.requestedRefresh = true;
        }
        m_lastAppliedHostNanos = hostNanos;
        // Copied so that the slots move without the lock; a plan published meanwhile takes effect
        // at the next apply().
        plan = m_plan;
    }
    const Geometry& g = plan->geometry;
    for (const auto& slot : plan->tileSlots) {
        if (const std::optional<double> start = slot->assignment()) {
            // The assigned start time falls on the tile's left edge: width 200, centerX 500, 100
            // pixels per second, start 12 and time 10 put the centre at 100 + 500 + 200 = 800.
            slot->setCenter(
                QPointF(g.tileWidth * 0.5 +
                            (g.centerX + g.pixelsPerSecond * (*start - applied.assetSeconds)),
                        g.centerY));
        }
    }
    return applied;
}

bool WaveformMotionState::hasPlan() const {
    std::lock_guard lock(m_mutex);
    return m_plan.has_value();
}

std::optional<WaveformMotionState::Plan> WaveformMotionState::plan() const {
    std::lock_guard lock(m_mutex);
    return m_plan;
}

uint64_t WaveformMotionState::lastAppliedHostNanos() const {
    std::lock_guard lock(m_mutex);
    return m_lastAppliedHostNanos;
}
