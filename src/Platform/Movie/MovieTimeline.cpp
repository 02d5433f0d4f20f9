#include "Platform/Movie/MovieTimeline.h"

#include <algorithm>
#include <cstring>
#include <limits>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

using Wide = __int128;

StreamTicks clampedToTicks(Wide value) {
    if (value > std::numeric_limits<StreamTicks>::max()) {
        return std::numeric_limits<StreamTicks>::max();
    }
    if (value < std::numeric_limits<StreamTicks>::min()) {
        return std::numeric_limits<StreamTicks>::min();
    }
    return static_cast<StreamTicks>(value);
}

bool isPictureOrSound(const AVStream* stream) {
    switch (stream->codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        return (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0;
    case AVMEDIA_TYPE_AUDIO:
        return true;
    default:
        return false;
    }
}

// Where a stretch of a track's media lies on the movie's own timeline.
struct Placed {
    MediaTime movieStart;
    MediaTime movieEnd;
    StreamTicks mediaStart = 0;
};

// The stretches of a track's edit list on the movie's timeline, empty edits left out. An edit
// whose duration is 0 presents nothing, but for the last one of a fragmented movie's list, whose
// length the fragments tell: it goes on to the end of the media.
std::vector<Placed> placedEdits(const MovieEditLists::Track& track, int64_t movieTimescale,
                                const AVRational& timeBase) {
    std::vector<Placed> placed;
    const auto movieTime = [&](int64_t ticks) {
        return MediaTime(ticks, static_cast<int32_t>(movieTimescale));
    };
    int64_t at = 0;
    for (size_t i = 0; i < track.edits.size(); ++i) {
        const MovieEditLists::Edit& edit = track.edits[i];
        const int64_t end = ticksSum(at, edit.duration);
        const bool last = i + 1 == track.edits.size();
        if (edit.mediaTime && (edit.duration > 0 || last)) {
            Placed stretch;
            stretch.movieStart = movieTime(at);
            stretch.movieEnd = edit.duration > 0 ? movieTime(end) : MediaTime::positiveInfinity();
            stretch.mediaStart = MovieTimeline::ticksIn(
                MediaTime(*edit.mediaTime, static_cast<int32_t>(track.mediaTimescale)),
                timeBase.num, timeBase.den);
            placed.push_back(stretch);
        }
        at = end;
    }
    return placed;
}

bool fitsMediaTime(int64_t timescale) {
    return timescale > 0 && timescale <= std::numeric_limits<int32_t>::max();
}

} // namespace

StreamTicks MovieTimeline::ticksIn(MediaTime time, int32_t timeBaseNumerator,
                                   int32_t timeBaseDenominator, bool roundUp) {
    if (time.isPositiveInfinity()) {
        return std::numeric_limits<StreamTicks>::max();
    }
    if (time.isNegativeInfinity()) {
        return std::numeric_limits<StreamTicks>::min();
    }
    if (!time.isNumeric() || time.timescale() <= 0 || timeBaseNumerator <= 0 ||
        timeBaseDenominator <= 0) {
        return 0;
    }
    const Wide numerator = Wide{time.value()} * timeBaseDenominator;
    const Wide denominator = Wide{time.timescale()} * timeBaseNumerator;
    Wide quotient = numerator / denominator;
    const Wide remainder = numerator % denominator;
    if (remainder != 0) {
        if (roundUp && remainder > 0) {
            ++quotient;
        } else if (!roundUp && remainder < 0) {
            --quotient;
        }
    }
    return clampedToTicks(quotient);
}

MediaTime MovieTimeline::timeOfTicks(StreamTicks ticks, int32_t timeBaseNumerator,
                                     int32_t timeBaseDenominator) {
    return MediaTime(ticksProduct(ticks, timeBaseNumerator), timeBaseDenominator);
}

MovieTimeline MovieTimeline::of(const AVFormatContext* input,
                                const std::optional<MovieEditLists>& editLists) {
    MovieTimeline timeline;
    const bool editListsApply = editLists && fitsMediaTime(editLists->movieTimescale) &&
                                input->iformat != nullptr &&
                                std::strstr(input->iformat->name, "mov") != nullptr;
    std::map<int, std::vector<Placed>> placed;
    std::optional<MediaTime> origin;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        if (!isPictureOrSound(stream) || stream->time_base.num <= 0 || stream->time_base.den <= 0) {
            continue;
        }
        const int index = static_cast<int>(i);
        const MovieEditLists::Track* track =
            editListsApply ? editLists->track(stream->id) : nullptr;
        std::vector<Placed> stretches;
        if (track != nullptr && !track->edits.empty() && fitsMediaTime(track->mediaTimescale)) {
            stretches = placedEdits(*track, editLists->movieTimescale, stream->time_base);
            timeline.m_followsEditList[index] = true;
        } else {
            // Media at their own times: where the stream begins, as the demuxer found it.
            const StreamTicks start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
            stretches.push_back(
                Placed{timeOfTicks(start, stream->time_base.num, stream->time_base.den),
                       MediaTime::positiveInfinity(), start});
            timeline.m_followsEditList[index] = false;
        }
        if (stretches.empty()) {
            continue;
        }
        const MediaTime start = stretches.front().movieStart;
        if (!origin || MediaTime::compare(start, *origin) < 0) {
            origin = start;
        }
        placed[index] = std::move(stretches);
    }
    // Time 0 of the edit lists, unless every track begins later: then where the first begins.
    timeline.m_origin = origin ? *origin : MediaTime::zero();
    for (auto& [index, stretches] : placed) {
        std::vector<Segment>& segments = timeline.m_segments[index];
        for (const Placed& stretch : stretches) {
            segments.push_back(Segment{MediaTime::subtract(stretch.movieStart, timeline.m_origin),
                                       MediaTime::subtract(stretch.movieEnd, timeline.m_origin),
                                       stretch.mediaStart});
        }
    }
    return timeline;
}

const std::vector<MovieTimeline::Segment>& MovieTimeline::segments(int streamIndex) const {
    static const std::vector<Segment> none;
    const auto found = m_segments.find(streamIndex);
    return found == m_segments.end() ? none : found->second;
}

bool MovieTimeline::followsEditList(int streamIndex) const {
    const auto found = m_followsEditList.find(streamIndex);
    return found != m_followsEditList.end() && found->second;
}
