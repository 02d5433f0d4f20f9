/*
 * Checks where overlays land on a canvas when several share an anchor, and how positions and
 * colours are read from JSON. Each layout test passes a list of requests to
 * OverlayStackLayout::resolve and compares the returned frames, which are keyed by overlay kind.
 * The expected rectangles are worked out by hand from the sizes and margins, with the origin at
 * the top left and y growing downwards. The decoding test at the end stands apart from the layout
 * and covers rejected input as well as accepted values.
 */
#include "Overlay/OverlayStackLayout.h"
#include "Overlay/RGBAColor.h"
#include "Platform/JSONValue.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using Request = OverlayPlacementRequest;
const QSizeF kCanvas(1920, 1080);

// With ignoresPosition set, the overlay is centred on the canvas by itself and its position has no
// effect on the result.
Request request(OverlayKind kind, OverlayPosition position, double w, double h, double margin,
                bool ignoresPosition = false) {
    return {kind, position, QSizeF(w, h), margin, ignoresPosition};
}

TEST(OverlayStackLayoutTest, StacksSharedAnchorsAwayFromTheEdge) {
    // Bottom right: the image hugs the edge; the timecode sits above it with a gap of
    // half its own margin: y = 1080 − 10 − 50 − (100 + 5) = 915.
    const auto frames = OverlayStackLayout::resolve(
        {request(OverlayKind::timecode, OverlayPosition::bottomRight, 300, 50, 10),
         request(OverlayKind::imageWatermark, OverlayPosition::bottomRight, 200, 100, 20)},
        kCanvas);
    ASSERT_EQ(frames.size(), 2u);
    // Horizontally each overlay keeps its own margin: 1920 − 20 − 200 = 1700 for the image and
    // 1920 − 10 − 300 = 1610 for the timecode. Stacking shifts only y.
    EXPECT_EQ(frames.at(OverlayKind::imageWatermark), QRectF(1700, 960, 200, 100));
    EXPECT_EQ(frames.at(OverlayKind::timecode), QRectF(1610, 915, 300, 50));
}

// Centring leaves the margin out: x = (1920 − 100) / 2 = 910 and y = (1080 − 40) / 2 = 520. At the
// edges the margin of 8 is taken off, as in 1080 − 8 − 40 = 1032.
TEST(OverlayStackLayoutTest, PlacesEachAnchor) {
    struct Case {
        OverlayPosition position;
        QRectF expected;
    };
    // A 100 × 40 overlay with margin 8 alone at each anchor.
    const Case cases[] = {
        {OverlayPosition::topLeft, QRectF(8, 8, 100, 40)},
        {OverlayPosition::topCenter, QRectF(910, 8, 100, 40)},
        {OverlayPosition::topRight, QRectF(1812, 8, 100, 40)},
        {OverlayPosition::bottomLeft, QRectF(8, 1032, 100, 40)},
        {OverlayPosition::bottomCenter, QRectF(910, 1032, 100, 40)},
        {OverlayPosition::bottomRight, QRectF(1812, 1032, 100, 40)},
        {OverlayPosition::center, QRectF(910, 520, 100, 40)},
    };
    for (const Case& c : cases) {
        const auto frames = OverlayStackLayout::resolve(
            {request(OverlayKind::textWatermark, c.position, 100, 40, 8)}, kCanvas);
        EXPECT_EQ(frames.at(OverlayKind::textWatermark), c.expected)
            << OverlayPositions::texts.text(c.position).toStdString();
    }
    // Centred without a position lands where the centre anchor puts a single overlay.
    const auto centred = OverlayStackLayout::resolve(
        {request(OverlayKind::textWatermark, OverlayPosition::topLeft, 100, 40, 8, true)}, kCanvas);
    EXPECT_EQ(centred.at(OverlayKind::textWatermark), QRectF(910, 520, 100, 40));
    // No requests give an empty map, so a caller must not expect an entry for a kind it did not
    // ask for.
    EXPECT_TRUE(OverlayStackLayout::resolve({}, kCanvas).empty());
}

TEST(OverlayStackLayoutTest, OrdersByKindWhateverTheInputOrder) {
    // Bottom centre: image (h 100) at the edge, text (h 30, gap 6) above it, timecode
    // (h 50, gap 4) above that.
    const auto frames = OverlayStackLayout::resolve(
        {request(OverlayKind::timecode, OverlayPosition::bottomCenter, 300, 50, 8),
         request(OverlayKind::imageWatermark, OverlayPosition::bottomCenter, 200, 100, 20),
         request(OverlayKind::textWatermark, OverlayPosition::bottomCenter, 400, 30, 12)},
        kCanvas);
    EXPECT_EQ(frames.at(OverlayKind::imageWatermark), QRectF(860, 960, 200, 100));
    // The 106 is the image's height of 100 plus the text's gap of 6, half of its margin 12. The
    // image's own margin of 20 is not part of the offset, which makes y = 932.
    EXPECT_EQ(frames.at(OverlayKind::textWatermark), QRectF(760, 1080 - 12 - 30 - 106, 400, 30));
    // The offset grows by the text's height of 30 and the timecode's gap of 4 to 140, so y = 1080
    // − 8 − 50 − 140 = 882.
    EXPECT_EQ(frames.at(OverlayKind::timecode),
              QRectF(810, 1080 - 8 - 50 - (106 + 30 + 4), 300, 50));
}

