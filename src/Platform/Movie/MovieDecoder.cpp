#include "Platform/Movie/MovieDecoder.h"

#include "Platform/Movie/FFmpegError.h"
#include "Platform/Movie/FittedPictureSize.h"

#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <sched.h>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

// Frames before the target of a walk that are decoded even when no other frame refers to
// them: stepping back this far after a locate (half a second at 25 fps) decodes nothing.
constexpr StreamTicks kKeptBeforeTarget = 12;

// Frames kept at most, whatever the byte budget allows. On a long-GOP movie: those a step
// back of kKeptBeforeTarget finds once the frames after a landing were prepared (the decoder
// keeps what lies nearest to the last frame asked for). On an intra-only movie a few: any
// frame there decodes on its own in a couple of milliseconds, so keeping more would only hold
// memory.
constexpr size_t kMostKeptLongGop = static_cast<size_t>(kKeptBeforeTarget) + 6;
constexpr size_t kMostKeptIntraOnly = 4;
// Kept by a decoder that stands by (see setStandsBy): the frame a way in landed on and those
// a roll took from it before a locate sent it back, as many as a player decodes ahead.
constexpr size_t kMostKeptWhenFew = 6;

// Frames to decode before the first frame of a stretch that playing through its boundary takes
// in its stride.
constexpr StreamTicks kFramesNearToEnter = 2;

std::shared_ptr<const AVFrame> shareFrame(AVFrame* frame) {
    return std::shared_ptr<const AVFrame>(frame, [](const AVFrame* f) {
        AVFrame* owned = const_cast<AVFrame*>(f);
        av_frame_free(&owned);
    });
}

size_t bytesOf(const AVFrame* frame) {
    size_t bytes = 0;
    for (const AVBufferRef* buffer : frame->buf) {
        if (buffer != nullptr) {
            bytes += buffer->size;
        }
    }
    return bytes != 0 ? bytes : size_t{1};
}

int swsColorspace(const AVFrame* frame) {
    switch (frame->colorspace) {
    case AVCOL_SPC_BT709:
        return SWS_CS_ITU709;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
        return SWS_CS_ITU601;
    case AVCOL_SPC_SMPTE240M:
        return SWS_CS_SMPTE240M;
    case AVCOL_SPC_FCC:
        return SWS_CS_FCC;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return SWS_CS_BT2020;
    default:
        // Untagged high-definition material is BT.709 in practice, smaller pictures 601.
        return frame->height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    }
}

// The cores this process may run on (a process limited to two cores gets at most two
// threads, whatever the machine has).
int usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    int cores = 0;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        cores = CPU_COUNT(&set);
    }
    if (cores <= 0) {
        cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    }
    return cores;
}

constexpr int64_t kFullHdPixels = int64_t{1920} * 1080;

// How many 1080p pictures `pixels` make, rounded up.
int64_t fullHdPictures(int64_t pixels, int64_t perThread) {
    return (std::max<int64_t>(pixels, 1) * perThread + kFullHdPixels - 1) / kFullHdPixels;
}

// The playback codec's threads, which also land the locates of a machine with no more cores
// than these. One core decodes a 1080p frame in about 5 ms (H.264 as delivered) to
// 7 ms (ProRes 422 HQ), a 2160p H.264 frame in about 26 ms: playing 25 frames a second takes
// an eighth to a fifth of a core at 1080p and two thirds of one at 2160p. What takes more is a
// locate: a walk through a group of pictures decodes up to some 35 frames (GOP 50, the frames
// no other refers to left out), 170 ms of one core at 1080p, and landing within a few frame
// periods takes four frame threads (frame threads scale less than linearly; a ProRes frame cut
// in four slices lands in 2 ms). So four threads per 1080p picture, at least two (2160p gets
// the most, eight), and never more than the cores: every thread more holds one more frame in
// flight and is one more to wake for every frame, for nothing while playing.
//
// An intra-only movie never walks: a landing is one frame, which two slices decode in a tenth of
// a frame period. Its threads are all woken for every frame it plays, and each one more costs
// some 7 % more CPU per frame (ProRes 422 HQ at 1080p: 6.8 ms of CPU per frame on one thread,
// 7.3 on two, 8.3 on four), so it gets two per 1080p picture.
int decoderThreads(int width, int height, bool intraOnly) {
    const int64_t perFullHd = intraOnly ? 2 : 4;
    const int64_t wanted =
        std::clamp<int64_t>(fullHdPictures(int64_t{width} * height, perFullHd), 2, 8);
    return static_cast<int>(std::min<int64_t>(wanted, usableCores()));
}

// The seek codec's threads: every core the process may use (FFmpeg's frame threads stop at 16).
// A locate is one walk that the user waits for; these threads sleep while the playback codec
// decodes.
int seekDecoderThreads() {
    return std::min(usableCores(), 16);
}

// The scaler's threads. One core converts a 1080p frame to RGB in 1 to 2 ms, a twenty-fifth of
// a frame period: threads would only be woken and put to sleep again for every frame. One per
// two 1080p pictures (of the source or the result, the larger), at most four.
int scalerThreads(int64_t pixels) {
    const int64_t wanted = std::clamp<int64_t>(fullHdPictures(pixels, 1) / 2, 1, 4);
    return static_cast<int>(std::min<int64_t>(wanted, usableCores()));
}

// The shortest and the longest step between the frames a container's index lists, where it lists
// every frame of the stream (as many entries as the stream says it has frames, those an edit list
// cuts away aside). The index holds decode times: an encoder that reorders frames takes them from
// the presentation times in order, moved back by its delay, so where the decode times are evenly
// spaced the frames as shown are too. An index of keyframes only (Matroska's cues) or one that is
// filled while reading (MPEG-TS) shows nothing.
struct IndexSteps {
    StreamTicks shortest = 0;
    StreamTicks longest = 0;
};
std::optional<IndexSteps> stepsOfCompleteIndex(AVStream* stream) {
    const int count = avformat_index_get_entries_count(stream);
    if (count < 2 || stream->nb_frames <= 0 || count < stream->nb_frames) {
        return std::nullopt;
    }
    std::optional<StreamTicks> previous;
    std::optional<IndexSteps> steps;
    for (int i = 0; i < count; ++i) {
        const AVIndexEntry* entry = avformat_index_get_entry(stream, i);
        if (entry == nullptr || entry->timestamp == AV_NOPTS_VALUE) {
            return std::nullopt;
        }
        if ((entry->flags & AVINDEX_DISCARD_FRAME) != 0) {
            continue;
        }
        if (previous) {
            const StreamTicks step = ticksDifference(entry->timestamp, *previous);
            steps =
                steps ? IndexSteps{std::min(steps->shortest, step), std::max(steps->longest, step)}
                      : IndexSteps{step, step};
        }
        previous = entry->timestamp;
    }
    return steps;
}

