#include "Platform/Movie/KeyframeIndex.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

KeyframeIndex::KeyframeIndex(std::vector<int64_t> timestamps)
    : m_timestamps(std::move(timestamps)) {
    std::sort(m_timestamps.begin(), m_timestamps.end());
    m_timestamps.erase(std::unique(m_timestamps.begin(), m_timestamps.end()), m_timestamps.end());
}

std::optional<KeyframeIndex> KeyframeIndex::fromContainer(AVStream* stream) {
    const int count = avformat_index_get_entries_count(stream);
    if (count <= 0) {
        return std::nullopt;
    }
    std::vector<int64_t> keys;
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
    std::vector<int64_t> keys;
    AVPacket* packet = av_packet_alloc();
    if (packet == nullptr) {
        return {};
    }
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == streamIndex && (packet->flags & AV_PKT_FLAG_KEY) != 0) {
            const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            if (ts != AV_NOPTS_VALUE) {
                keys.push_back(ts);
            }
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return KeyframeIndex(std::move(keys));
}

std::optional<int64_t> KeyframeIndex::keyframeAtOrBefore(int64_t timestamp) const {
    auto it = std::upper_bound(m_timestamps.begin(), m_timestamps.end(), timestamp);
    if (it == m_timestamps.begin()) {
        return std::nullopt;
    }
    return *(it - 1);
}

std::optional<int64_t> KeyframeIndex::keyframeBefore(int64_t timestamp) const {
    auto it = std::lower_bound(m_timestamps.begin(), m_timestamps.end(), timestamp);
    if (it == m_timestamps.begin()) {
        return std::nullopt;
    }
    return *(it - 1);
}

bool KeyframeIndex::hasKeyframeBetween(int64_t from, int64_t to) const {
    auto it = std::upper_bound(m_timestamps.begin(), m_timestamps.end(), from);
    return it != m_timestamps.end() && *it <= to;
}