// At the centre the stack runs downwards from its top, image first: the timecode starts at 462.5 +
// 100 + 5 = 567.5. The image's margin is not used, and the half pixel is kept without rounding.
TEST(OverlayStackLayoutTest, CentresTheWholeStackAtTheCentreAnchor) {
    // Block height 100 + 0.5 × 10 + 50 = 155, top (1080 − 155) / 2 = 462.5.
    const auto frames = OverlayStackLayout::resolve(
        {request(OverlayKind::timecode, OverlayPosition::center, 300, 50, 10),
         request(OverlayKind::imageWatermark, OverlayPosition::center, 200, 100, 20)},
        kCanvas);
    EXPECT_EQ(frames.at(OverlayKind::imageWatermark), QRectF(860, 462.5, 200, 100));
    EXPECT_EQ(frames.at(OverlayKind::timecode), QRectF(810, 567.5, 300, 50));
}

// The image names the top left but ignores it, so it lands at ((1920 − 500) / 2, (1080 − 300) / 2)
// = (710, 390) and takes no room there. The text stays at (8, 8) as if it were alone.
TEST(OverlayStackLayoutTest, AnchorsAndCentredOverlaysDoNotDisturbEachOther) {
    const auto frames = OverlayStackLayout::resolve(
        {request(OverlayKind::imageWatermark, OverlayPosition::topLeft, 500, 300, 20, true),
         request(OverlayKind::textWatermark, OverlayPosition::topLeft, 100, 40, 8),
         request(OverlayKind::timecode, OverlayPosition::bottomRight, 300, 50, 10)},
        kCanvas);
    EXPECT_EQ(frames.at(OverlayKind::imageWatermark), QRectF(710, 390, 500, 300));
    EXPECT_EQ(frames.at(OverlayKind::textWatermark), QRectF(8, 8, 100, 40));
    EXPECT_EQ(frames.at(OverlayKind::timecode), QRectF(1610, 1020, 300, 50));
}

// The whole stack is laid out before a pass picks its kinds. The timecode therefore stays at y =
// 915 in the persistent pass, although the image below it belongs to the other pass; laid out
// alone it would drop to 1080 − 10 − 50 = 1020 and no longer match the full layout.
TEST(OverlayStackLayoutTest, EachPassKeepsItsKindsAtTheSharedPlaces) {
    const std::vector<Request> requests = {
        request(OverlayKind::timecode, OverlayPosition::bottomRight, 300, 50, 10),
        request(OverlayKind::imageWatermark, OverlayPosition::bottomRight, 200, 100, 20),
        request(OverlayKind::textWatermark, OverlayPosition::topLeft, 100, 40, 8)};
    const auto all = OverlayStackLayout::resolve(requests, kCanvas);
    const auto persistent =
        OverlayStackLayout::resolve(requests, kCanvas, OverlayRenderPass::persistent);
    const auto collapsing =
        OverlayStackLayout::resolve(requests, kCanvas, OverlayRenderPass::collapsing);
    ASSERT_EQ(persistent.size(), 1u);
    EXPECT_EQ(persistent.at(OverlayKind::timecode), all.at(OverlayKind::timecode));
    EXPECT_EQ(persistent.at(OverlayKind::timecode), QRectF(1610, 915, 300, 50));
    ASSERT_EQ(collapsing.size(), 2u);
    EXPECT_EQ(collapsing.count(OverlayKind::timecode), 0u);
}

// Position codes are matched exactly, including case. A colour needs all four components as
// numbers; an unknown key is ignored, and 1.5 is kept without clamping.
TEST(OverlayStackLayoutTest, PositionsAndColoursDecodeStrictly) {
    EXPECT_EQ(nlohmann::json("TL").get<OverlayPosition>(), OverlayPosition::topLeft);
    EXPECT_EQ(nlohmann::json("C").get<OverlayPosition>(), OverlayPosition::center);
    for (const char* text : {"tl", "", "Top"}) {
        EXPECT_THROW(nlohmann::json(text).get<OverlayPosition>(), JsonDecodeError) << text;
    }
    const RGBAColor color =
        nlohmann::json::parse(R"({"red":1.5,"green":0,"blue":0.25,"alpha":1,"extra":true})")
            .get<RGBAColor>();
    EXPECT_EQ(color, (RGBAColor{1.5, 0, 0.25, 1}));
    EXPECT_THROW(nlohmann::json::parse(R"({"red":1,"green":0,"blue":0})").get<RGBAColor>(),
                 JsonDecodeError);
    EXPECT_THROW(
        nlohmann::json::parse(R"({"red":1,"green":0,"blue":0,"alpha":"1"})").get<RGBAColor>(),
        JsonDecodeError);
    // An invalid QColor becomes opaque white.
    EXPECT_EQ(RGBAColor::fromColor(QColor()), (RGBAColor{1, 1, 1, 1}));
    // QColor keeps its components in 16 bits, so 0.25 comes back only approximately.
    EXPECT_NEAR(RGBAColor::fromColor(QColor::fromRgbF(0.0f, 0.5f, 1.0f, 0.25f)).alpha, 0.25, 1e-4);
    // -0.0 and 0.0 compare equal although their bits differ, so they must hash alike for the
    // colour to work as a key in a hashed container.
    EXPECT_EQ(std::hash<RGBAColor>{}({-0.0, 0, 0, 1}), std::hash<RGBAColor>{}({0.0, 0, 0, 1}));
}

} // namespace
