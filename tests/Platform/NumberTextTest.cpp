#include "Platform/NumberText.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

TEST(NumberText, ShortestDecimalsReadBackAsTheSameNumberWithADigitAfterThePoint) {
    struct Case {
        double value;
        const char* text;
    };
    const std::vector<Case> doubles{
        {25.0, "25.0"}, {0.55, "0.55"}, {1.8, "1.8"},    {2.0, "2.0"},
        {-3.0, "-3.0"}, {0.0, "0.0"},   {1e21, "1e+21"}, {23.976, "23.976"},
    };
    for (const Case& c : doubles) {
        EXPECT_EQ(NumberText::shortestDecimal(c.value), c.text) << c.text;
    }
    // A float is read back as a float: 23.976F is not the double 23.976 and still reads as
    // the rate it was made from.
    struct FloatCase {
        float value;
        const char* text;
    };
    const std::vector<FloatCase> floats{
        {25.0F, "25.0"}, {23.976F, "23.976"}, {29.97F, "29.97"}, {59.94F, "59.94"}, {0.1F, "0.1"},
    };
    for (const FloatCase& c : floats) {
        EXPECT_EQ(NumberText::shortestDecimal(c.value), c.text) << c.text;
    }
    EXPECT_EQ(NumberText::shortestDecimal(std::numeric_limits<double>::infinity()), "inf");
}