// Where the last frame as shown starts in a stream whose codec reorders frames, and how long it
// lasts as far as its packet says (0 where it says nothing); none where the container's index does
// not list every frame. The last frame shown is among the last packets of the file, no more
// packets before the end than the codec reorders: only those are read. Leaves the file anywhere.
struct LastFrame {
    StreamTicks start = 0;
    StreamTicks duration = 0;
};
std::optional<LastFrame> lastFrameOfReorderedStream(AVFormatContext* format, int streamIndex) {
    AVStream* stream = format->streams[streamIndex];
    const int reordered = stream->codecpar->video_delay;
    const int count = avformat_index_get_entries_count(stream);
    if (reordered <= 0 || count <= 0 || stream->nb_frames <= 0 || count < stream->nb_frames) {
        return std::nullopt;
    }
    // A few more than the codec says it reorders, as the codec's own word may fall short.
    const AVIndexEntry* entry =
        avformat_index_get_entry(stream, std::max(0, count - reordered - 4));
    if (entry == nullptr || av_seek_frame(format, streamIndex, entry->timestamp,
                                          AVSEEK_FLAG_ANY | AVSEEK_FLAG_BACKWARD) < 0) {
        return std::nullopt;
    }
    AVPacket* packet = av_packet_alloc();
    if (packet == nullptr) {
        return std::nullopt;
    }
    std::optional<LastFrame> last;
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == streamIndex && packet->pts != AV_NOPTS_VALUE &&
            (packet->flags & AV_PKT_FLAG_DISCARD) == 0 && (!last || packet->pts > last->start)) {
            last = LastFrame{packet->pts, std::max<StreamTicks>(packet->duration, 0)};
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return last;
}

} // namespace

std::expected<std::unique_ptr<MovieDecoder>, QString>
MovieDecoder::open(const QString& path, std::shared_ptr<PictureMemoryPool> sharedFramePool,
                   bool standsBy) {
    std::unique_ptr<MovieDecoder> decoder(new MovieDecoder());
    decoder->m_standsBy = standsBy;
    if (sharedFramePool) {
        decoder->m_frameAllocator.share(std::move(sharedFramePool));
    }
    if (auto opened = decoder->openFile(path); !opened) {
        return std::unexpected(opened.error());
    }
    return decoder;
}

MovieDecoder::~MovieDecoder() {
    m_kept.clear();
    sws_freeContext(m_playScaler.context);
    sws_freeContext(m_seekScaler.context);
    av_packet_free(&m_packet);
    for (AVPacket*& held : m_heldPackets) {
        av_packet_free(&held);
    }
    avcodec_free_context(&m_seekCodec);
    avcodec_free_context(&m_playCodec);
}

