#include "Platform/Movie/StreamTicks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

// Timestamps a crafted file's index may hold, at and next to the ends of 64 bits: every sum,
// difference and multiple is the exact one where it fits, else the end of the type on its side,
// never a value wrapped to the other (which UBSan reports, and which would put a frame on the far
// side of the movie). The exact result is taken in 128 bits.
TEST(StreamTicks, SumsDifferencesAndMultiplesStopAtTheEndsOfTheType) {
    using Wide = __int128;
    constexpr StreamTicks most = std::numeric_limits<StreamTicks>::max();
    constexpr StreamTicks least = std::numeric_limits<StreamTicks>::min();
    const auto held = [](Wide exact) {
        return static_cast<StreamTicks>(std::clamp<Wide>(exact, least, most));
    };
    const StreamTicks values[] = {least, least + 1, -(StreamTicks{1} << 62), -90000,   -1,  0, 1,
                                  3753,  90000,     StreamTicks{1} << 62,    most - 1, most};
    for (const StreamTicks a : values) {
        for (const StreamTicks b : values) {
            SCOPED_TRACE(::testing::Message() << a << ", " << b);
            EXPECT_EQ(ticksSum(a, b), held(Wide{a} + b));
            EXPECT_EQ(ticksDifference(a, b), held(Wide{a} - b));
            EXPECT_EQ(ticksProduct(a, b), held(Wide{a} * b));
        }
    }
}
