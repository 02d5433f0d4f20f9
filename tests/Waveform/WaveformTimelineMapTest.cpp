/*
 * Checks how a timeline map orders its segments, reports its end and boundaries, compares with
 * another map and derives a render identity. Nothing is drawn, so the analyses carry just an
 * identity and a duration. The helpers create a fresh random identifier whenever one is left out,
 * so two segments with the same times still differ. Tests that expect equality therefore create
 * the identifiers first and pass them to both sides.
 */
#include "Waveform/WaveformTimelineMap.h"

#include <gtest/gtest.h>

namespace {

// The default argument is evaluated at each call, so every call without an identity stands for a
// separate analysis run.
std::shared_ptr<const WaveformAnalysisData> mapAnalysis(QUuid identity = QUuid::createUuid()) {
    auto data = std::make_shared<WaveformAnalysisData>();
    data->renderIdentity = identity;
    data->assetDuration = 10;
    return data;
}

WaveformTimelineSegment segment(double start, double duration,
                                std::shared_ptr<const WaveformAnalysisData> data = nullptr,
                                QUuid item = QUuid::createUuid()) {
    return {item, start, duration, std::move(data)};
}

TEST(WaveformTimelineMapTest, SortsByStartAndReadsItsEndAndBoundaries) {
    const auto late = segment(10, 10);
    const auto early = segment(0, 10);
    const WaveformTimelineMap map({late, early});
    ASSERT_EQ(map.segments().size(), 2u);
    EXPECT_EQ(map.segments()[0], early);
    EXPECT_EQ(map.segments()[1], late);
    EXPECT_EQ(map.endSeconds(), 20);
    // The time 10 is both an end and a start but is listed once. The range includes its start and
    // excludes its end, so 20 is missing here and present in the query from 20 to 30.
    EXPECT_EQ(map.boundaries(0, 20), (std::vector<double>{0, 10}));
    EXPECT_EQ(map.boundaries(10, 12), (std::vector<double>{10}));
    EXPECT_EQ(map.boundaries(20, 30), (std::vector<double>{20}));
    EXPECT_EQ(map.boundaries(12, 15), (std::vector<double>{}));

    // The end is the latest end, not the last segment's.
    const WaveformTimelineMap nested({segment(5, 25), segment(10, 10)});
    EXPECT_EQ(nested.endSeconds(), 30);
    // Times are sorted across segments: the first ends at 30, after the second has started and
    // ended.
    EXPECT_EQ(nested.boundaries(0, 100), (std::vector<double>{5, 10, 20, 30}));

    EXPECT_EQ(WaveformTimelineMap::empty().endSeconds(), 0);
    EXPECT_TRUE(WaveformTimelineMap::empty().boundaries(-100, 100).empty());
    EXPECT_TRUE(WaveformTimelineMap::empty().segments().empty());
}

TEST(WaveformTimelineMapTest, SegmentsWithEqualStartsKeepTheirGivenOrder) {
    const auto first = segment(4, 1);
    const auto second = segment(4, 2);
    const auto third = segment(4, 3);
    // The segments at 9 and 0 are mixed in so that sorting has to move items. The one at 0 takes
    // index 0, leaving the three equal starts at 1 to 3, where an unstable sort could swap them.
    const WaveformTimelineMap map({first, segment(9, 1), second, segment(0, 1), third});
    EXPECT_EQ(map.segments()[1], first);
    EXPECT_EQ(map.segments()[2], second);
    EXPECT_EQ(map.segments()[3], third);
}

TEST(WaveformTimelineMapTest, EqualityComparesAnalysesByValue) {
    const QUuid item = QUuid::createUuid();
    const QUuid identity = QUuid::createUuid();
    const auto with = segment(0, 10, mapAnalysis(identity), item);
    EXPECT_EQ(with, segment(0, 10, mapAnalysis(identity), item));
    // A missing analysis is tried on either side, so the comparison must handle null both as the
    // left and as the right operand.
    EXPECT_NE(with, segment(0, 10, nullptr, item));
    EXPECT_NE(segment(0, 10, nullptr, item), with);
    EXPECT_NE(with, segment(0, 10, mapAnalysis(), item));
    EXPECT_NE(with, segment(0, 11, mapAnalysis(identity), item));
    EXPECT_EQ(WaveformTimelineMap({with}),
              WaveformTimelineMap({segment(0, 10, mapAnalysis(identity), item)}));
    EXPECT_NE(WaveformTimelineMap({with}), WaveformTimelineMap::empty());
}

TEST(WaveformTimelineMapTest, RenderIdentityFollowsEverythingThatChangesTheDrawing) {
    const QUuid item = QUuid::createUuid();
    const QUuid identity = QUuid::createUuid();
    const auto base = segment(10, 5, mapAnalysis(identity), item);
    const WaveformTimelineMap reference({segment(0, 10), base});
    // Rebuilding from the same segments must give the same identity, so it depends on content and
    // not on the map object.
    const auto referenceIdentity = WaveformTimelineMap({reference.segments()}).renderIdentity();
    EXPECT_EQ(reference.renderIdentity(), referenceIdentity);
    EXPECT_EQ(
        WaveformTimelineMap({reference.segments()[0], segment(10, 5, mapAnalysis(identity), item)})
            .renderIdentity(),
        referenceIdentity);

    struct Case {
        const char* name;
        WaveformTimelineSegment changed;
    };
    // Each case changes one property of the base segment. The first segment is reused from the
    // reference, since a new one would get another random item and change the identity by itself.
    // Leaving out the item or the analysis identity is what makes those two cases differ.
    for (const Case& c : {Case{"moved", segment(11, 5, mapAnalysis(identity), item)},
                          Case{"longer", segment(10, 6, mapAnalysis(identity), item)},
                          Case{"other item", segment(10, 5, mapAnalysis(identity))},
                          Case{"analysis lost", segment(10, 5, nullptr, item)},
                          Case{"new analysis run", segment(10, 5, mapAnalysis(), item)}}) {
        EXPECT_NE(WaveformTimelineMap({reference.segments()[0], c.changed}).renderIdentity(),
                  referenceIdentity)
            << c.name;
    }

    // A negative zero length draws as zero.
    EXPECT_EQ(WaveformTimelineMap({segment(0, -0.0, nullptr, item)}).renderIdentity(),
              WaveformTimelineMap({segment(0, 0.0, nullptr, item)}).renderIdentity());
    // A segment of zero length still counts, so its map must not share the empty map's identity.
    EXPECT_NE(WaveformTimelineMap::empty().renderIdentity(),
              WaveformTimelineMap({segment(0, 0.0, nullptr, item)}).renderIdentity());
}

} // namespace
