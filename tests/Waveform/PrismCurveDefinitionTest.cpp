/*
 * Checks the three built-in hue curves, the validation rules and the JSON form of a curve
 * definition. Most tests start from one small valid curve and change a copy, so that a failure
 * points to that change. Validation throws, and a helper turns the exception into a value that can
 * be compared. Encoding and decoding check only form, such as keys, types and finite numbers, so a
 * curve read from JSON still has to be validated before its rules can be relied on.
 */
#include "Waveform/PrismCurveDefinition.h"
#include "Platform/JsonDecodeError.h"
#include "Platform/JsonEncodeError.h"
#include "Waveform/PrismCurveValidationError.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// Holds pointers instead of copies so that a test can check the address validated() returns.
const std::vector<const PrismCurveDefinition*> builtInCurves() {
    return {&PrismCurveDefinition::prism100Reference(), &PrismCurveDefinition::acceptedProduction(),
            &PrismCurveDefinition::neutral()};
}

// A valid four-anchor curve the validation cases break one rule at a time.
PrismCurveDefinition fourAnchors() {
    // The fields not set here keep their defaults: schema version 1, the domain
    // m3bUnwrappedHueDegrees and clampToEndpoint.
    PrismCurveDefinition curve;
    curve.minimumInputHue = 35;
    curve.maximumInputHue = 140;
    curve.interpolation = PrismCurveInterpolation::monotoneCubic;
    // The first and last inputs must equal the minimum and maximum above. The flat step from 80 to
    // 80 is deliberate: outputs may repeat, inputs may not.
    curve.anchors = {{35, 40}, {70, 80}, {100, 80}, {140, 200}};
    return curve;
}

// Returns the error by value, because the caught reference ends with the handler. Exceptions of
// another type pass through and fail the calling test.
std::optional<PrismCurveValidationError> validationError(const PrismCurveDefinition& curve) {
    try {
        curve.validated();
    } catch (const PrismCurveValidationError& error) {
        return error;
    }
    return std::nullopt;
}

TEST(PrismCurveDefinitionTest, BuiltInCurvesAreValidAndComeBackUnchanged) {
    for (const PrismCurveDefinition* curve : builtInCurves()) {
        const PrismCurveDefinition copy = *curve;
        // Compares addresses: on an lvalue, validated() returns the same object, not an equal
        // copy.
        EXPECT_EQ(&curve->validated(), curve);
        EXPECT_EQ(*curve, copy);
        EXPECT_EQ(curve->schemaVersion, 1);
        EXPECT_EQ(curve->inputDomain, QStringLiteral("m3bUnwrappedHueDegrees"));
        EXPECT_EQ(curve->minimumInputHue, 35);
        EXPECT_EQ(curve->maximumInputHue, 280);
        EXPECT_EQ(curve->outOfRangeBehavior, PrismCurveOutOfRangeBehavior::clampToEndpoint);
    }
    const PrismCurveDefinition& reference = PrismCurveDefinition::prism100Reference();
    const PrismCurveDefinition& production = PrismCurveDefinition::acceptedProduction();
    const PrismCurveDefinition& neutral = PrismCurveDefinition::neutral();
    EXPECT_EQ(reference.interpolation, PrismCurveInterpolation::piecewiseLinear);
    EXPECT_EQ(reference.anchors.size(), 10u);
    EXPECT_EQ(reference.anchors[4], (PrismCurveAnchor{140, 185}));
    EXPECT_EQ(production.interpolation, PrismCurveInterpolation::monotoneCubic);
    ASSERT_EQ(production.anchors.size(), 11u);
    EXPECT_EQ(production.anchors[1], (PrismCurveAnchor{52.5, 106.21811224489795}));
    // Equal consecutive outputs are allowed.
    EXPECT_EQ(production.anchors[9].outputHue, production.anchors[10].outputHue);
    EXPECT_EQ(neutral.interpolation, PrismCurveInterpolation::piecewiseLinear);
    // The loop indexes both lists by the neutral curve's count, so the sizes must agree before it
    // runs.
    ASSERT_EQ(neutral.anchors.size(), reference.anchors.size());
    for (std::size_t k = 0; k < neutral.anchors.size(); ++k) {
        EXPECT_EQ(neutral.anchors[k].inputHue, reference.anchors[k].inputHue);
        // Neutral maps each of the reference curve's inputs to itself, and straight lines between
        // such anchors change no hue in between either.
        EXPECT_EQ(neutral.anchors[k].outputHue, reference.anchors[k].inputHue);
    }
}

