#pragma once

#include <cstdint>
#include <optional>
#include <vector>

struct AVFormatContext;
struct AVStream;

// The keyframes of one video stream, as timestamps in the stream's time base, in
// increasing order. Seeking picks the keyframe at or before a target from it, and
// the decoder asks it whether decoding forward is cheaper than seeking.
//
// A container index (MP4/QuickTime, Matroska cues) gives decode timestamps, which
// precede the presentation times of reordered keyframes by a frame or two; that is
// near enough for choosing where to start decoding, and the decoder checks where it
// really landed.
class KeyframeIndex {
public:
    KeyframeIndex() = default;
    explicit KeyframeIndex(std::vector<int64_t> timestamps);

    // From the demuxer's own index, when it has one with keyframe flags.
    static std::optional<KeyframeIndex> fromContainer(AVStream* stream);
    // By reading every packet of the stream (no decoding). Leaves the demuxer at the
    // end of the file: the caller seeks back.
    static KeyframeIndex byScanning(AVFormatContext* format, int streamIndex);

    bool isEmpty() const { return m_timestamps.empty(); }
    size_t size() const { return m_timestamps.size(); }
    const std::vector<int64_t>& timestamps() const { return m_timestamps; }

    std::optional<int64_t> keyframeAtOrBefore(int64_t timestamp) const;
    std::optional<int64_t> keyframeBefore(int64_t timestamp) const;
    // True when a keyframe lies in (from, to]: decoding forward from `from` to `to`
    // would pass a point where seeking could start instead.
    bool hasKeyframeBetween(int64_t from, int64_t to) const;

private:
    std::vector<int64_t> m_timestamps;
};
