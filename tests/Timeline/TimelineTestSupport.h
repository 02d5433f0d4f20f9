/*
 * Builds test data in layers: a movie description goes into a version, versions go into a slot,
 * and slots go into a timeline. Each version gets a fresh random id, so a test must keep the
 * object it built to look that version up later.
 */
#pragma once

#include "Media/MediaInfo.h"
#include "Timeline/PictureSlot.h"
#include "Timeline/PictureVersion.h"
#include "Timeline/VideoTimeline.h"

#include <QUuid>
#include <optional>
#include <vector>

// Small builders for timelines in tests: versions with or without inspection results, slotList
// at a start text, timelines at a rate.
namespace TimelineTestSupport {

inline MediaInfo mediaInfo(
    const FrameRate& rate, MediaTime duration,
    MediaInfo::TimingReliability reliability = MediaInfo::TimingReliability::constantVerified) {
    MediaInfo info;
    info.url = QStringLiteral("/movies/reel.mov");
    info.frameRate = rate;
    info.duration = duration;
    info.width = 1920;
    info.height = 1080;
    info.trackTimeScale = rate.numerator;
    info.nominalFrameRate =
        static_cast<float>(rate.numerator) / static_cast<float>(rate.denominator);
    // One frame as a fraction of a second, the rate turned upside down: 25/1 gives 1/25 s.
    info.minimumFrameDuration = MediaTime(rate.denominator, rate.numerator);
    info.codec = QStringLiteral("avc1");
    info.timingReliability = reliability;
    info.warning = MediaInfo::warningText(reliability);
    return info;
}

// Without `info` the version counts as not yet inspected, so a slot that plays it has no known
// end.
inline PictureVersion version(const QString& name, std::optional<MediaInfo> info = std::nullopt) {
    PictureVersion result;
    result.id = QUuid::createUuid();
    result.bookmark = QByteArray("bookmark of ") + name.toUtf8();
    result.bookmarkUsesSecurityScope = false;
    result.displayName = name + QStringLiteral(".mov");
    result.mediaInfo = std::move(info);
    return result;
}

// A version whose movie runs `seconds` at the rate.
inline PictureVersion inspected(const QString& name, const FrameRate& rate, int64_t seconds) {
    // Ten seconds become 6000/600.
    return version(name, mediaInfo(rate, MediaTime(seconds * 600, 600)));
}

// The two `false` values after `enabled` give a slot whose start is not automatic and which does
// not wait for placement.
inline PictureSlot slot(const QString& start, std::vector<PictureVersion> versions,
                        bool enabled = true) {
    return PictureSlot::make(std::nullopt, std::nullopt, start, enabled, false, false,
                             std::move(versions));
}

inline VideoTimeline timeline(std::vector<PictureSlot> slotList,
                              const FrameRate& rate = FrameRate::fps25()) {
    VideoTimeline result;
    result.items = std::move(slotList);
    result.frameRate = rate;
    // Keeps adoptFrameRateFromMedia from replacing the rate chosen here.
    result.isFrameRateEstablished = true;
    return result;
}

} // namespace TimelineTestSupport
