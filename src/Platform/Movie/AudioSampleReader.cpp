/*
 * Decodes one audio track of a movie into buffers of interleaved float, each with its time on the
 * movie's timeline. startReading must succeed first: it opens the file, the decoder and, where
 * needed, a sample converter, and gets the track's timeline segments. nextBuffer then feeds
 * packets to the decoder and passes each frame to convertFrame, which cuts it to the current
 * segment; a track that follows an edit list seeks anew for each segment. Reading goes on only
 * while m_status is reading, and stop() ends it. Cancelling sets an atomic flag that both FFmpeg's
 * interrupt callback and the loop look at.
 */
#include "Platform/Movie/AudioSampleReader.h"

#include "Platform/Movie/FFmpegError.h"

#include <algorithm>
#include <cerrno>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

AudioSampleReader::AudioSampleReader(QString path, int32_t trackID)
    : m_path(std::move(path))
    , m_trackID(trackID) {}

// These functions accept null pointers, so a reader that never started, or failed halfway through
// starting, is released the same way.
AudioSampleReader::~AudioSampleReader() {
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    swr_free(&m_converter);
    avcodec_free_context(&m_codec);
}

// FFmpeg polls this during input operations, and a nonzero answer makes it give them up. Relaxed
// order is enough, as the flag announces no other data.
int AudioSampleReader::interrupted(void* reader) {
    return static_cast<AudioSampleReader*>(reader)->m_cancelled.load(std::memory_order_relaxed) ? 1
                                                                                                : 0;
}

void AudioSampleReader::cancelReading() {
    m_cancelled.store(true, std::memory_order_relaxed);
}

AudioSampleReader::Status AudioSampleReader::status() const {
    // A cancellation shows here at once, before nextBuffer has noticed it. A reader that has
    // already completed or failed keeps that status.
    if (m_status == Status::reading && m_cancelled.load(std::memory_order_relaxed)) {
        return Status::cancelled;
    }
    return m_status;
}

void AudioSampleReader::stop(Status status, const QString& errorText) {
    // A read that failed because it was told to stop is a cancellation, not a failure.
    m_status = m_cancelled.load(std::memory_order_relaxed) ? Status::cancelled : status;
    m_errorText = m_status == Status::failed ? errorText : QString();
}

