#include "Timeline/TimelinePlacement.h"

#include <limits>

int64_t TimelinePlacement::endFrameExclusive() const {
    // A damaged duration can give a span near the 64-bit limit; the end stays at the limit.
    int64_t end = 0;
    if (__builtin_add_overflow(startFrame, frameSpan, &end)) {
        return std::numeric_limits<int64_t>::max();
    }
    return end;
}