// The order of the checks is part of the contract: schema, domain and anchor count first, then the
// anchors in turn, and the match between domain and end anchors last. At each anchor, finite
// values come before input order and input order before output order. Cases that break two rules
// pin this order down.
TEST(PrismCurveDefinitionTest, ValidationReportsTheFirstBrokenRuleWithItsText) {
    using Error = PrismCurveValidationError;
    struct Case {
        const char* name;
        std::function<void(PrismCurveDefinition&)> change;
        Error expected;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"version 2", [](auto& c) { c.schemaVersion = 2; }, Error::unsupportedSchema(2),
         "Unsupported schema version: 2"},
        {"version 2 with one anchor",
         [](auto& c) {
             // Breaks the schema and the anchor count together; the schema has to win.
             c.schemaVersion = 2;
             c.anchors.resize(1);
         },
         Error::unsupportedSchema(2), "Unsupported schema version: 2"},
        {"other domain with no anchors",
         [](auto& c) {
             c.inputDomain = QStringLiteral("hueDegrees");
             c.anchors.clear();
         },
         Error::unsupportedDomain(QStringLiteral("hueDegrees")),
         "Unsupported input domain: hueDegrees"},
        {"one anchor", [](auto& c) { c.anchors.resize(1); }, Error::tooFewAnchors(),
         "At least two curve anchors are required"},
        {"anchor 0 not a number", [](auto& c) { c.anchors[0].outputHue = notANumber; },
         Error::nonFiniteAnchor(0), "Anchor 0 contains a non-finite value"},
        {"inputs 35, 35", [](auto& c) { c.anchors[1].inputHue = 35; }, Error::unorderedInput(1),
         "Anchor inputs must increase strictly (anchor 1)"},
        {"outputs 40, 39", [](auto& c) { c.anchors[1].outputHue = 39; }, Error::decreasingOutput(1),
         "Anchor outputs must not decrease (anchor 1)"},
        {"anchor 3 infinite", [](auto& c) { c.anchors[3].outputHue = infinity; },
         Error::nonFiniteAnchor(3), "Anchor 3 contains a non-finite value"},
        {"anchor 3 infinite and out of order", [](auto& c) { c.anchors[3].inputHue = -infinity; },
         Error::nonFiniteAnchor(3), "Anchor 3 contains a non-finite value"},
        {"input before output at one anchor",
         [](auto& c) {
             // Inputs 70, 70 and outputs 80, 0 are both wrong at anchor 2, and the input is
             // reported.
             c.anchors[2].inputHue = 70;
             c.anchors[2].outputHue = 0;
         },
         Error::unorderedInput(2), "Anchor inputs must increase strictly (anchor 2)"},
        {"earlier anchor first",
         [](auto& c) {
             // Anchor 2 falls from 80 to 0 and anchor 3 is not a number. Reporting anchor 2 shows
             // that all checks of one anchor finish before the next begins, with no separate pass
             // for finite values.
             c.anchors[2].outputHue = 0;
             c.anchors[3].inputHue = notANumber;
         },
         Error::decreasingOutput(2), "Anchor outputs must not decrease (anchor 2)"},
        {"minimum 34.999", [](auto& c) { c.minimumInputHue = 34.999; }, Error::domainMismatch(),
         "The curve domain must match its first and last anchors"},
        {"maximum 280", [](auto& c) { c.maximumInputHue = 280; }, Error::domainMismatch(),
         "The curve domain must match its first and last anchors"},
        {"anchors before the domain",
         [](auto& c) {
             // The minimum 0 no longer matches the first input 35, but the step from 35 down to 20
             // is found first.
             c.minimumInputHue = 0;
             c.anchors[1].inputHue = 20;
         },
         Error::unorderedInput(1), "Anchor inputs must increase strictly (anchor 1)"},
    };
    // If the starting curve were invalid itself, the cases below could report its error instead of
    // their own.
    ASSERT_FALSE(validationError(fourAnchors()));
    EXPECT_EQ(fourAnchors().validated(), fourAnchors());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrismCurveDefinition curve = fourAnchors();
        c.change(curve);
        const std::optional<Error> error = validationError(curve);
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, c.expected);
        EXPECT_EQ(error->description(), QString::fromLatin1(c.text));
        // Calls validated() on an expiring object, which must be checked just like an lvalue. It
        // comes last because curve may be moved from.
        EXPECT_THROW(std::move(curve).validated(), PrismCurveValidationError);
    }
}