std::expected<void, QString> MovieDecoder::openFile(const QString& path) {
    auto opened = MovieFileOpener::openWithEditLists(path);
    if (!opened) {
        const MovieFileOpener::Error& error = opened.error();
        return std::unexpected((error.kind == MovieFileOpener::Error::Kind::cannotReadStreams
                                    ? QStringLiteral("cannot read the movie's streams: ")
                                    : QStringLiteral("cannot open the movie: ")) +
                               error.reason());
    }
    m_input = std::move(opened->input);

    // The picture the movie shows: the one that places the movie on the timeline.
    const MovieTimeline timeline = MovieTimeline::of(m_input.get(), opened->editLists);
    m_streamIndex = timeline.pictureStream();
    const AVCodec* codec =
        m_streamIndex >= 0
            ? avcodec_find_decoder(m_input->streams[m_streamIndex]->codecpar->codec_id)
            : nullptr;
    for (unsigned i = 0; i < m_input->nb_streams; ++i) {
        const AVStream* stream = m_input->streams[i];
        MoviePlayer::Track track;
        track.trackID = static_cast<int32_t>(i);
        switch (stream->codecpar->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            track.mediaType = (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0
                                  ? MoviePlayer::Track::MediaType::other
                                  : MoviePlayer::Track::MediaType::video;
            break;
        case AVMEDIA_TYPE_AUDIO:
            track.mediaType = MoviePlayer::Track::MediaType::audio;
            if (const auto& sound = timeline.segments(static_cast<int>(i)); !sound.empty()) {
                m_info.soundStarts[track.trackID] = sound.front().itemStart;
            }
            break;
        default:
            track.mediaType = MoviePlayer::Track::MediaType::other;
            break;
        }
        m_info.tracks.push_back(track);
    }
    if (m_streamIndex < 0 || codec == nullptr) {
        return std::unexpected(
            QStringLiteral("the movie has no video track that FFmpeg can decode"));
    }
    AVStream* stream = m_input->streams[m_streamIndex];
    for (unsigned i = 0; i < m_input->nb_streams; ++i) {
        if (static_cast<int>(i) != m_streamIndex) {
            m_input->streams[i]->discard = AVDISCARD_ALL;
        }
    }
    m_info.videoTrackID = m_streamIndex;
    m_segments = timeline.segments(m_streamIndex);
    m_followsEditList = timeline.followsEditList(m_streamIndex) && !m_segments.empty();
    m_info.codecName = QString::fromUtf8(codec->name);
    m_timeBaseNumerator = stream->time_base.num;
    m_timeBaseDenominator = stream->time_base.den;
    if (m_timeBaseNumerator <= 0 || m_timeBaseDenominator <= 0) {
        return std::unexpected(QStringLiteral("the video track has no time base"));
    }

    m_packet = av_packet_alloc();
    for (AVPacket*& held : m_heldPackets) {
        held = av_packet_alloc();
    }
    if (m_packet == nullptr || m_heldPackets[0] == nullptr || m_heldPackets[1] == nullptr) {
        return std::unexpected(QStringLiteral("out of memory"));
    }
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec->id);
    m_info.isIntraOnly = descriptor != nullptr && (descriptor->props & AV_CODEC_PROP_INTRA_ONLY);
    const int playThreads =
        decoderThreads(stream->codecpar->width, stream->codecpar->height, m_info.isIntraOnly);
    auto play = openCodec(codec, stream, playThreads);
    if (!play) {
        return std::unexpected(play.error());
    }
    m_playCodec = *play;
    // Where the machine has more cores than playback uses, locates get a codec of their own
    // that uses them all; without one, the playback codec does both. A decoder that stands by
    // opens it only once it is the one that locates.
    m_videoCodec = codec;
    if (const int seekThreads = seekDecoderThreads(); seekThreads > playThreads) {
        m_seekThreads = seekThreads;
        if (!m_standsBy) {
            openSeekCodec();
        }
    }
    m_codec = m_seekCodec != nullptr ? m_seekCodec : m_playCodec;

    AVRational rate = stream->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) {
        rate = stream->r_frame_rate;
    }
    if (rate.num > 0 && rate.den > 0) {
        m_nominalFrameDuration =
            std::max<StreamTicks>(1, av_rescale_q(1, av_inv_q(rate), stream->time_base));
    }

    if (const uint8_t* matrix =
            av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr)) {
        const double counterClockwise =
            av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
        if (!std::isnan(counterClockwise)) {
            const int quarterTurns = static_cast<int>(std::lround(-counterClockwise / 90.0));
            m_rotationDegrees = ((quarterTurns % 4) + 4) % 4 * 90;
        }
    }

    const bool containerIndexIsReliable =
        std::strstr(m_input->iformat->name, "mov") != nullptr ||
        std::strstr(m_input->iformat->name, "matroska") != nullptr;
    std::optional<KeyframeIndex> keyframes;
    if (containerIndexIsReliable) {
        keyframes = KeyframeIndex::fromContainer(stream);
    }
    const std::optional<IndexSteps> steps = stepsOfCompleteIndex(stream);
    m_framesEvenlySpaced = steps && steps->shortest == m_nominalFrameDuration &&
                           steps->longest == m_nominalFrameDuration;
    // The stream's duration is reckoned from decode times; where frames are reordered and
    // unevenly spaced, it may end before the last frame as shown even starts.
    std::optional<LastFrame> lastFrame;
    if (!m_framesEvenlySpaced) {
        lastFrame = lastFrameOfReorderedStream(m_input.get(), m_streamIndex);
    }
    if (keyframes) {
        m_info.keyframesFromContainer = true;
    } else {
        keyframes = KeyframeIndex::byScanning(m_input.get(), m_streamIndex);
    }
    // Looking for the last frame left the file near its end, whether it found one or not (where
    // an edit list trims the movie, every packet it read may lie beyond the edit).
    if (!m_framesEvenlySpaced || !m_info.keyframesFromContainer) {
        // Back to the start: to the first keyframe found, which every demuxer can seek to (an
        // AVI's cannot seek to a time before its first entry).
        if (keyframes->isEmpty() ||
            av_seek_frame(m_input.get(), m_streamIndex, keyframes->keyframes().front(),
                          AVSEEK_FLAG_BACKWARD) < 0) {
            av_seek_frame(m_input.get(), m_streamIndex, INT64_MIN, AVSEEK_FLAG_BACKWARD);
        }
        avformat_flush(m_input.get());
    }

    // Where the frames the edits present end: the frames after them are none of the movie's.
    if (m_followsEditList) {
        m_presentedMediaEnd = INT64_MIN;
        for (const MovieTimeline::Segment& segment : m_segments) {
            // A segment that holds its frame presents the frame at its start.
            const StreamTicks end = std::max(ticksSum(segment.mediaStart, 1),
                                             segment.mediaAt(segment.itemEnd, m_timeBaseNumerator,
                                                             m_timeBaseDenominator,
                                                             /*roundUp=*/true));
            m_presentedMediaEnd = std::max(m_presentedMediaEnd, end);
        }
    }

    // The first frame of the file in presentation order, which the picture cannot start before.
    Decoded first;
    bool cancelled = false;
    if (decodeNext(&first, {}, &cancelled) != Step::frame) {
        return std::unexpected(QStringLiteral("the movie's first frame cannot be decoded"));
    }
    m_firstFrameStart = first.start;

    // A container index holds decode times; a reordered keyframe is shown a little
    // later than it is decoded. Shifting the index by the first keyframe's delay
    // brings it near enough to presentation times.
    std::vector<StreamTicks> keys = keyframes->keyframes();
    if (m_info.keyframesFromContainer && !keys.empty() && keys.front() < m_firstFrameStart) {
        const StreamTicks delay = ticksDifference(m_firstFrameStart, keys.front());
        for (StreamTicks& key : keys) {
            key = ticksSum(key, delay);
        }
    }
    m_keyframes = KeyframeIndex(std::move(keys));
    m_info.keyframeCount = m_keyframes.size();

    StreamTicks end = AV_NOPTS_VALUE;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        end =
            ticksSum(stream->start_time != AV_NOPTS_VALUE ? stream->start_time : m_firstFrameStart,
                     stream->duration);
    } else if (m_input->duration != AV_NOPTS_VALUE && m_input->duration > 0) {
        const StreamTicks start =
            m_input->start_time != AV_NOPTS_VALUE
                ? av_rescale_q(m_input->start_time, AV_TIME_BASE_Q, stream->time_base)
                : m_firstFrameStart;
        end = ticksSum(start, av_rescale_q(m_input->duration, AV_TIME_BASE_Q, stream->time_base));
    }
    if (end == AV_NOPTS_VALUE || end <= m_firstFrameStart) {
        end = ticksSum(m_firstFrameStart, first.duration);
    }
    if (lastFrame && lastFrame->start >= end) {
        end = ticksSum(lastFrame->start,
                       lastFrame->duration > 0 ? lastFrame->duration : m_nominalFrameDuration);
    }
    m_end = end;

    if (!m_followsEditList) {
        // A track without an edit list presents its frames at their own times, from the first
        // on; where the container gives them none (an AVI stores decode order only), the
        // decoder's guess is one frame period or two late, and the first frame is where the
        // stream begins.
        const MediaTime streamStart =
            m_segments.empty() ? MediaTime::zero() : m_segments.front().itemStart;
        const StreamTicks mediaStart =
            m_segments.empty() ? m_firstFrameStart : m_segments.front().mediaStart;
        const MediaTime itemStart =
            first.frame->pts == AV_NOPTS_VALUE
                ? streamStart
                : MediaTime::add(streamStart,
                                 spanOf(ticksDifference(m_firstFrameStart, mediaStart)));
        m_segments = {MovieTimeline::Segment{
            itemStart, MediaTime::add(itemStart, spanOf(ticksDifference(m_end, m_firstFrameStart))),
            m_firstFrameStart}};
    } else {
        // An edit that runs past the end of the media (its length rounded up to the movie's
        // clock) ends with them; the last edit of a fragmented movie goes on to their end.
        for (MovieTimeline::Segment& segment : m_segments) {
            const MediaTime mediaEnd = itemTimeIn(segment, std::max(m_end, segment.mediaStart));
            if (MediaTime::compare(mediaEnd, segment.itemEnd) < 0) {
                segment.itemEnd = mediaEnd;
            }
        }
        std::erase_if(m_segments, [](const MovieTimeline::Segment& segment) {
            return MediaTime::compare(segment.itemEnd, segment.itemStart) <= 0;
        });
        if (m_segments.empty()) {
            return std::unexpected(QStringLiteral("the movie's edit list presents no picture"));
        }
    }
    m_info.duration = m_segments.back().itemEnd;
    m_info.nominalFrameDuration = spanOf(m_nominalFrameDuration);

    int32_t width = m_playCodec->width > 0 ? m_playCodec->width : first.frame->width;
    int32_t height = m_playCodec->height > 0 ? m_playCodec->height : first.frame->height;
    AVRational sar = av_guess_sample_aspect_ratio(m_input.get(), stream, nullptr);
    double aspect = height > 0 ? static_cast<double>(width) / height : 0.0;
    if (sar.num > 0 && sar.den > 0) {
        aspect *= av_q2d(sar);
    }
    if (m_rotationDegrees == 90 || m_rotationDegrees == 270) {
        std::swap(width, height);
        aspect = aspect > 0.0 ? 1.0 / aspect : 0.0;
    }
    m_info.width = width;
    m_info.height = height;
    m_info.displayAspectRatio = aspect;

    keep(first);
    return {};
}

