/*
 * Checks the picture adjustment values by themselves, then the processor that passes them between
 * threads. Out-of-range numbers survive JSON decoding and are limited only by normalized(), while
 * missing or non-numeric fields throw. The last test overwrites one processor repeatedly while a
 * second thread reads it.
 */
#include "Playback/PictureAdjustments.h"
#include "Platform/JsonDecodeError.h"
#include "Playback/PictureAdjustmentProcessor.h"

#include <atomic>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <thread>

namespace {

TEST(PictureAdjustmentsTest, IdentityIsExact) {
    EXPECT_TRUE(PictureAdjustments::standard().isIdentity());
    EXPECT_FALSE((PictureAdjustments{0.001, 1, 1}.isIdentity()));
    EXPECT_FALSE((PictureAdjustments{0, 1.0000001, 1}.isIdentity()));
    // Negative zero compares equal to zero, so it still counts as identity.
    EXPECT_TRUE((PictureAdjustments{-0.0, 1, 1}.isIdentity()));
}

TEST(PictureAdjustmentsTest, NormalizedBringsEachValueIntoItsRange) {
    struct Case {
        PictureAdjustments in;
        PictureAdjustments out;
    };
    // The first two rows cross both limits of each field: brightness -0.5 to 0.5, contrast 0.25 to
    // 2, saturation 0 to 2. The third lies inside and stays unchanged.
    const Case cases[] = {
        {{0.8, 0.1, 3.0}, {0.5, 0.25, 2.0}},
        {{-0.9, 5, -1.0}, {-0.5, 2.0, 0.0}},
        {{0.2, 1.5, 0.5}, {0.2, 1.5, 0.5}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.in.normalized(), c.out);
    }
}

TEST(PictureAdjustmentsTest, JsonNeedsAllThreeNumbersAndDoesNotClamp) {
    const PictureAdjustments value{-0.25, 1.75, 0};
    EXPECT_EQ(nlohmann::json(value).get<PictureAdjustments>(), value);
    EXPECT_EQ(nlohmann::json(PictureAdjustments::standard()).dump(),
              R"({"brightness":0,"contrast":1,"saturation":1})");
    EXPECT_EQ(nlohmann::json::parse(R"({"brightness":3.0,"contrast":1,"saturation":1})")
                  .get<PictureAdjustments>()
                  .brightness,
              3.0);
    for (const char* text :
         {R"({"brightness":0,"contrast":1})", R"({"brightness":0,"contrast":"1","saturation":1})",
          R"({"brightness":null,"contrast":1,"saturation":1})"}) {
        EXPECT_THROW(nlohmann::json::parse(text).get<PictureAdjustments>(), JsonDecodeError)
            << text;
    }
}

TEST(PictureAdjustmentsTest, ProcessorHandsOutWholeValuesAcrossThreads) {
    PictureAdjustmentProcessor processor;
    EXPECT_TRUE(processor.adjustments().isIdentity());
    // A reader on another thread must only ever see one of the two written values,
    // never a mix of their fields.
    const PictureAdjustments a{0.1, 1.1, 1.1};
    const PictureAdjustments b{-0.2, 0.5, 0.0};
    // Must precede the reader's start: the initial identity value is neither a nor b and would
    // count as torn.
    processor.setAdjustments(a);
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!done.load()) {
            const PictureAdjustments seen = processor.adjustments();
            if (seen != a && seen != b) {
                ++torn;
            }
        }
    });
    for (int i = 0; i < 20000; ++i) {
        // Odd passes write a, so the last one, i = 19999, leaves a for the final check.
        processor.setAdjustments(i % 2 ? a : b);
    }
    done = true;
    // Joining first makes the torn count final before it is read.
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(processor.adjustments(), a);
}

} // namespace
