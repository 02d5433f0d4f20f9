#pragma once

#include "Timecode/SMPTETimecode.h"

#include <QString>
#include <optional>

// What the picture area shows. Only beforeStart and afterEnd carry a timecode,
// only unsupported a reason.
struct VideoSurfaceState {
    enum class Kind {
        // The DAW stands before the first placed slot; the timecode is where the picture starts.
        beforeStart,
        // The DAW stands at or after the end of the last placed slot; the timecode is the last
        // frame that has picture.
        afterEnd,
        // A movie was refused or its inspection failed.
        unsupported,
        // The timeline has no slots.
        noVideo,
        // Media inspection is running.
        loading,
        // The picture can be shown frame-accurately.
        ready,
        // No slot covers the DAW's position.
        gap,
        // The slot at the DAW's position holds a movie with variable frame-rate timing.
        variableFrameRate
    };

    Kind kind = Kind::noVideo;
    std::optional<SMPTETimecode> timecode;
    std::optional<QString> reason;

    static VideoSurfaceState beforeStart(const SMPTETimecode& startTimecode) {
        return {Kind::beforeStart, startTimecode, std::nullopt};
    }
    static VideoSurfaceState afterEnd(const SMPTETimecode& endTimecode) {
        return {Kind::afterEnd, endTimecode, std::nullopt};
    }
    static VideoSurfaceState unsupported(std::optional<QString> reason) {
        return {Kind::unsupported, std::nullopt, std::move(reason)};
    }
    static VideoSurfaceState noVideo() { return {Kind::noVideo, std::nullopt, std::nullopt}; }
    static VideoSurfaceState loading() { return {Kind::loading, std::nullopt, std::nullopt}; }
    static VideoSurfaceState ready() { return {Kind::ready, std::nullopt, std::nullopt}; }
    static VideoSurfaceState gap() { return {Kind::gap, std::nullopt, std::nullopt}; }
    static VideoSurfaceState variableFrameRate() {
        return {Kind::variableFrameRate, std::nullopt, std::nullopt};
    }

    // Same case and equal payload; timecodes compare all fields, rates included.
    bool operator==(const VideoSurfaceState&) const = default;

    // "beforeStart(01:00:00:00)", "unsupported(reason)", "ready": for logs and test output.
    QString description() const;
};
