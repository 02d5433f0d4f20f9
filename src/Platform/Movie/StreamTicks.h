#pragma once

#include <cstdint>
#include <limits>

// A time or a length in ticks of one stream's time base, as the demuxer and the decoder
// give it (numerator ÷ denominator seconds per tick). Item times (MediaTime) are made of
// it only by the stream's own conversion, which also moves the origin to the first frame.
using StreamTicks = int64_t; // the stream's time base

// Sums, differences and multiples of ticks held at the ends of the type where they would pass
// them. A crafted file's index may put timestamps anywhere in 64 bits: a result that wrapped would
// put a frame or the movie's end on the far side of the movie instead of at its edge.
inline StreamTicks ticksSum(StreamTicks a, StreamTicks b) {
    StreamTicks sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? std::numeric_limits<StreamTicks>::max()
                     : std::numeric_limits<StreamTicks>::min();
    }
    return sum;
}

inline StreamTicks ticksDifference(StreamTicks a, StreamTicks b) {
    StreamTicks difference = 0;
    if (__builtin_sub_overflow(a, b, &difference)) {
        return b < 0 ? std::numeric_limits<StreamTicks>::max()
                     : std::numeric_limits<StreamTicks>::min();
    }
    return difference;
}

inline StreamTicks ticksProduct(StreamTicks a, int64_t factor) {
    StreamTicks product = 0;
    if (__builtin_mul_overflow(a, factor, &product)) {
        return (a < 0) != (factor < 0) ? std::numeric_limits<StreamTicks>::min()
                                       : std::numeric_limits<StreamTicks>::max();
    }
    return product;
}