TEST(PrismCurveDefinitionTest, JsonFormRoundTripsAndWritesEveryKey) {
    // nlohmann::json sorts object keys, so the text does not depend on the order they are written
    // in. It prints a floating-point 35 as 35.0, so the plain 35 expected here also fixes that
    // whole hues are stored as integers.
    EXPECT_EQ(nlohmann::json(fourAnchors()).dump(),
              R"({"anchors":[{"inputHue":35,"outputHue":40},{"inputHue":70,"outputHue":80},)"
              R"({"inputHue":100,"outputHue":80},{"inputHue":140,"outputHue":200}],)"
              R"("inputDomain":"m3bUnwrappedHueDegrees","interpolation":"monotoneCubic",)"
              R"("maximumInputHue":140,"minimumInputHue":35,"outOfRangeBehavior":)"
              R"("clampToEndpoint","schemaVersion":1})");
    for (const PrismCurveDefinition* curve : builtInCurves()) {
        // Goes through text, not just a JSON value, so hues such as 106.21811224489795 must
        // survive printing and parsing without loss.
        EXPECT_EQ(nlohmann::json::parse(nlohmann::json(*curve).dump()).get<PrismCurveDefinition>(),
                  *curve);
    }
    PrismCurveDefinition infinite = fourAnchors();
    infinite.anchors[2].inputHue = infinity;
    // The conversion itself has to throw. The library would otherwise print an infinite number as
    // null and the loss would only show on reading.
    EXPECT_THROW(static_cast<void>(nlohmann::json(infinite)), JsonEncodeError);
}

TEST(PrismCurveDefinitionTest, DecodingNeedsEveryKeyAndTheRightTypesButDoesNotValidate) {
    const nlohmann::json valid = nlohmann::json(fourAnchors());
    // Takes the keys from the encoded curve, so a key added to the format is covered here without
    // a change to the test. Each round alters a fresh copy and leaves the object being iterated
    // alone.
    for (const auto& [key, value] : valid.items()) {
        SCOPED_TRACE(key);
        nlohmann::json missing = valid;
        missing.erase(key);
        EXPECT_THROW(missing.get<PrismCurveDefinition>(), JsonDecodeError);
        nlohmann::json null = valid;
        null[key] = nullptr;
        // An explicit null is refused like a missing key; it does not select a default.
        EXPECT_THROW(null.get<PrismCurveDefinition>(), JsonDecodeError);
    }
    const std::vector<std::pair<std::string, nlohmann::json>> wrongValues = {
        {"/schemaVersion", "1"},
        {"/schemaVersion", 1.5},
        {"/inputDomain", 1},
        {"/minimumInputHue", "35"},
        {"/interpolation", "cubic"},
        {"/interpolation", 1},
        {"/outOfRangeBehavior", "clamp"},
        {"/anchors", nlohmann::json::object()},
        {"/anchors/1", nlohmann::json::array({70, 80})},
        {"/anchors/1/inputHue", "70"},
    };
    for (const auto& [pointer, value] : wrongValues) {
        SCOPED_TRACE(pointer + " = " + value.dump());
        nlohmann::json wrong = valid;
        // The JSON pointer reaches nested values too: /anchors/1/inputHue is the input of the
        // second anchor.
        wrong[nlohmann::json::json_pointer(pointer)] = value;
        EXPECT_THROW(wrong.get<PrismCurveDefinition>(), JsonDecodeError);
    }
    nlohmann::json noOutput = valid;
    // The loop over the top-level keys does not reach inside an anchor, so a missing key there is
    // tested separately.
    noOutput["anchors"][3].erase("outputHue");
    EXPECT_THROW(noOutput.get<PrismCurveDefinition>(), JsonDecodeError);

    // Breaks the schema, the domain, the anchor count and the match with the end anchors at once,
    // yet has the right form throughout.
    PrismCurveDefinition invalid = fourAnchors();
    invalid.schemaVersion = 2;
    invalid.inputDomain = QStringLiteral("other");
    invalid.interpolation = PrismCurveInterpolation::piecewiseLinear;
    invalid.anchors = {{90, 10}};
    const PrismCurveDefinition decoded = nlohmann::json(invalid).get<PrismCurveDefinition>();
    EXPECT_EQ(decoded, invalid);
    // The broken rules surface only when validated() is called on the decoded curve, and the
    // schema is reported ahead of the domain.
    EXPECT_EQ(validationError(decoded), PrismCurveValidationError::unsupportedSchema(2));
    nlohmann::json empty = valid;
    empty["anchors"] = nlohmann::json::array();
    // An empty list has the right type, so it decodes; refusing fewer than two anchors is left to
    // validation.
    EXPECT_TRUE(empty.get<PrismCurveDefinition>().anchors.empty());
}

} // namespace
