#pragma once

// Timelines of many slots, and the movies in them, for the benchmarks that resolve, lay out,
// drag over or import into one.

#include "Timecode/SMPTETimecode.h"
#include "Timeline/VideoTimeline.h"

#include <QUuid>

// The media information of an inspected 1080p movie at 25 fps lasting `seconds`.
inline MediaInfo inspectedMovie(int seconds) {
    MediaInfo info;
    info.frameRate = FrameRate::fps25();
    info.duration = MediaTime(seconds * 600, 600);
    info.width = 1920;
    info.height = 1080;
    return info;
}

enum class ReelRates { uniform, mixed };

// Slots of 30 s to 2 min laid back to back from one hour, every fifth one overlapping its
// predecessor by 10 s, as a reel-by-reel timeline with a few alternates looks. Mixed rates give
// every seventh movie 24 fps against the timeline's 25.
inline VideoTimeline reelTimeline(int slotCount, ReelRates rates) {
    const FrameRate& rate = FrameRate::fps25();
    VideoTimeline timeline;
    timeline.frameRate = rate;
    timeline.isFrameRateEstablished = true;
    int64_t cursor = 25 * 3600;
    for (int i = 0; i < slotCount; ++i) {
        const int64_t seconds = 30 + (i * 37) % 90;
        if (i % 5 == 4) {
            cursor -= 250;
        }
        PictureVersion version;
        version.id = QUuid::createUuid();
        version.bookmark = QByteArray(64, 'b');
        version.displayName = QStringLiteral("reel %1.mov").arg(i);
        MediaInfo info;
        info.url = QStringLiteral("/media/reel %1.mov").arg(i);
        info.frameRate = rates == ReelRates::mixed && i % 7 == 3 ? FrameRate::fps24() : rate;
        info.duration = MediaTime(seconds * 600, 600);
        version.mediaInfo = info;
        timeline.items.push_back(
            PictureSlot::make(std::nullopt, std::nullopt,
                              SMPTETimecode::fromAbsoluteFrames(cursor, rate)->description(), true,
                              false, false, {version}));
        cursor += seconds * 25;
    }
    return timeline;
}
