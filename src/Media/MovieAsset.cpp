#include "Media/MovieAsset.h"

#include "Platform/Movie/MovieTimeline.h"
#include "Platform/Movie/StreamTicks.h"

#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

namespace {

MovieAsset::Rational rationalOf(AVRational value) {
    if (value.den == 0 || value.num == 0) {
        return {0, 1};
    }
    return {value.num, value.den};
}

// Ticks of a stream's time base as an exact media time.
MediaTime timeOfTicks(int64_t ticks, AVRational timeBase) {
    if (ticks == AV_NOPTS_VALUE || timeBase.num <= 0 || timeBase.den <= 0) {
        return MediaTime::invalid();
    }
    int64_t value = 0;
    if (__builtin_mul_overflow(ticks, static_cast<int64_t>(timeBase.num), &value)) {
        return MediaTime::invalid();
    }
    return MediaTime(value, timeBase.den);
}

int32_t timeScaleOf(AVRational timeBase) {
    if (timeBase.num <= 0 || timeBase.den <= 0) {
        return 0;
    }
    if (timeBase.num == 1) {
        return timeBase.den;
    }
    return std::max<int32_t>(
        1, static_cast<int32_t>(std::lround(static_cast<double>(timeBase.den) / timeBase.num)));
}

bool isMovDemuxer(const AVFormatContext* format) {
    return format->iformat != nullptr && std::strstr(format->iformat->name, "mov") != nullptr;
}

// The smallest positive step between consecutive index entries, when the index lists every
// sample: QuickTime and MP4 build it from the full sample table; other containers only when it
// holds as many entries as the stream has frames (a Matroska index of keyframes alone would give
// the distance between keyframes).
MediaTime smallestIndexStep(const AVFormatContext* format, AVStream* stream) {
    const int count = avformat_index_get_entries_count(stream);
    if (count < 2) {
        return MediaTime::invalid();
    }
    if (!isMovDemuxer(format) && stream->nb_frames != count) {
        return MediaTime::invalid();
    }
    std::optional<int64_t> previous;
    std::optional<int64_t> smallest;
    for (int i = 0; i < count; ++i) {
        const AVIndexEntry* entry = avformat_index_get_entry(stream, i);
        if (entry == nullptr || (entry->flags & AVINDEX_DISCARD_FRAME) != 0) {
            continue;
        }
        if (previous && entry->timestamp > *previous) {
            const int64_t step = entry->timestamp - *previous;
            if (!smallest || step < *smallest) {
                smallest = step;
            }
        }
        previous = entry->timestamp;
    }
    if (!smallest) {
        return MediaTime::invalid();
    }
    return timeOfTicks(*smallest, stream->time_base);
}

// The stored duration of the sample that the demuxer read at `dts`, taken from the QuickTime or
// MP4 sample table through the index, whose decode times the demuxer sums up from that table:
// the step to the next entry, or to the end of the track for the last one. The packets of a
// track with composition offsets (B-frames) carry no duration of their own, or one that FFmpeg
// guessed from the frame rate, which would hide a variable rate and can be far off (one tick at
// a time scale of 600). `next` is the index entry expected for this sample (samples are read in
// index order); it moves past the entry used. Invalid when the entry cannot be found.
MediaTime storedSampleDuration(AVStream* stream, int64_t dts, int& next) {
    const int count = avformat_index_get_entries_count(stream);
    const AVIndexEntry* entry = avformat_index_get_entry(stream, next);
    if (entry == nullptr || (dts != AV_NOPTS_VALUE && entry->timestamp != dts)) {
        if (dts == AV_NOPTS_VALUE) {
            return MediaTime::invalid();
        }
        const int found =
            av_index_search_timestamp(stream, dts, AVSEEK_FLAG_ANY | AVSEEK_FLAG_BACKWARD);
        entry = found >= 0 ? avformat_index_get_entry(stream, found) : nullptr;
        if (entry == nullptr || entry->timestamp != dts) {
            return MediaTime::invalid();
        }
        next = found;
    }
    ++next;
    const AVIndexEntry* following = next < count ? avformat_index_get_entry(stream, next) : nullptr;
    // The track's duration is the sum of the table's durations, counted from the first decode
    // time, which B-frames or a start offset move away from zero.
    int64_t end = 0;
    if (following != nullptr) {
        end = following->timestamp;
    } else {
        const AVIndexEntry* first = avformat_index_get_entry(stream, 0);
        if (first == nullptr || stream->duration == AV_NOPTS_VALUE ||
            __builtin_add_overflow(first->timestamp, stream->duration, &end)) {
            return MediaTime::invalid();
        }
    }
    if (end <= entry->timestamp) {
        return MediaTime::invalid();
    }
    return timeOfTicks(end - entry->timestamp, stream->time_base);
}

MovieAsset::Transform transformOf(AVStream* stream) {
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (data == nullptr || size < 9 * sizeof(int32_t)) {
        return {};
    }
    int32_t matrix[9];
    std::memcpy(matrix, data, sizeof matrix);
    // a, b, c, d, tx and ty are 16.16 fixed point; the projective column is not used.
    constexpr double kOne = 65536.0;
    return {matrix[0] / kOne, matrix[1] / kOne, matrix[3] / kOne,
            matrix[4] / kOne, matrix[6] / kOne, matrix[7] / kOne};
}

std::optional<uint32_t> subtypeOf(const AVCodecParameters* parameters) {
    uint32_t tag = parameters->codec_tag;
    if (tag == 0) {
        // Containers without QuickTime codes (Matroska) name the codec by FFmpeg's identifier;
        // the QuickTime code of that codec stands in for it.
        const AVCodecTag* const tables[] = {avformat_get_mov_video_tags(), nullptr};
        tag = av_codec_get_tag(tables, parameters->codec_id);
    }
    if (tag == 0) {
        return std::nullopt;
    }
    // FFmpeg keeps the first character in the least significant byte.
    return MovieAsset::fourCharacterCode(
        static_cast<char>(tag & 0xFF), static_cast<char>((tag >> 8) & 0xFF),
        static_cast<char>((tag >> 16) & 0xFF), static_cast<char>((tag >> 24) & 0xFF));
}

QString codecNameOf(const AVCodecParameters* parameters) {
    return QString::fromUtf8(avcodec_get_name(parameters->codec_id));
}

MovieAsset::VideoTrack videoTrackOf(const AVFormatContext* format, AVStream* stream) {
    const AVCodecParameters* parameters = stream->codecpar;
    MovieAsset::VideoTrack track;
    track.streamIndex = stream->index;
    track.timeBase = rationalOf(stream->time_base);
    track.timeScale = timeScaleOf(stream->time_base);
    track.averageFrameRate = rationalOf(stream->avg_frame_rate);
    track.realFrameRate = rationalOf(stream->r_frame_rate);
    track.minimumFrameDuration = smallestIndexStep(format, stream);
    track.duration = timeOfTicks(stream->duration, stream->time_base);
    track.sampleCount = stream->nb_frames;
    track.codedWidth = parameters->width;
    track.codedHeight = parameters->height;
    AVRational aspect = stream->sample_aspect_ratio;
    if (aspect.num <= 0 || aspect.den <= 0) {
        aspect = parameters->sample_aspect_ratio;
    }
    track.sampleAspectRatio =
        aspect.num > 0 && aspect.den > 0 ? rationalOf(aspect) : MovieAsset::Rational{0, 1};
    track.naturalWidth = parameters->width;
    if (track.sampleAspectRatio.numerator > 0) {
        track.naturalWidth = static_cast<double>(parameters->width) *
                             track.sampleAspectRatio.numerator /
                             track.sampleAspectRatio.denominator;
    }
    track.naturalHeight = parameters->height;
    track.preferredTransform = transformOf(stream);
    track.codecSubtype = subtypeOf(parameters);
    track.codecName = codecNameOf(parameters);
    return track;
}

bool decoderOpens(const AVCodecParameters* parameters) {
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (codec == nullptr) {
        return false;
    }
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (context == nullptr) {
        return false;
    }
    const bool opens = avcodec_parameters_to_context(context, parameters) >= 0 &&
                       avcodec_open2(context, codec, nullptr) >= 0;
    avcodec_free_context(&context);
    return opens;
}

MovieAsset::AudioTrack audioTrackOf(AVStream* stream) {
    const AVCodecParameters* parameters = stream->codecpar;
    MovieAsset::AudioTrack track;
    track.streamIndex = stream->index;
    track.sampleRate = parameters->sample_rate;
    track.channelCount = parameters->ch_layout.nb_channels;
    track.codecName = codecNameOf(parameters);
    track.duration = timeOfTicks(stream->duration, stream->time_base);
    track.isDecodable = decoderOpens(parameters);
    if (const AVDictionaryEntry* language = av_dict_get(stream->metadata, "language", nullptr, 0)) {
        track.languageCode = QString::fromUtf8(language->value);
    }
    return track;
}

bool isAttachedPicture(const AVStream* stream) {
    return (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
}

// How long a track presents, and where on the shared timeline it stops.
struct Span {
    // Invalid where the container states no duration.
    MediaTime length;
    MediaTime end;
};

// A track its edit list places lasts as long as its edits present it, each up to where its media
// end at its pace (an edit's length is rounded up to the movie's clock; the last edit of a
// fragmented movie goes on to their end; an edit that holds a frame lasts its whole length), from
// the first edit's start to the last one's end; any other track lasts its own duration from where
// it begins.
Span spanOf(const AVStream* stream, const MovieTimeline& timeline) {
    const int index = stream->index;
    const MediaTime own = timeOfTicks(stream->duration, stream->time_base);
    const std::vector<MovieTimeline::Segment>& segments = timeline.segments(index);
    if (segments.empty()) {
        return {own, own};
    }
    if (!timeline.followsEditList(index)) {
        const MediaTime start = segments.front().itemStart;
        return {own, own.isNumeric() ? MediaTime::add(start, own) : own};
    }
    const int64_t first = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    const MediaTime mediaEnd =
        own.isNumeric() ? timeOfTicks(ticksSum(first, stream->duration), stream->time_base) : own;
    MediaTime length = MediaTime::zero();
    std::optional<MediaTime> end;
    for (const MovieTimeline::Segment& segment : segments) {
        MediaTime stretchEnd = segment.itemEnd;
        if (mediaEnd.isNumeric()) {
            const MediaTime media =
                segment.itemTimeOf(std::max(ticksSum(first, stream->duration), segment.mediaStart),
                                   stream->time_base.num, stream->time_base.den);
            if (MediaTime::compare(media, stretchEnd) <= 0) {
                stretchEnd = media;
            }
        }
        if (!stretchEnd.isNumeric()) {
            return {own, own};
        }
        if (MediaTime::compare(stretchEnd, segment.itemStart) > 0) {
            length = MediaTime::add(length, MediaTime::subtract(stretchEnd, segment.itemStart));
            end = stretchEnd;
        }
    }
    if (!end) {
        return {MediaTime::invalid(), MediaTime::invalid()};
    }
    // On the track's own clock where a whole number of its ticks, as a track without an edit
    // list states it.
    const auto inTicks = [&](MediaTime time) {
        const MediaTime converted =
            stream->time_base.num == 1 ? time.convertedToScale(stream->time_base.den) : time;
        return MediaTime::compare(converted, time) == 0 ? converted : time;
    };
    return {inTicks(length), inTicks(*end)};
}

} // namespace

QString MovieAsset::Error::description() const {
    const QString name = QFileInfo(path).fileName().isEmpty() ? path : QFileInfo(path).fileName();
    return QStringLiteral("The file “%1” could not be opened: %2.").arg(name, reason);
}

double MovieAsset::Rational::value() const {
    if (denominator == 0) {
        return 0;
    }
    return static_cast<double>(numerator) / denominator;
}

uint32_t MovieAsset::fourCharacterCode(char first, char second, char third, char fourth) {
    return (static_cast<uint32_t>(static_cast<uint8_t>(first)) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(second)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(third)) << 8) |
           static_cast<uint32_t>(static_cast<uint8_t>(fourth));
}

