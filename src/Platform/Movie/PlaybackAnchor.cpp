/*
 * Maps host nanoseconds to item time and back around one anchor, rounding to the nearest
 * nanosecond one way and up the other.
 */
#include "Platform/Movie/PlaybackAnchor.h"

#include <cmath>

namespace {
constexpr int32_t kNanosecondScale = 1'000'000'000;
}

MediaTime PlaybackAnchor::itemTimeAt(uint64_t now) const {
    // The comparison also keeps the unsigned subtraction below from wrapping.
    if (!itemTime.isNumeric() || now <= hostTimeNanoseconds) {
        return itemTime;
    }
    const uint64_t elapsed = now - hostTimeNanoseconds;
    int64_t itemElapsed = static_cast<int64_t>(elapsed);
    // Rate 1 stays in integers and so loses nothing to floating point.
    if (rate != 1.0) {
        itemElapsed = static_cast<int64_t>(std::llround(static_cast<long double>(elapsed) * rate));
    }
    return MediaTime::add(itemTime, MediaTime(itemElapsed, kNanosecondScale));
}

uint64_t PlaybackAnchor::hostTimeFor(MediaTime time) const {
    if (!itemTime.isNumeric() || !time.isNumeric() || rate <= 0.0 ||
        MediaTime::compare(time, itemTime) <= 0) {
        return hostTimeNanoseconds;
    }
    const MediaTime ahead =
        MediaTime::subtract(time, itemTime)
            .convertedToScale(kNanosecondScale, MediaTime::Rounding::towardPositiveInfinity);
    if (!ahead.isNumeric()) {
        return hostTimeNanoseconds;
    }
    long double hostAhead = static_cast<long double>(ahead.value());
    if (rate != 1.0) {
        // Rounded up so the time is not reported early: one second ahead at rate 0.5 takes
        // 2,000,000,000 ns.
        hostAhead = std::ceil(hostAhead / rate);
    }
    return hostTimeNanoseconds + static_cast<uint64_t>(hostAhead);
}