std::expected<AVCodecContext*, QString>
MovieDecoder::openCodec(const AVCodec* codec, const AVStream* stream, int threads) {
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (context == nullptr) {
        return std::unexpected(QStringLiteral("out of memory"));
    }
    if (const int copied = avcodec_parameters_to_context(context, stream->codecpar); copied < 0) {
        avcodec_free_context(&context);
        return std::unexpected(QStringLiteral("cannot open the video decoder: ") +
                               FFmpegError::text(copied));
    }
    context->pkt_timebase = stream->time_base;
    // All-intra codecs decode one frame fastest by splitting it; long-GOP codecs keep
    // several frames in flight instead.
    if (m_info.isIntraOnly && (codec->capabilities & AV_CODEC_CAP_SLICE_THREADS) != 0) {
        context->thread_type = FF_THREAD_SLICE;
    } else {
        context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    }
    context->thread_count = threads;
    m_frameAllocator.install(context);
    if (const int result = avcodec_open2(context, codec, nullptr); result < 0) {
        avcodec_free_context(&context);
        return std::unexpected(QStringLiteral("cannot open the video decoder: ") +
                               FFmpegError::text(result));
    }
    return context;
}

void MovieDecoder::openSeekCodec() {
    if (m_seekCodec != nullptr || m_seekThreads == 0) {
        return;
    }
    // A seek codec that cannot be opened only costs locates their speed.
    if (auto seek = openCodec(m_videoCodec, m_input->streams[m_streamIndex], m_seekThreads)) {
        m_seekCodec = *seek;
    }
}

size_t MovieDecoder::mostKeptFrames() const {
    if (m_standsBy) {
        return kMostKeptWhenFew;
    }
    return m_info.isIntraOnly ? kMostKeptIntraOnly : kMostKeptLongGop;
}

void MovieDecoder::setStandsBy(bool standsBy) {
    m_standsBy = standsBy;
    evictKeptFrames(std::nullopt);
}

void MovieDecoder::shareRenderedImagesWith(const MovieDecoder& other) {
    if (other.m_imagePool) {
        m_imagePool = other.m_imagePool;
    }
}

size_t MovieDecoder::decodedFramesToPool(size_t frameBytes) const {
    // Besides the kept frames: one per frame thread being decoded, and the few the codec refers
    // to or holds back for reordering that are not kept, with one to spare. (A 1080p H.264
    // roll on four threads lends at most six beyond its kept frames; an intra-only one, whose
    // threads share one frame, one.) A stream that needs more grows the pool by the blocks it
    // lacks; every block sized for here is written in ahead, so sizing for more than a roll
    // uses would only hold memory.
    // Only one codec holds frames at a time: the other was flushed when it was left.
    const int threads = std::max(m_playCodec->thread_count, m_seekThreads);
    const size_t alive = m_info.isIntraOnly ? 2 : static_cast<size_t>(std::max(1, threads)) + 3;
    return std::min((m_keptBudgetBytes + frameBytes - 1) / frameBytes, mostKeptFrames()) + alive;
}

bool MovieDecoder::makeOneBlockResident(const std::function<bool()>& stop) {
    const std::shared_ptr<PictureMemoryPool> pools[2] = {
        m_residentImageNext ? m_imagePool : m_frameAllocator.pool(),
        m_residentImageNext ? m_frameAllocator.pool() : m_imagePool};
    m_residentImageNext = !m_residentImageNext;
    for (const std::shared_ptr<PictureMemoryPool>& pool : pools) {
        if (pool && pool->makeOneBlockResident(stop)) {
            return true;
        }
    }
    return false;
}

MediaTime MovieDecoder::spanOf(StreamTicks length) const {
    return MediaTime(ticksProduct(length, m_timeBaseNumerator), m_timeBaseDenominator);
}

MediaTime MovieDecoder::itemTimeIn(const MovieTimeline::Segment& segment,
                                   StreamTicks streamTime) const {
    return segment.itemTimeOf(streamTime, m_timeBaseNumerator, m_timeBaseDenominator);
}

MovieDecoder::Picture MovieDecoder::pictureIn(size_t index, const Decoded& decoded) const {
    const MovieTimeline::Segment& segment = m_segments[index];
    const bool lastSegment = index + 1 == m_segments.size();
    // A frame is shown until the next one starts, across any gap its own duration leaves; the
    // last frame of the movie up to the end of its edit.
    const bool last = decoded.nextStart == kNoNextFrame;
    const StreamTicks end =
        decoded.nextStart && !last ? *decoded.nextStart : ticksSum(decoded.start, decoded.duration);
    // The segment takes in the part of the frame's span that lies within it. Before the first
    // picture the first one is shown; in an empty edit after a segment, its last picture.
    MediaTime start = itemTimeIn(segment, decoded.start);
    if (decoded.start <= segment.mediaStart) {
        start = index == 0 ? std::min(segment.itemStart, MediaTime::zero()) : segment.itemStart;
    }
    MediaTime until = itemTimeIn(segment, end);
    if (last || MediaTime::compare(until, segment.itemEnd) >= 0) {
        until = lastSegment ? segment.itemEnd : m_segments[index + 1].itemStart;
    }
    return Picture{decoded.frame, start, MediaTime::subtract(until, start)};
}