MovieAsset::MovieAsset(MovieAsset&&) noexcept = default;
MovieAsset& MovieAsset::operator=(MovieAsset&&) noexcept = default;
MovieAsset::~MovieAsset() = default;

std::expected<MovieAsset, MovieAsset::Error> MovieAsset::open(const QString& path) {
    // The tracks as the file stores them, each placed by its edit list as the file says: the
    // demuxer's own reading of edit lists drops a frame that an edit starts inside and runs the
    // stretches of several edits together, so that a constant movie would read as variable.
    auto opened = MovieFileOpener::openWithEditLists(path);
    if (!opened) {
        return std::unexpected(Error{opened.error().kind, path, opened.error().reason()});
    }
    MovieAsset asset;
    asset.m_path = path;
    asset.m_format = std::move(opened->input);
    AVFormatContext* raw = asset.m_format.get();

    // Each track counted from the picture's first presentation: only the picture places the
    // movie, and the movie lasts as long as its picture. Other tracks (a sound that ends later,
    // an extra sound or picture, chapters, a timecode) lengthen nothing; a movie without a
    // picture lasts up to the end of its last track.
    const MovieTimeline timeline = MovieTimeline::of(raw, opened->editLists);
    std::optional<MediaTime> longest;
    std::optional<MediaTime> pictureEnd;
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        AVStream* stream = raw->streams[i];
        if (isAttachedPicture(stream)) {
            continue;
        }
        const Span span = spanOf(stream, timeline);
        switch (stream->codecpar->codec_type) {
        case AVMEDIA_TYPE_VIDEO: {
            VideoTrack track = videoTrackOf(raw, stream);
            track.duration = span.length;
            const auto& segments = timeline.segments(stream->index);
            track.presentsAtAnotherPace =
                std::any_of(segments.begin(), segments.end(),
                            [](const MovieTimeline::Segment& s) { return !s.isAtOwnPace(); });
            if (stream->index == timeline.pictureStream()) {
                asset.m_pictureTrack = asset.m_videoTracks.size();
                pictureEnd = span.end;
            }
            asset.m_videoTracks.push_back(std::move(track));
            break;
        }
        case AVMEDIA_TYPE_AUDIO:
            asset.m_audioTracks.push_back(audioTrackOf(stream));
            asset.m_audioTracks.back().duration = span.length;
            asset.m_audioTracks.back().placement = timeline.segments(static_cast<int>(i));
            break;
        default:
            break;
        }
        if (span.end.isNumeric() && (!longest || MediaTime::compare(span.end, *longest) > 0)) {
            longest = span.end;
        }
    }
    if (pictureEnd) {
        longest = pictureEnd->isNumeric() ? pictureEnd : std::nullopt;
    }
    if (longest) {
        asset.m_duration = *longest;
    } else if (raw->duration != AV_NOPTS_VALUE) {
        asset.m_duration = MediaTime(raw->duration, AV_TIME_BASE);
    } else {
        asset.m_duration = MediaTime::indefinite();
    }
    for (AudioTrack& track : asset.m_audioTracks) {
        if (!track.duration.isNumeric()) {
            track.duration = asset.m_duration;
        }
    }
    return asset;
}

