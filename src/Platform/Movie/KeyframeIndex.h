#pragma once

#include "Platform/Movie/StreamTicks.h"

#include <optional>
#include <vector>

struct AVFormatContext;
struct AVStream;

// The keyframes of one video stream, as times in the stream's time base, in increasing
// order. Seeking picks the keyframe at or before a target from it, and the decoder asks it
// whether decoding forward is cheaper than seeking.
//
// A container index (MP4/QuickTime, Matroska cues) gives decode times, which precede the
// presentation times of reordered keyframes by a frame or two; that is near enough for
// choosing where to start decoding, and the decoder checks where it really landed.
class KeyframeIndex {
public:
    KeyframeIndex() = default;
    explicit KeyframeIndex(std::vector<StreamTicks> keyframes);

    // From the demuxer's own index, when it has one with keyframe flags.
    static std::optional<KeyframeIndex> fromContainer(AVStream* stream);
    // By reading every packet of the stream (no decoding). Leaves the demuxer at the
    // end of the file: the caller seeks back.
    static KeyframeIndex byScanning(AVFormatContext* format, int streamIndex);

    bool isEmpty() const { return m_keyframes.empty(); }
    size_t size() const { return m_keyframes.size(); }
    const std::vector<StreamTicks>& keyframes() const { return m_keyframes; }

    std::optional<StreamTicks> keyframeAtOrBefore(StreamTicks time) const;
    std::optional<StreamTicks> keyframeBefore(StreamTicks time) const;
    // True when a keyframe lies in (from, to]: decoding forward from `from` to `to`
    // would pass a point where seeking could start instead.
    bool hasKeyframeBetween(StreamTicks from, StreamTicks to) const;

private:
    std::vector<StreamTicks> m_keyframes;
};