bool MovieDecoder::answers(StreamTicks start, StreamTicks duration,
                           std::optional<StreamTicks> nextStart, StreamTicks streamTime) const {
    if (streamTime < start) {
        return false;
    }
    if (nextStart) {
        return streamTime < *nextStart;
    }
    return m_framesEvenlySpaced && streamTime < ticksSum(start, duration);
}

std::optional<MovieDecoder::Decoded> MovieDecoder::keptFrameCovering(StreamTicks streamTime) const {
    auto it = m_kept.upper_bound(streamTime);
    if (it == m_kept.begin()) {
        return std::nullopt;
    }
    --it;
    if (!answers(it->first, it->second.duration, it->second.nextStart, streamTime)) {
        return std::nullopt;
    }
    return keptFrame(it->first);
}

std::optional<MovieDecoder::Decoded> MovieDecoder::keptFrame(StreamTicks start) const {
    const auto it = m_kept.find(start);
    if (it == m_kept.end()) {
        return std::nullopt;
    }
    return Decoded{it->second.frame, it->first, it->second.duration, std::nullopt,
                   it->second.nextStart};
}

void MovieDecoder::keep(const Decoded& decoded) {
    auto [it, inserted] = m_kept.try_emplace(decoded.start);
    std::optional<StreamTicks> nextStart = decoded.nextStart;
    if (!inserted) {
        m_keptBytes -= it->second.bytes;
        if (!nextStart) {
            nextStart = it->second.nextStart;
        }
    }
    it->second = Kept{decoded.frame, decoded.duration, bytesOf(decoded.frame.get()), nextStart};
    m_keptBytes += it->second.bytes;
    if (decoded.previousStart) {
        if (const auto before = m_kept.find(*decoded.previousStart); before != m_kept.end()) {
            before->second.nextStart = decoded.start;
        }
    }
    evictKeptFrames(decoded.start);
}

void MovieDecoder::evictKeptFrames(std::optional<StreamTicks> spare) {
    // Keep what lies nearest to where the user is looking.
    while ((m_keptBytes > m_keptBudgetBytes || m_kept.size() > mostKeptFrames()) &&
           m_kept.size() > 1) {
        auto front = m_kept.begin();
        auto back = std::prev(m_kept.end());
        auto victim =
            ticksDifference(m_lastAsked, front->first) >= ticksDifference(back->first, m_lastAsked)
                ? front
                : back;
        if (spare && victim->first == *spare) {
            victim = victim == front ? back : front;
        }
        m_keptBytes -= victim->second.bytes;
        m_kept.erase(victim);
    }
}

bool MovieDecoder::seekTo(StreamTicks streamTime) {
    ++m_counters.seeks;
    m_soughtKeyframe = streamTime;
    m_landingPending = true;
    int result = av_seek_frame(m_input.get(), m_streamIndex, streamTime, AVSEEK_FLAG_BACKWARD);
    if (result < 0) {
        result =
            avformat_seek_file(m_input.get(), m_streamIndex, INT64_MIN, streamTime, streamTime, 0);
    }
    for (int i = 0; i < m_heldCount; ++i) {
        av_packet_unref(m_heldPackets[i]);
    }
    m_heldCount = 0;
    m_handingOver = false;
    avcodec_flush_buffers(m_playCodec);
    m_codec = m_playCodec;
    if (m_standsBy) {
        // Nobody waits for a decoder that stands by: its walks take the few threads of the
        // playback codec, and the seek codec with every core, and what its threads hold, goes.
        avcodec_free_context(&m_seekCodec);
    } else {
        openSeekCodec();
        if (m_seekCodec != nullptr) {
            avcodec_flush_buffers(m_seekCodec);
            m_codec = m_seekCodec;
        }
    }
    m_hasPosition = false;
    m_drained = false;
    m_sentEndOfStream = false;
    m_leftOutUpTo = INT64_MIN;
    return result >= 0;
}

MovieDecoder::Step MovieDecoder::decodeNext(Decoded* result, const CancelCheck& cancelled,
                                            bool* wasCancelled) {
    if (m_drained) {
        return Step::endOfStream;
    }
    for (;;) {
        if (cancelled && cancelled()) {
            *wasCancelled = true;
            return Step::failed;
        }
        AVFrame* decoded = av_frame_alloc();
        if (decoded == nullptr) {
            return Step::failed;
        }
        const int received = avcodec_receive_frame(m_codec, decoded);
        if (received == 0) {
            StreamTicks start = decoded->best_effort_timestamp;
            if (start == AV_NOPTS_VALUE) {
                start = m_hasPosition ? ticksSum(m_positionStart, m_nominalFrameDuration)
                                      : m_nextSynthesizedStart;
            }
            m_nextSynthesizedStart = ticksSum(start, m_nominalFrameDuration);
            if (m_landingPending) {
                m_landingPending = false;
                if (start > m_soughtKeyframe) {
                    m_keyframeLandings[m_soughtKeyframe] = start;
                }
            }
            result->start = start;
            result->duration =
                decoded->pkt_duration > 0 ? decoded->pkt_duration : m_nominalFrameDuration;
            // Frames come out in presentation order: the one before comes right before this one,
            // unless the codec was told to leave out a packet that may lie between them.
            result->previousStart.reset();
            result->nextStart.reset();
            if (m_hasPosition && start > m_positionStart && !mayHaveLeftOutAfter(m_positionStart)) {
                result->previousStart = m_positionStart;
            }
            result->frame = shareFrame(decoded);
            ++m_counters.decodedFrames;
            m_hasPosition = true;
            m_positionStart = start;
            m_positionDuration = result->duration;
            return Step::frame;
        }
        av_frame_free(&decoded);
        if (received == AVERROR_EOF && m_handingOver) {
            // The seek codec has given every frame before the keyframe: the playback codec
            // goes on from there.
            avcodec_flush_buffers(m_seekCodec);
            m_codec = m_playCodec;
            m_handingOver = false;
            ++m_counters.handOvers;
            continue;
        }
        if (received == AVERROR_EOF || (received == AVERROR(EAGAIN) && m_sentEndOfStream)) {
            m_drained = true;
            // The frame given last is the movie's last, unless frames after it were left out.
            if (m_hasPosition && !mayHaveLeftOutAfter(m_positionStart)) {
                if (const auto last = m_kept.find(m_positionStart); last != m_kept.end()) {
                    last->second.nextStart = kNoNextFrame;
                }
            }
            return Step::endOfStream;
        }
        if (received != AVERROR(EAGAIN)) {
            return Step::failed;
        }
        feedCodec();
    }
}

