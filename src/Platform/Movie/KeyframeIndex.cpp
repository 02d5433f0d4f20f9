/*
 * Gathers keyframe times, either from the entries the demuxer already holds or by reading packets
 * to the end, and answers lookups by binary search. Both ways pass their raw list through the
 * constructor, which sets up the order the lookups rely on. With no keyframes the lookups give
 * nullopt or false.
 */
#include "Platform/Movie/KeyframeIndex.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

KeyframeIndex::KeyframeIndex(std::vector<StreamTicks> keyframes)
    : m_keyframes(std::move(keyframes)) {
    // std::unique drops only neighbouring equals, so the sort has to come first.
    std::sort(m_keyframes.begin(), m_keyframes.end());
    m_keyframes.erase(std::unique(m_keyframes.begin(), m_keyframes.end()), m_keyframes.end());
}

std::optional<KeyframeIndex> KeyframeIndex::fromContainer(AVStream* stream) {
    const int count = avformat_index_get_entries_count(stream);
    if (count <= 0) {
        return std::nullopt;
    }
    std::vector<StreamTicks> keys;
    keys.reserve(static_cast<size_t>(count) / 8 + 1);
    for (int i = 0; i < count; ++i) {
        const AVIndexEntry* entry = avformat_index_get_entry(stream, i);
        // Samples that an edit list cuts away are in the index too, marked for discard.
        if (entry != nullptr && (entry->flags & AVINDEX_KEYFRAME) != 0 &&
            (entry->flags & AVINDEX_DISCARD_FRAME) == 0 && entry->timestamp != AV_NOPTS_VALUE) {
            keys.push_back(entry->timestamp);
        }
    }
    if (keys.empty()) {
        return std::nullopt;
    }
    return KeyframeIndex(std::move(keys));
}

KeyframeIndex KeyframeIndex::byScanning(AVFormatContext* format, int streamIndex) {
    std::vector<StreamTicks> keys;
    AVPacket* packet = av_packet_alloc();
    if (packet == nullptr) {
        return {};
    }
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == streamIndex && (packet->flags & AV_PKT_FLAG_KEY) != 0) {
            // A packet without a presentation time is filed under its decode time; one with
            // neither is left out.
            const StreamTicks time = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            if (time != AV_NOPTS_VALUE) {
                keys.push_back(time);
            }
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return KeyframeIndex(std::move(keys));
}

std::optional<StreamTicks> KeyframeIndex::keyframeAtOrBefore(StreamTicks time) const {
    // The first keyframe past `time`, so the one before it may equal `time`: with keyframes 0, 48
    // and 96, time 48 gives 48.
    auto it = std::upper_bound(m_keyframes.begin(), m_keyframes.end(), time);
    if (it == m_keyframes.begin()) {
        return std::nullopt;
    }
    return *(it - 1);
}

std::optional<StreamTicks> KeyframeIndex::keyframeBefore(StreamTicks time) const {
    // The first keyframe not before `time`, so an exact match is passed over: with 0, 48 and 96,
    // time 48 gives 0.
    auto it = std::lower_bound(m_keyframes.begin(), m_keyframes.end(), time);
    if (it == m_keyframes.begin()) {
        return std::nullopt;
    }
    return *(it - 1);
}

bool KeyframeIndex::hasKeyframeBetween(StreamTicks from, StreamTicks to) const {
    auto it = std::upper_bound(m_keyframes.begin(), m_keyframes.end(), from);
    return it != m_keyframes.end() && *it <= to;
}
