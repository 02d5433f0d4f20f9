/*
 * Turns a stream of drift measurements into decisions, checking the cooldown first, then the dead
 * zone, then the hard resync threshold. The time of a hard resync starts the next cooldown, and
 * reset forgets both that time and the running count.
 */
#include "Playback/DriftMonitor.h"

#include <cmath>

DriftMonitor::Decision DriftMonitor::observe(double driftFrames, uint64_t hostTimeNanoseconds) {
    // A time before the last hard resync skips the cooldown; without that check the unsigned
    // subtraction would wrap around.
    if (lastHardResyncAtNanoseconds && hostTimeNanoseconds >= *lastHardResyncAtNanoseconds &&
        hostTimeNanoseconds - *lastHardResyncAtNanoseconds <
            configuration.hardResyncCooldownNanoseconds) {
        return Decision::cooldown;
    }
    const double magnitude = std::abs(driftFrames);
    if (magnitude <= configuration.driftDeadZoneFrames) {
        consecutiveLargeMeasurements = 0;
        return Decision::insideDeadZone;
    }
    if (magnitude >= configuration.hardResyncThresholdFrames) {
        consecutiveLargeMeasurements += 1;
        // With three confirmations required, two large measurements in a row give observe and the
        // third gives hardResync.
        if (consecutiveLargeMeasurements >= configuration.hardResyncConfirmations) {
            consecutiveLargeMeasurements = 0;
            lastHardResyncAtNanoseconds = hostTimeNanoseconds;
            return Decision::hardResync;
        }
        return Decision::observe;
    }
    // Medium drift, or a measurement that is not a number.
    consecutiveLargeMeasurements = 0;
    return Decision::observe;
}

void DriftMonitor::reset() {
    consecutiveLargeMeasurements = 0;
    lastHardResyncAtNanoseconds.reset();
}

QString DriftMonitor::text(Decision decision) {
    switch (decision) {
    case Decision::insideDeadZone:
        return QStringLiteral("insideDeadZone");
    case Decision::observe:
        return QStringLiteral("observe");
    case Decision::hardResync:
        return QStringLiteral("hardResync");
    case Decision::cooldown:
        return QStringLiteral("cooldown");
    }
    return {};
}