bool MovieDecoder::readVideoPacket(AVPacket* packet) {
    for (;;) {
        if (av_read_frame(m_input.get(), packet) < 0) {
            return false;
        }
        if (packet->stream_index == m_streamIndex) {
            return true;
        }
        av_packet_unref(packet);
    }
}

bool MovieDecoder::sendPacket(AVPacket* packet) {
    // A frame no other frame refers to, well before the frame asked for, is not decoded at all.
    const bool wellBefore =
        m_skipUnreferencedBefore && packet->pts != AV_NOPTS_VALUE &&
        ticksSum(packet->pts, std::max<StreamTicks>(packet->duration, m_nominalFrameDuration)) <=
            *m_skipUnreferencedBefore;
    m_codec->skip_frame = wellBefore ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
    // A frame after all the edits present is decoded for the frames that refer to it, not given.
    if (m_followsEditList && packet->pts != AV_NOPTS_VALUE && packet->pts >= m_presentedMediaEnd) {
        packet->flags |= AV_PKT_FLAG_DISCARD;
    }
    if (wellBefore) {
        m_leftOutUpTo = std::max(m_leftOutUpTo, packet->pts);
    }
    const int sent = avcodec_send_packet(m_codec, packet);
    av_packet_unref(packet);
    // A damaged packet is skipped; the decoder conceals what it can.
    return sent == 0 || sent == AVERROR(EAGAIN);
}

void MovieDecoder::feedCodec() {
    if (m_heldCount > 0) {
        sendPacket(m_heldPackets[0]);
        std::swap(m_heldPackets[0], m_heldPackets[1]);
        --m_heldCount;
        return;
    }
    for (;;) {
        if (!readVideoPacket(m_packet)) {
            avcodec_send_packet(m_codec, nullptr);
            m_sentEndOfStream = true;
            return;
        }
        if (handsOverAt(m_packet)) {
            return;
        }
        if (sendPacket(m_packet)) {
            return;
        }
    }
}

bool MovieDecoder::handsOverAt(AVPacket* packet) {
    // The seek codec gives way to the playback codec at the first keyframe after it gave a
    // frame: the keyframe where a walk began is its own.
    if (m_codec != m_seekCodec || m_seekCodec == nullptr || !m_hasPosition ||
        m_groupsOfPicturesAreOpen || (packet->flags & AV_PKT_FLAG_KEY) == 0) {
        return false;
    }
    av_packet_move_ref(m_heldPackets[0], packet);
    m_heldCount = 1;
    if (!m_info.isIntraOnly && readVideoPacket(m_heldPackets[1])) {
        m_heldCount = 2;
        // A picture shown before the keyframe that comes after it in the stream refers to the
        // group of pictures before, which only the seek codec holds: in such a movie the seek
        // codec keeps the stream. Where the container gives no presentation time to either
        // packet (an AVI stores decode order only), the groups may be open all the same: the
        // seek codec keeps the stream too, since the playback codec would drop those pictures.
        const StreamTicks keyTime = m_heldPackets[0]->pts;
        const StreamTicks nextTime = m_heldPackets[1]->pts;
        if (keyTime == AV_NOPTS_VALUE || nextTime == AV_NOPTS_VALUE || nextTime < keyTime) {
            m_groupsOfPicturesAreOpen = true;
            return true;
        }
    }
    // The seek codec gives up what it holds; then the playback codec takes the held packets.
    avcodec_send_packet(m_seekCodec, nullptr);
    m_handingOver = true;
    return true;
}

std::expected<MovieDecoder::Picture, MovieDecoder::Failure>
MovieDecoder::pictureAt(MediaTime time, const CancelCheck& cancelled) {
    const size_t index = stretchAt(time);
    auto decoded = frameAtStreamTime(streamTimeIn(index, time), cancelled);
    if (!decoded) {
        return std::unexpected(decoded.error());
    }
    return pictureIn(index, *decoded);
}

bool MovieDecoder::goesOnFrom(MediaTime time) const {
    const StreamTicks target = std::clamp(streamTimeIn(stretchAt(time), time), m_firstFrameStart,
                                          std::max(m_firstFrameStart, ticksDifference(m_end, 1)));
    const std::optional<Decoded> covering = keptFrameCovering(target);
    if (!covering || !m_hasPosition || m_drained || covering->start > m_positionStart) {
        return false;
    }
    // Every frame from that one to the last one given, kept and each known to follow the one
    // before it.
    StreamTicks at = covering->start;
    while (at != m_positionStart) {
        const auto kept = m_kept.find(at);
        if (kept == m_kept.end() || !kept->second.nextStart ||
            *kept->second.nextStart == kNoNextFrame || *kept->second.nextStart <= at) {
            return false;
        }
        at = *kept->second.nextStart;
    }
    return m_kept.contains(at);
}

void MovieDecoder::forgetKeptFrames() {
    m_kept.clear();
    m_keptBytes = 0;
}

bool MovieDecoder::holdsPictureAt(MediaTime time) const {
    const StreamTicks target = std::clamp(streamTimeIn(stretchAt(time), time), m_firstFrameStart,
                                          std::max(m_firstFrameStart, ticksDifference(m_end, 1)));
    return keptFrameCovering(target).has_value();
}

