/*
 * Checks what a transfer holds once it is built, by reading back its strength and curve. The
 * constructor limits the strength to 0 to 1 and puts the reference curve in place of one that
 * fails validation.
 */
#include "Waveform/PrismaticHueTransfer.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

TEST(PrismaticHueTransferTest, LimitsTheStrength) {
    constexpr double infinity = std::numeric_limits<double>::infinity();
    // NaN is kept as 0, so an undefined strength bends nothing, while +infinity is kept as 1.
    const struct {
        double given;
        double kept;
    } cases[] = {
        {2, 1},    {1, 1},        {0.4, 0.4},     {0, 0},
        {-0.5, 0}, {infinity, 1}, {-infinity, 0}, {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(PrismaticHueTransfer(c.given, PrismCurveDefinition::neutral()).strength(),
                  c.kept);
    }
}

TEST(PrismaticHueTransferTest, ReplacesACurveThatFailsValidationByTheReference) {
    PrismCurveDefinition wrongVersion = PrismCurveDefinition::acceptedProduction();
    wrongVersion.schemaVersion = 2;
    PrismCurveDefinition oneAnchor = PrismCurveDefinition::neutral();
    oneAnchor.anchors.resize(1);
    // Each curve departs from a built-in one in a single respect, the schema version or the number
    // of anchors, so either alone must be enough to reject it.
    for (const PrismCurveDefinition& invalid : {wrongVersion, oneAnchor}) {
        EXPECT_EQ(PrismaticHueTransfer(1, invalid).curve(),
                  PrismCurveDefinition::prism100Reference());
    }
    EXPECT_EQ(PrismaticHueTransfer(1, PrismCurveDefinition::neutral()).curve(),
              PrismCurveDefinition::neutral());
}

TEST(PrismaticHueTransferTest, ProductionBendsFullyAlongTheAcceptedCurve) {
    EXPECT_EQ(PrismaticHueTransfer::production().strength(), 1);
    EXPECT_EQ(PrismaticHueTransfer::production().curve(),
              PrismCurveDefinition::acceptedProduction());
}

} // namespace
