#include "Platform/Movie/FramePresentationQueue.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

// Frame k of a 25 fps movie.
std::shared_ptr<const VideoFrame> frame(int64_t k) {
    auto made = std::make_shared<VideoFrame>();
    made->time = MediaTime(k, 25);
    made->duration = MediaTime(1, 25);
    return made;
}

} // namespace

// Playing stops with the clock at a time; the picture stays on the frame it reached. Where
// decoding had kept up, that frame spans the clock's time and the stop stands there; where it had
// fallen behind (the frames up to the clock not yet decoded), the stop stands at the frame the user
// sees, so that the playhead, the player's time and the picture name one frame.
TEST(FramePresentationQueue, AStopStandsAtTheFrameThePictureShows) {
    struct Row {
        const char* name;
        std::optional<int64_t> shown;
        std::vector<int64_t> queued;
        // The clock, in hundredths of a frame.
        int64_t clockHundredths;
        MediaTime standing;
        std::optional<int64_t> shownAfter;
    };
    const std::vector<Row> rows = {
        {"kept up, in the middle of the shown frame",
         11,
         {12, 13},
         1150,
         MediaTime(1150, 2500),
         11},
        {"kept up, a queued frame's time has come", 11, {12, 13}, 1225, MediaTime(1225, 2500), 12},
        {"fallen behind, nothing queued", 11, {}, 1240, MediaTime(11, 25), 11},
        {"fallen behind, the queue short of the clock", 9, {10, 11}, 1260, MediaTime(11, 25), 11},
        {"at the shown frame's very end", 11, {}, 1200, MediaTime(11, 25), 11},
        {"nothing shown yet", std::nullopt, {}, 300, MediaTime(300, 2500), std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FramePresentationQueue queue;
        if (row.shown) {
            queue.setShown(frame(*row.shown));
        }
        for (const int64_t k : row.queued) {
            queue.enqueue(frame(k));
        }
        const MediaTime clock(row.clockHundredths, 2500);
        const MediaTime standing = queue.stopPresenting(clock);
        EXPECT_EQ(MediaTime::compare(standing, row.standing), 0)
            << standing.seconds() << " for " << row.standing.seconds();
        ASSERT_EQ(queue.shown() != nullptr, row.shownAfter.has_value());
        if (row.shownAfter) {
            EXPECT_EQ(MediaTime::compare(queue.shown()->time, MediaTime(*row.shownAfter, 25)), 0);
        }
        EXPECT_FALSE(queue.isPresentingPlayback());
    }
}

// While playing, the picture is measured where it stands, not where its clock is: where decoding
// has kept up, the frame shown at the clock's time spans it and the picture stands at the clock;
// where it has fallen behind, at the start of the frame the user sees. The item's last frame stays
// shown to its end and after, which is no lateness; an instant before the shown frame's time is
// one the queue has already moved past, when nothing said the picture was late.
TEST(FramePresentationQueue, WhilePlayingThePictureStandsAtTheFrameItShows) {
    struct Row {
        const char* name;
        std::optional<int64_t> shown;
        std::vector<int64_t> queued;
        // The clock, in hundredths of a frame.
        int64_t clockHundredths;
        MediaTime standing;
        bool lastMarked = false;
    };
    const MediaTime itemEnd(20, 25);
    const std::vector<Row> rows = {
        {"kept up, in the shown frame", 11, {12, 13}, 1150, MediaTime(1150, 2500)},
        {"kept up, in a queued frame", 11, {12, 13}, 1225, MediaTime(1225, 2500)},
        {"fallen behind, nothing queued", 11, {}, 1240, MediaTime(11, 25)},
        {"fallen behind, the queue short of the clock", 9, {10, 11}, 1480, MediaTime(11, 25)},
        {"at the shown frame's very end", 11, {}, 1200, MediaTime(11, 25)},
        {"an instant the queue has moved past", 11, {12}, 1050, MediaTime(1050, 2500)},
        {"the item's last frame, past the item's end", 19, {}, 2130, MediaTime(2130, 2500)},
        {"the movie's last decodable frame", 15, {}, 1730, MediaTime(1730, 2500), true},
        {"nothing shown yet", std::nullopt, {}, 300, MediaTime(300, 2500)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FramePresentationQueue queue;
        if (row.shown) {
            queue.setShown(frame(*row.shown));
        }
        for (const int64_t k : row.queued) {
            queue.enqueue(frame(k));
        }
        if (row.lastMarked) {
            queue.markLastFrameOfMovie(queue.end());
        }
        const MediaTime standing =
            queue.pictureTimeAt(MediaTime(row.clockHundredths, 2500), itemEnd);
        EXPECT_EQ(MediaTime::compare(standing, row.standing), 0)
            << standing.seconds() << " for " << row.standing.seconds();
    }
}