StreamTicks MovieDecoder::streamTimeIn(size_t index, MediaTime time) const {
    // A time at or after the end of its stretch (in an empty edit after it, or past the movie's
    // end) is its last instant; one before its start (before the first picture), its start.
    if (!time.isValid() || time.isIndefinite()) {
        time = MediaTime::negativeInfinity();
    }
    const MovieTimeline::Segment& segment = m_segments[index];
    StreamTicks target = segment.mediaStart;
    if (MediaTime::compare(time, segment.itemEnd) >= 0) {
        const StreamTicks end = segment.mediaAt(segment.itemEnd, m_timeBaseNumerator,
                                                m_timeBaseDenominator, /*roundUp=*/true);
        target = ticksDifference(std::max(end, ticksSum(segment.mediaStart, 1)), 1);
    } else if (MediaTime::compare(time, segment.itemStart) > 0) {
        // The frame that covers a time starts at or before it: toward −∞ at the stream's
        // resolution.
        target = segment.mediaAt(time, m_timeBaseNumerator, m_timeBaseDenominator);
    }
    return target;
}

size_t MovieDecoder::stretchAt(MediaTime time) const {
    // The stretch presented at the time: the last one that starts at or before it (the first for
    // times before the first picture).
    if (!time.isValid() || time.isIndefinite()) {
        return 0;
    }
    const auto after = std::upper_bound(m_segments.begin() + 1, m_segments.end(), time,
                                        [](MediaTime t, const MovieTimeline::Segment& segment) {
                                            return MediaTime::compare(t, segment.itemStart) < 0;
                                        });
    return static_cast<size_t>(std::distance(m_segments.begin(), after)) - 1;
}

bool MovieDecoder::isFarToEnter(size_t index) const {
    if (index == 0 || index >= m_segments.size() || m_info.isIntraOnly) {
        return false;
    }
    const MovieTimeline::Segment& before = m_segments[index - 1];
    const StreamTicks start = std::max(m_segments[index].mediaStart, m_firstFrameStart);
    // Where the stretch before leaves the decoder: at the end of the media it presents.
    const StreamTicks left =
        before.mediaAt(before.itemEnd, m_timeBaseNumerator, m_timeBaseDenominator,
                       /*roundUp=*/true);
    const StreamTicks near = ticksProduct(m_nominalFrameDuration, kFramesNearToEnter);
    const StreamTicks key = keyframeToSeekFor(start);
    // Without a keyframe in between, the decoder goes on forward from there.
    if (start >= ticksDifference(left, m_nominalFrameDuration) && key <= left) {
        return ticksDifference(start, left) > near;
    }
    return ticksDifference(start, key) > near;
}

std::expected<MovieDecoder::Decoded, MovieDecoder::Failure>
MovieDecoder::frameAtStreamTime(StreamTicks target, const CancelCheck& cancelled) {
    target = std::clamp(target, m_firstFrameStart,
                        std::max(m_firstFrameStart, ticksDifference(m_end, 1)));
    m_lastAsked = target;

    if (std::optional<Decoded> kept = keptFrameCovering(target)) {
        ++m_counters.keptFrameHits;
        return *kept;
    }

    // The frame right after the position comes out of the decoder next, keyframe or not:
    // seeking to it would only flush the decoder's pipeline (on every frame of an intra-only
    // movie, at every keyframe of a long-GOP one). A keyframe further on is worth seeking to.
    // Asked for the frame given last, whose span is not known yet, the next frame tells it.
    const StreamTicks key = keyframeToSeekFor(target);
    const bool forwardIsCheaper = m_hasPosition && !m_drained && m_positionStart <= target &&
                                  key <= ticksSum(m_positionStart, m_positionDuration);
    if (forwardIsCheaper) {
        return decodeForwardTo(target, true, cancelled);
    }
    seekTo(key);
    return decodeForwardTo(target, true, cancelled);
}

StreamTicks MovieDecoder::keyframeToSeekFor(StreamTicks target) const {
    std::optional<StreamTicks> key = m_keyframes.keyframeAtOrBefore(target);
    while (key) {
        const auto landing = m_keyframeLandings.find(*key);
        if (landing == m_keyframeLandings.end() || landing->second <= target) {
            return *key;
        }
        key = m_keyframes.keyframeBefore(*key);
    }
    return m_firstFrameStart;
}

std::expected<MovieDecoder::Decoded, MovieDecoder::Failure>
MovieDecoder::decodeForwardTo(StreamTicks target, bool allowEarlierSeek,
                              const CancelCheck& cancelled) {
    // Frames that others refer to must be decoded on the way; those that none refers to (with
    // two B-frames between references, every third) can be left out, except near the target,
    // where stepping back is to find them kept. Intra-only movies never walk.
    if (!m_info.isIntraOnly) {
        m_skipUnreferencedBefore =
            ticksDifference(target, ticksProduct(m_nominalFrameDuration, kKeptBeforeTarget));
    }
    struct SkipEnds {
        std::optional<StreamTicks>& before;
        ~SkipEnds() { before.reset(); }
    } skipEnds{m_skipUnreferencedBefore};

    // The last frame decoded that starts at or before the target, beginning with the one the
    // decoder gave last: it is the answer once the frame after it is found to start after the
    // target (or, where the frames are evenly spaced, as soon as its span covers the target).
    bool startedFromPosition = m_hasPosition;
    std::optional<Decoded> previous;
    if (m_hasPosition) {
        previous = keptFrame(m_positionStart);
    }

    // Where the codec was told to leave out packets that may lie after that frame, the frame
    // that covers the target may be among them, however long ago it started (a still picture
    // of a screen recording): the walk starts again from the keyframe, this time decoding every
    // frame from that one on.
    const auto startAgainFromKeyframe = [&](std::optional<StreamTicks> decodeEveryFrameFrom) {
        if (m_skipUnreferencedBefore && decodeEveryFrameFrom) {
            m_skipUnreferencedBefore = std::min(*m_skipUnreferencedBefore, *decodeEveryFrameFrom);
        }
        startedFromPosition = false;
        previous.reset();
        seekTo(keyframeToSeekFor(target));
    };

    for (;;) {
        Decoded decoded;
        bool wasCancelled = false;
        const Step step = decodeNext(&decoded, cancelled, &wasCancelled);
        if (wasCancelled) {
            // Packets of frames the codec was told to leave out may lie between the last
            // frame given and what the codec holds: decoding on from there would skip them.
            // Where none was left out after it (a roll stopped while its next frame was being
            // decoded), the codec goes on from there as it would have.
            if (m_skipUnreferencedBefore && m_hasPosition && mayHaveLeftOutAfter(m_positionStart)) {
                m_hasPosition = false;
            }
            return std::unexpected(Failure::cancelled);
        }
        if (step == Step::frame) {
            keep(decoded);
            if (previous && decoded.previousStart == previous->start) {
                previous->nextStart = decoded.start;
            }
            if (decoded.start <= target) {
                if (answers(decoded.start, decoded.duration, std::nullopt, target)) {
                    return decoded;
                }
                previous = std::move(decoded);
                continue;
            }
            if (previous) {
                if (!previous->nextStart && mayHaveLeftOutAfter(previous->start)) {
                    startAgainFromKeyframe(previous->start);
                    continue;
                }
                return *previous;
            }
            if (startedFromPosition) {
                // The frame given last is no longer kept.
                startAgainFromKeyframe(std::nullopt);
                continue;
            }
            // The seek landed after the target: the keyframe is shown later than the index
            // says (its leading pictures, which refer to the group before, come after it in
            // the stream and cannot be decoded from it). Its landing is known now, so the
            // keyframe to seek to is an earlier one; as often as it takes, whatever the
            // groups look like, as long as there is an earlier one.
            if (const StreamTicks earlier = keyframeToSeekFor(target); earlier < m_soughtKeyframe) {
                seekTo(earlier);
                continue;
            }
            return decoded;
        }
        if (step == Step::endOfStream) {
            if (previous) {
                if (mayHaveLeftOutAfter(previous->start)) {
                    startAgainFromKeyframe(previous->start);
                    continue;
                }
                previous->nextStart = kNoNextFrame;
                return *previous;
            }
            if (allowEarlierSeek) {
                allowEarlierSeek = false;
                seekTo(keyframeToSeekFor(target));
                continue;
            }
            return std::unexpected(Failure::undecodable);
        }
        return std::unexpected(Failure::undecodable);
    }
}