MovieAsset::SampleTimes MovieAsset::readSampleTimes(int32_t streamIndex, size_t limit) {
    SampleTimes result;
    result.end = SampleReadEnd::failed;
    AVFormatContext* format = m_format.get();
    if (format == nullptr || streamIndex < 0 ||
        static_cast<unsigned>(streamIndex) >= format->nb_streams) {
        return result;
    }
    AVStream* stream = format->streams[streamIndex];
    result.timeBase = rationalOf(stream->time_base);
    bool everyShownSampleHasAStart = true;

    // Other streams are skipped by the demuxer instead of being read.
    std::vector<AVDiscard> saved;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        saved.push_back(format->streams[i]->discard);
        format->streams[i]->discard =
            static_cast<int>(i) == streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    // The packets that opening buffered are handed out first, so the first reading starts at the
    // beginning; a later one seeks back there.
    if (m_readBefore) {
        int64_t first = 0;
        if (const AVIndexEntry* entry = avformat_index_get_entry(stream, 0)) {
            first = entry->timestamp;
        } else if (stream->start_time != AV_NOPTS_VALUE) {
            first = stream->start_time;
        }
        if (avformat_seek_file(format, streamIndex, INT64_MIN, first, first, 0) < 0) {
            for (unsigned i = 0; i < format->nb_streams; ++i) {
                format->streams[i]->discard = saved[i];
            }
            return result;
        }
    }
    m_readBefore = true;

    const bool durationsFromIndex = isMovDemuxer(format);
    int nextIndexEntry = 0;
    AVPacket* packet = av_packet_alloc();
    result.durations.reserve(std::min<size_t>(limit, 5000));
    result.end = SampleReadEnd::limitReached;
    while (result.durations.size() < limit) {
        const int read = av_read_frame(format, packet);
        if (read == AVERROR_EOF) {
            // A truncated file ends early without an error from the demuxer; the container's
            // sample count tells that the track was not read to its end.
            const bool complete =
                stream->nb_frames <= 0 ||
                static_cast<int64_t>(result.durations.size()) >= stream->nb_frames;
            result.end = complete ? SampleReadEnd::endOfTrack : SampleReadEnd::failed;
            break;
        }
        if (read < 0) {
            result.end = SampleReadEnd::failed;
            break;
        }
        if (packet->stream_index == streamIndex) {
            if ((packet->flags & AV_PKT_FLAG_CORRUPT) != 0) {
                av_packet_unref(packet);
                result.end = SampleReadEnd::failed;
                break;
            }
            if ((packet->flags & AV_PKT_FLAG_DISCARD) == 0) {
                if (packet->pts == AV_NOPTS_VALUE) {
                    everyShownSampleHasAStart = false;
                } else {
                    result.presentationStarts.push_back(packet->pts);
                }
            }
            if (durationsFromIndex) {
                result.durations.push_back(
                    storedSampleDuration(stream, packet->dts, nextIndexEntry));
            } else {
                result.durations.push_back(packet->duration > 0
                                               ? timeOfTicks(packet->duration, stream->time_base)
                                               : MediaTime::invalid());
            }
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        format->streams[i]->discard = saved[i];
    }
    if (!everyShownSampleHasAStart) {
        result.presentationStarts.clear();
    }
    return result;
}