// Works once per reader. A refused start goes through stop(), so it also changes the status: to
// cancelled if the flag is set, otherwise to failed.
std::expected<void, AudioSampleReader::StartError> AudioSampleReader::startReading() {
    const auto cannotStart = [this](const QString& text) {
        stop(Status::failed, text);
        return std::unexpected(StartError{StartError::Kind::cannotStart, text});
    };
    if (m_status != Status::notStarted) {
        return cannotStart(QStringLiteral("reading has already started"));
    }
    if (m_cancelled.load(std::memory_order_relaxed)) {
        return cannotStart(FFmpegError::text(AVERROR_EXIT));
    }
    // The callback gets this reader's address, so the reader must stay in place while the input is
    // open.
    const AVIOInterruptCB interrupt{&AudioSampleReader::interrupted, this};
    auto opened = MovieFileOpener::openWithEditLists(m_path, &interrupt);
    if (!opened) {
        return cannotStart(opened.error().reason());
    }
    m_input = std::move(opened->input);
    // The track ID is used as an index into the file's streams, so its range is checked before the
    // stream's type is read.
    if (m_trackID < 0 || m_trackID >= static_cast<int32_t>(m_input->nb_streams) ||
        m_input->streams[m_trackID]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
        return cannotStart(QStringLiteral("no audio track %1").arg(m_trackID));
    }
    m_stream = m_input->streams[m_trackID];
    const AVCodec* codec = avcodec_find_decoder(m_stream->codecpar->codec_id);
    if (codec == nullptr) {
        return cannotStart(FFmpegError::text(AVERROR_DECODER_NOT_FOUND));
    }
    m_codec = avcodec_alloc_context3(codec);
    m_packet = av_packet_alloc();
    m_frame = av_frame_alloc();
    if (m_codec == nullptr || m_packet == nullptr || m_frame == nullptr) {
        return cannotStart(FFmpegError::text(AVERROR(ENOMEM)));
    }
    if (const int copied = avcodec_parameters_to_context(m_codec, m_stream->codecpar); copied < 0) {
        return cannotStart(FFmpegError::text(copied));
    }
    // Gives the decoder the unit of the packet times, which it needs to correct a frame's time
    // when it skips samples at the start. It has to be set before the decoder is opened.
    m_codec->pkt_timebase = m_stream->time_base;
    if (const int result = avcodec_open2(m_codec, codec, nullptr); result < 0) {
        return cannotStart(FFmpegError::text(result));
    }
    // Fixed for the whole reading: convertFrame fails on a frame with another rate or channel
    // count.
    m_sampleRate = m_codec->sample_rate;
    m_channelCount = m_codec->ch_layout.nb_channels;
    if (m_sampleRate <= 0 || m_channelCount <= 0) {
        return cannotStart(FFmpegError::text(AVERROR_INVALIDDATA));
    }
    // Lets the demuxer drop the packets of other streams instead of handing them out.
    for (unsigned i = 0; i < m_input->nb_streams; ++i) {
        m_input->streams[i]->discard =
            static_cast<int>(i) == m_trackID ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    // Interleaved float is handed out as the decoder made it; every other sample format goes
    // through a converter at the same rate and channels.
    if (m_codec->sample_fmt != AV_SAMPLE_FMT_FLT) {
        AVChannelLayout layout{};
        // Such a layout knows only its number of channels, so the default layout for that number
        // takes its place. Input and output share one layout, so no channels are mixed.
        if (m_codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
            av_channel_layout_default(&layout, m_channelCount);
        } else {
            av_channel_layout_copy(&layout, &m_codec->ch_layout);
        }
        int result = swr_alloc_set_opts2(&m_converter, &layout, AV_SAMPLE_FMT_FLT, m_sampleRate,
                                         &layout, m_codec->sample_fmt, m_sampleRate, 0, nullptr);
        av_channel_layout_uninit(&layout);
        if (result >= 0) {
            result = swr_init(m_converter);
        }
        if (result < 0) {
            const QString text = FFmpegError::text(result);
            // Does not use cannotStart, so that the caller can tell a missing conversion from a
            // file that would not open.
            stop(Status::failed, text);
            return std::unexpected(StartError{StartError::Kind::cannotConvert, text});
        }
    }
    const MovieTimeline timeline = MovieTimeline::of(m_input.get(), opened->editLists);
    m_segments = timeline.segments(m_trackID);
    m_followsEditList = timeline.followsEditList(m_trackID);
    // Set before the branches below, since both can replace it. With no segments the start
    // succeeds and the reader is already completed; if the first seek fails, the start still
    // returns success and status() tells of the failure.
    m_status = Status::reading;
    if (m_segments.empty()) {
        stop(Status::completed);
    } else if (m_followsEditList) {
        enterSegment(0);
    }
    return {};
}

// Moves to the segment at `index` and seeks to its media. False means that stop() has been called,
// either because no segment is left or because the seek failed.
bool AudioSampleReader::enterSegment(size_t index) {
    m_segment = index;
    m_flushing = false;
    // Forgotten at each segment, because the next one may present media that were already handed
    // out.
    m_handedOutUntil.reset();
    // Drops frames from the old position, and lets a decoder that was drained to its end take
    // packets again.
    avcodec_flush_buffers(m_codec);
    if (index >= m_segments.size()) {
        stop(Status::completed);
        return false;
    }
    // A tenth of a second before: a codec whose frames overlap (AAC, Opus, MP3) needs the frame
    // before to give the first one whole.
    const MovieTimeline::Segment& segment = m_segments[index];
    // In a time base of 1/48000 the tenth is 4800 ticks, so a segment starting at tick 48000 is
    // sought at 43200. That tick is also the upper limit of the seek, so reading does not begin
    // after it; convertFrame cuts off the surplus.
    const AVRational base = m_stream->time_base;
    const StreamTicks from = ticksDifference(
        segment.mediaStart, MovieTimeline::ticksIn(MediaTime(1, 10), base.num, base.den, true));
    if (const int sought = avformat_seek_file(m_input.get(), m_trackID, INT64_MIN, from, from, 0);
        sought < 0) {
        stop(Status::failed, FFmpegError::text(sought));
        return false;
    }
    return true;
}

// Asks the decoder for a frame first and reads a packet only when it wants more input. The
// buffer's samples belong to the reader and hold only until the next call, which reuses their
// storage. None means the reading has ended; status() says how.
std::optional<AudioSampleReader::Buffer> AudioSampleReader::nextBuffer() {
    while (m_status == Status::reading) {
        if (m_cancelled.load(std::memory_order_relaxed)) {
            stop(Status::cancelled);
            break;
        }
        // convertFrame moves m_segment on when a frame lies past the segment's end. Comparing with
        // this copy tells that case, which needs a seek, from a frame that was merely dropped.
        const size_t segment = m_segment;
        const int received = avcodec_receive_frame(m_codec, m_frame);
        if (received == 0) {
            if (auto buffer = convertFrame()) {
                return buffer;
            }
            if (m_segment != segment) {
                enterSegment(m_segment);
            }
            continue;
        }
        // Once the decoder has been told that no packets follow, a request for more input can only
        // mean that it is empty.
        if (received == AVERROR_EOF || (received == AVERROR(EAGAIN) && m_flushing)) {
            // The media ran out: on with the next segment, if there is one.
            if (m_followsEditList) {
                enterSegment(m_segment + 1);
            } else {
                stop(Status::completed);
            }
            continue;
        }
        if (received != AVERROR(EAGAIN)) {
            stop(Status::failed, FFmpegError::text(received));
            break;
        }
        const int read = av_read_frame(m_input.get(), m_packet);
        if (read == AVERROR_EOF) {
            // What the decoder still holds comes out before the end.
            avcodec_send_packet(m_codec, nullptr);
            m_flushing = true;
            continue;
        }
        if (read < 0) {
            stop(Status::failed, FFmpegError::text(read));
            break;
        }
        int sent = 0;
        // The decoder has just asked for input, so it has room for this packet. An error from it
        // ends the reading; the packet is not passed over.
        if (m_packet->stream_index == m_trackID) {
            sent = avcodec_send_packet(m_codec, m_packet);
        }
        av_packet_unref(m_packet);
        if (sent < 0) {
            stop(Status::failed, FFmpegError::text(sent));
            break;
        }
    }
    return std::nullopt;
}

// Turns the decoded frame into a buffer cut to the current segment. None has three causes, which
// nextBuffer tells apart by m_segment and m_status: nothing of the frame is wanted, the segment is
// over, or reading has failed.
std::optional<AudioSampleReader::Buffer> AudioSampleReader::convertFrame() {
    const int count = m_frame->nb_samples;
    if (count <= 0) {
        av_frame_unref(m_frame);
        return std::nullopt;
    }
    if (m_frame->sample_rate != m_sampleRate || m_frame->ch_layout.nb_channels != m_channelCount ||
        m_frame->format != m_codec->sample_fmt) {
        av_frame_unref(m_frame);
        stop(Status::failed, QStringLiteral("the audio format changed while reading"));
        return std::nullopt;
    }
    Buffer buffer;
    buffer.frameCount = count;
    buffer.channelCount = m_channelCount;
    // The samples of the frame the segment presents: those from `skip` on, `kept` of them.
    int64_t skip = 0;
    int64_t kept = count;
    // A frame without a time cannot be placed in a segment. It is handed out whole, timed by the
    // count of samples delivered so far.
    if (m_frame->pts != AV_NOPTS_VALUE && m_segment < m_segments.size()) {
        const MovieTimeline::Segment& segment = m_segments[m_segment];
        const AVRational base = m_stream->time_base;
        // Maps the frame from media time to the movie's: with mediaStart 1024, itemStart 0 and a
        // time base of 1/48000, a frame at tick 0 starts at -1024/48000.
        const MediaTime start = MediaTime::add(
            segment.itemStart,
            MovieTimeline::timeOfTicks(m_frame->pts - segment.mediaStart, base.num, base.den));
        if (segment.itemEnd.isNumeric() && MediaTime::compare(start, segment.itemEnd) >= 0) {
            // The segment's media are read; this frame belongs to no more of it.
            av_frame_unref(m_frame);
            ++m_segment;
            return std::nullopt;
        }
        // Whole samples on either side of the segment's ends are left out, and those a frame
        // timed a little early shares with the one before (a remux that rounded each frame's time
        // to the millisecond): each instant is handed out once.
        const MediaTime from =
            m_handedOutUntil && MediaTime::compare(*m_handedOutUntil, segment.itemStart) > 0
                ? *m_handedOutUntil
                : segment.itemStart;
        // Rounded up, so a sample only partly inside is left out: a gap of 10.4 samples skips 11.
        // A frame that starts after `from` gives a negative number, which the clamp turns into 0.
        skip = std::clamp<int64_t>(MovieTimeline::ticksIn(MediaTime::subtract(from, start), 1,
                                                          m_sampleRate, /*roundUp=*/true),
                                   0, count);
        if (segment.itemEnd.isNumeric()) {
            // Both counts start at the frame's first sample: in a frame of 1024 with 300 samples
            // before the segment's end and 100 to skip, 200 are kept. Zero or less means that the
            // frame lies wholly outside.
            kept = std::min<int64_t>(
                       count, MovieTimeline::ticksIn(MediaTime::subtract(segment.itemEnd, start), 1,
                                                     m_sampleRate)) -
                   skip;
        } else {
            kept = count - skip;
        }
        if (kept <= 0) {
            av_frame_unref(m_frame);
            return std::nullopt;
        }
        buffer.presentationTime = MediaTime::add(start, MediaTime(skip, m_sampleRate));
    } else {
        buffer.presentationTime = MediaTime(m_samplesDelivered, m_sampleRate);
    }
    if (m_converter == nullptr) {
        // The decoder's own interleaved floats, without a copy: the frame keeps them until the
        // next receive replaces it.
        buffer.samples = reinterpret_cast<const float*>(m_frame->data[0]) + skip * m_channelCount;
        buffer.frameCount = kept;
    } else {
        // The whole frame is converted and the cut is made afterwards, in the output. The rate
        // does not change, so room for `count` samples per channel is enough.
        m_converted.resize(static_cast<size_t>(count) * m_channelCount);
        auto* out = reinterpret_cast<uint8_t*>(m_converted.data());
        const int produced = swr_convert(
            m_converter, &out, count, const_cast<const uint8_t**>(m_frame->extended_data), count);
        av_frame_unref(m_frame);
        if (produced < 0) {
            stop(Status::failed, FFmpegError::text(produced));
            return std::nullopt;
        }
        buffer.frameCount = std::min<int64_t>(produced - skip, kept);
        buffer.samples = m_converted.data() + skip * m_channelCount;
    }
    // The difference above can be negative when the converter gives fewer samples than are
    // skipped; the count must not run backwards.
    m_samplesDelivered += std::max<int64_t>(buffer.frameCount, 0);
    if (buffer.frameCount <= 0) {
        return std::nullopt;
    }
    // The end of this buffer is where the next frame of the segment may begin, so convertFrame
    // trims an overlap against it.
    m_handedOutUntil =
        MediaTime::add(buffer.presentationTime, MediaTime(buffer.frameCount, m_sampleRate));
    return buffer;
}