QSize MovieDecoder::renderedSize(QSize bounds) const {
    const QSize fitted = fittedPictureSize(m_info.displayAspectRatio, bounds);
    return fitted.isEmpty() ? QSize(m_info.width, m_info.height) : fitted;
}

std::shared_ptr<VideoFrame> MovieDecoder::render(const Picture& picture, QSize bounds) {
    const AVFrame* source = picture.frame.get();
    if (source == nullptr || source->width <= 0 || source->height <= 0) {
        return nullptr;
    }
    // The size of the image before any quarter-turn: the movie's stored size without bounds,
    // else the fitted picture turned back.
    QSize size(source->width, source->height);
    if (const QSize fitted = fittedPictureSize(m_info.displayAspectRatio, bounds);
        !fitted.isEmpty()) {
        size = fitted;
        if (m_rotationDegrees == 90 || m_rotationDegrees == 270) {
            size.transpose();
        }
    }
    const int colorspace = swsColorspace(source);
    const int range = source->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
    const bool located = m_seekCodec != nullptr && m_codec == m_seekCodec;
    Scaler& scaler = located ? m_seekScaler : m_playScaler;
    if (scaler.context == nullptr || scaler.format != source->format ||
        scaler.colorspace != colorspace || scaler.range != range || scaler.size != size) {
        sws_freeContext(scaler.context);
        scaler.context = sws_alloc_context();
        SwsContext* const context = scaler.context;
        if (context == nullptr) {
            return nullptr;
        }
        av_opt_set_int(context, "srcw", source->width, 0);
        av_opt_set_int(context, "srch", source->height, 0);
        av_opt_set_int(context, "src_format", source->format, 0);
        av_opt_set_int(context, "dstw", size.width(), 0);
        av_opt_set_int(context, "dsth", size.height(), 0);
        av_opt_set_int(context, "dst_format", AV_PIX_FMT_BGRA, 0);
        // Scaling and colour conversion in one pass. Shrinking averages the source pixels each
        // image pixel covers: no aliasing, no ringing around burnt-in text, and the cheapest
        // filter that does not drop detail (a 1080p roll in an 1100-pixel picture costs a
        // tenth less than with bicubic). Enlarging is bicubic, sharper than the bilinear that
        // area averaging becomes there. At the movie's own size the scaler only converts.
        const bool shrinks = size.width() < source->width || size.height() < source->height;
        av_opt_set_int(context, "sws_flags", shrinks ? SWS_AREA : SWS_BICUBIC, 0);
        const int64_t pixels = std::max(static_cast<int64_t>(source->width) * source->height,
                                        static_cast<int64_t>(size.width()) * size.height());
        av_opt_set_int(context, "threads", located ? seekDecoderThreads() : scalerThreads(pixels),
                       0);
        if (sws_init_context(context, nullptr, nullptr) < 0) {
            sws_freeContext(context);
            scaler.context = nullptr;
            return nullptr;
        }
        sws_setColorspaceDetails(context, sws_getCoefficients(colorspace), range,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
        scaler.format = source->format;
        scaler.colorspace = colorspace;
        scaler.range = range;
        scaler.size = size;
    }

    // Into an image of the pool: rendering every frame into fresh memory would fault in
    // several megabytes each time.
    const qsizetype bytesPerLine = (static_cast<qsizetype>(size.width()) * 4 + 63) / 64 * 64;
    const size_t imageBytes =
        static_cast<size_t>(bytesPerLine) * static_cast<size_t>(size.height());
    if (!m_imagePool || m_imagePool->blockBytes() != imageBytes) {
        m_imagePool = PictureMemoryPool::make(imageBytes, m_renderedFrameCount);
    }
    QImage image = m_imagePool ? m_imagePool->lendImage(size.width(), size.height(), bytesPerLine,
                                                        QImage::Format_RGB32)
                               : QImage();
    if (image.isNull()) {
        image = QImage(size, QImage::Format_RGB32);
    }
    if (image.isNull()) {
        return nullptr;
    }
    // The scaler writes straight into the image; the buffer reference only lends it.
    AVFrame* target = av_frame_alloc();
    target->format = AV_PIX_FMT_BGRA;
    target->width = size.width();
    target->height = size.height();
    target->data[0] = image.bits();
    target->linesize[0] = static_cast<int>(image.bytesPerLine());
    target->buf[0] = av_buffer_create(
        image.bits(), static_cast<size_t>(image.sizeInBytes()), [](void*, uint8_t*) {}, nullptr, 0);
    const int scaled = sws_scale_frame(scaler.context, target, source);
    av_frame_free(&target);
    if (scaled < 0) {
        return nullptr;
    }
    if (m_rotationDegrees != 0) {
        image = image.transformed(QTransform().rotate(m_rotationDegrees));
    }
    auto frame = std::make_shared<VideoFrame>();
    frame->image = std::move(image);
    frame->time = picture.time;
    frame->duration = picture.duration;
    frame->displayAspectRatio = m_info.displayAspectRatio;
    return frame;
}
