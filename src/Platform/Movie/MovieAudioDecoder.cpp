/*
 * Decodes one audio track into interleaved PCM, placed on a timeline counted in output samples.
 * Opening sets up demuxer, codec, resampler and the track's segments; seek() then picks a segment,
 * and enterSegment() positions the demuxer for it. Each decodeNext() call gives one block, silence
 * or sound, and moves m_nextSample on by that block's length, so blocks join without gap or
 * overlap. Frames are placed by their own timestamps and trimmed against m_nextSample and the
 * segment's end.
 */
#include "Platform/Movie/MovieAudioDecoder.h"

#include "Platform/Movie/FFmpegError.h"

#include <algorithm>
#include <cerrno>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace {

MovieAudioDecoder::Failure failure(const char* step, const QString& error) {
    return MovieAudioDecoder::Failure{QString::fromLatin1(step), error};
}

MovieAudioDecoder::Failure failure(const char* step, int code) {
    return failure(step, FFmpegError::text(code));
}

} // namespace

QString MovieAudioDecoder::Failure::logLine() const {
    // Both values go in with one arg call, so text such as "%2" inside a value is not taken for a
    // placeholder.
    return QStringLiteral("movie audio failed step=%1 error=%2").arg(step, error);
}

std::expected<std::unique_ptr<MovieAudioDecoder>, MovieAudioDecoder::Failure>
MovieAudioDecoder::open(const QString& path, int32_t trackID, const QAudioFormat& format) {
    // The constructor is private, out of reach of std::make_unique. When openFile fails halfway,
    // this pointer's destructor releases whatever it had already set up.
    std::unique_ptr<MovieAudioDecoder> decoder(new MovieAudioDecoder());
    if (auto opened = decoder->openFile(path, trackID, format); !opened) {
        return std::unexpected(opened.error());
    }
    return decoder;
}

// Each of these calls accepts a pointer that is still null, so a half-opened decoder can be
// destroyed too. m_stream is not freed here: it belongs to m_input, which goes after this body has
// run.
MovieAudioDecoder::~MovieAudioDecoder() {
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    swr_free(&m_resampler);
    avcodec_free_context(&m_codec);
}

std::expected<void, MovieAudioDecoder::Failure>
MovieAudioDecoder::openFile(const QString& path, int32_t trackID, const QAudioFormat& format) {
    auto opened = MovieFileOpener::openWithEditLists(path);
    if (!opened) {
        const MovieFileOpener::Error& error = opened.error();
        const char* step = "open-input";
        switch (error.kind) {
        case MovieFileOpener::Error::Kind::notAbsolutePath:
        case MovieFileOpener::Error::Kind::notRegularFile:
            step = "check-file";
            break;
        case MovieFileOpener::Error::Kind::cannotOpen:
            step = "open-input";
            break;
        case MovieFileOpener::Error::Kind::cannotReadStreams:
            step = "read-streams";
            break;
        }
        return std::unexpected(failure(step, error.logText()));
    }
    m_input = std::move(opened->input);
    // The track ID is the stream's index in the file, so it is checked before it indexes
    // `streams`.
    if (trackID < 0 || trackID >= static_cast<int32_t>(m_input->nb_streams)) {
        return std::unexpected(failure("find-track", QStringLiteral("no-such-track")));
    }
    m_trackID = trackID;
    m_stream = m_input->streams[trackID];
    if (m_stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
        return std::unexpected(failure("find-track", QStringLiteral("not-audio")));
    }
    const AVCodec* codec = avcodec_find_decoder(m_stream->codecpar->codec_id);
    if (codec == nullptr) {
        return std::unexpected(failure("find-decoder", QStringLiteral("no-decoder")));
    }
    m_codec = avcodec_alloc_context3(codec);
    m_packet = av_packet_alloc();
    m_frame = av_frame_alloc();
    // Checked together, since the destructor frees whichever of the three was allocated.
    if (m_codec == nullptr || m_packet == nullptr || m_frame == nullptr) {
        return std::unexpected(failure("open-decoder", AVERROR(ENOMEM)));
    }
    if (const int copied = avcodec_parameters_to_context(m_codec, m_stream->codecpar); copied < 0) {
        return std::unexpected(failure("open-decoder", copied));
    }
    // Tells the codec the unit of the packets' timestamps. It needs this to move a frame's time
    // when it trims samples from its start.
    m_codec->pkt_timebase = m_stream->time_base;
    if (const int result = avcodec_open2(m_codec, codec, nullptr); result < 0) {
        return std::unexpected(failure("open-decoder", result));
    }
    // Lets the demuxer skip the packets of the other streams rather than hand them over.
    for (unsigned i = 0; i < m_input->nb_streams; ++i) {
        m_input->streams[i]->discard =
            static_cast<int>(i) == trackID ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }

    // Set before the segments are worked out below, as outputSampleAt counts in this rate.
    m_outputRate = format.sampleRate();
    const int outputChannels = format.channelCount();
    const bool outputFloat = format.sampleFormat() == QAudioFormat::Float;
    AVChannelLayout outputLayout;
    av_channel_layout_default(&outputLayout, outputChannels);
    AVChannelLayout inputLayout = m_codec->ch_layout;
    // Some streams state only how many channels they have. The usual layout for that number stands
    // in, so that the resampler knows which channel is which.
    if (inputLayout.order == AV_CHANNEL_ORDER_UNSPEC) {
        av_channel_layout_default(&inputLayout, m_codec->ch_layout.nb_channels);
    }
    // Both output formats are interleaved, which is why decodeNext passes a single output pointer.
    // Stereo float makes 2 * 4 = 8 bytes per frame, stereo 16-bit 2 * 2 = 4.
    int result = swr_alloc_set_opts2(
        &m_resampler, &outputLayout, outputFloat ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_S16,
        m_outputRate, &inputLayout, m_codec->sample_fmt, m_codec->sample_rate, 0, nullptr);
    if (result >= 0) {
        result = swr_init(m_resampler);
    }
    if (result < 0) {
        return std::unexpected(failure("set-up-resampler", result));
    }
    m_bytesPerFrame = outputChannels * (outputFloat ? 4 : 2);

    // The same timeline as the picture's, from the same file.
    m_segments = MovieTimeline::of(m_input.get(), opened->editLists).segments(trackID);
    m_segment = 0;
    if (!m_segments.empty()) {
        // For decoding that begins without a seek: a track that starts at 0.5 s owes 24000 samples
        // of silence at 48000 Hz. One that starts before item time 0 owes none, and decodeNext
        // drops what lies before sample 0.
        m_silence = std::max<int64_t>(0, outputSampleAt(m_segments.front().itemStart));
    }
    return {};
}

int64_t MovieAudioDecoder::outputSampleAt(MediaTime itemTime) const {
    return MovieTimeline::ticksIn(itemTime, 1, m_outputRate);
}

// Needs a current segment, so m_segment must be below m_segments.size(). The frame's distance from
// the segment's media start is added to the segment's item start. With itemStart 1 s, mediaStart
// 1024, frameStart 2048, a time base of 1/44100 and 48000 Hz output, that is 48000 + 1114.56; half
// a sample more, rounded down, gives 49115.
int64_t MovieAudioDecoder::outputSampleOfFrame(int64_t frameStart) const {
    const MovieTimeline::Segment& segment = m_segments[m_segment];
    const MediaTime itemTime = MediaTime::add(
        segment.itemStart,
        MovieTimeline::timeOfTicks(ticksDifference(frameStart, segment.mediaStart),
                                   m_stream->time_base.num, m_stream->time_base.den));
    // To the nearest output sample.
    return outputSampleAt(MediaTime::add(itemTime, MediaTime(1, 2 * m_outputRate)));
}

// Reads m_nextSample, which the caller must have set. The segment and the decoding state change
// before the demuxer seeks, so they hold for the new segment even when the seek fails.
std::expected<void, MovieAudioDecoder::Failure> MovieAudioDecoder::enterSegment(size_t index) {
    m_segment = index;
    // The flush below makes the codec take packets again. Left true, this flag would make
    // decodeNext take the codec's first request for input as the end of the media.
    m_flushing = false;
    m_nextFrameSample.reset();
    // Silence owed to the place left is not owed here: a seek past the sound's end gives none.
    m_silence = 0;
    avcodec_flush_buffers(m_codec);
    // Samples of the place left stay behind in the resampler otherwise.
    swr_init(m_resampler);
    if (index >= m_segments.size()) {
        return {};
    }
    const MovieTimeline::Segment& segment = m_segments[index];
    const int64_t segmentStart = outputSampleAt(segment.itemStart);
    // Samples between the next one to give and the segment's start: 96000 - 72000 leaves 24000.
    // Zero when the place wanted is already inside the segment.
    m_silence = std::max<int64_t>(0, ticksDifference(segmentStart, m_nextSample));
    // The media at the first sample wanted, less a tenth of a second: a codec whose frames
    // overlap (AAC, Opus, MP3) needs the frame before to give the first one whole.
    const MediaTime from = MediaTime::subtract(
        MediaTime(std::max(m_nextSample, segmentStart), m_outputRate), segment.itemStart);
    // With the segment at item time 2 s, mediaStart 0, a time base of 1/44100 and sound wanted
    // from 5 s, the media wanted is 3 s in; less the tenth, 2.9 s or tick 127890.
    const StreamTicks media =
        ticksSum(segment.mediaStart,
                 MovieTimeline::ticksIn(MediaTime::subtract(from, MediaTime(1, 10)),
                                        m_stream->time_base.num, m_stream->time_base.den));
    // `media` is also the upper limit, so the demuxer may land earlier but not later. decodeNext
    // drops the surplus.
    const int sought = avformat_seek_file(m_input.get(), m_trackID, INT64_MIN, media, media, 0);
    if (sought < 0) {
        return std::unexpected(failure("seek", sought));
    }
    return {};
}

std::expected<void, MovieAudioDecoder::Failure> MovieAudioDecoder::seek(MediaTime itemTime) {
    // A time that is not numeric counts as item time 0. m_nextSample is set first because both the
    // search below and enterSegment work from it.
    m_nextSample = itemTime.isNumeric() ? outputSampleAt(itemTime) : 0;
    size_t index = 0;
    // Passes the segments that end at or before the sample wanted; one without a numeric end stops
    // the search. With segments 0 to 2 s and 3 to 5 s at 48000 Hz, seeking to 2.5 s gives sample
    // 120000: the first ends at 96000 and is passed, and the second starts with 144000 - 120000 =
    // 24000 samples of silence.
    while (index < m_segments.size() && m_segments[index].itemEnd.isNumeric() &&
           outputSampleAt(m_segments[index].itemEnd) <= m_nextSample) {
        ++index;
    }
    return enterSegment(index);
}

void MovieAudioDecoder::reportOnce(const Report& report, const QString& step, int code) {
    // The set is not cleared by a seek, so a step is told once in the decoder's lifetime. It is
    // marked even when `report` is empty, as the insertion runs first.
    if (m_reportedSteps.insert(step).second && report) {
        report(Failure{step, FFmpegError::text(code)});
    }
}

// Each turn of the loop either gives a block, feeds the codec, drops a frame or moves to another
// segment. `pcm` is overwritten, not appended to.
bool MovieAudioDecoder::decodeNext(std::vector<char>& pcm, const Report& report) {
    for (;;) {
        // Owed silence lies before the segment's media, so it goes out before the codec is asked.
        // At 48000 Hz, 24000 samples take five calls of 4800. The lower limit of 1 keeps the count
        // falling where a tenth of the rate rounds to 0.
        if (m_silence > 0) {
            // A tenth of a second at a time: an empty edit may last hours.
            const int64_t samples = std::min<int64_t>(m_silence, std::max(1, m_outputRate / 10));
            pcm.assign(static_cast<size_t>(samples * m_bytesPerFrame), char{0});
            m_silence -= samples;
            m_nextSample += samples;
            return true;
        }
        if (m_segment >= m_segments.size()) {
            return false;
        }
        const int received = avcodec_receive_frame(m_codec, m_frame);
        // Once flushing, no more packets are sent, so a codec asking for input has nothing left to
        // give. Treating that as the end keeps the loop from reading past it.
        if (received == AVERROR_EOF || (received == AVERROR(EAGAIN) && m_flushing)) {
            // The media ran out: on with the next segment, if there is one.
            if (m_segment + 1 >= m_segments.size()) {
                // Marks the end, so that further calls return false at once until a seek picks a
                // segment again.
                m_segment = m_segments.size();
                return false;
            }
            if (auto entered = enterSegment(m_segment + 1); !entered && report) {
                report(entered.error());
            }
            continue;
        }
        // The codec has no frame ready and wants input. Packets are sent only in this state, so
        // the codec does not refuse one for having frames waiting.
        if (received == AVERROR(EAGAIN)) {
            const int read = av_read_frame(m_input.get(), m_packet);
            if (read < 0) {
                // The end of the file is expected and not reported; any other read error is, and
                // both then drain the codec.
                if (read != AVERROR_EOF) {
                    reportOnce(report, QStringLiteral("read-packet"), read);
                }
                // What the decoder still holds comes out before the end.
                avcodec_send_packet(m_codec, nullptr);
                m_flushing = true;
            } else {
                if (m_packet->stream_index == m_trackID) {
                    // A damaged packet is skipped; the decoder conceals what it can.
                    if (const int sent = avcodec_send_packet(m_codec, m_packet); sent < 0) {
                        reportOnce(report, QStringLiteral("decode-packet"), sent);
                    }
                }
                // Done whether or not the packet was ours or was accepted: the codec keeps its own
                // reference to what it took.
                av_packet_unref(m_packet);
            }
            continue;
        }
        if (received < 0) {
            if (report) {
                report(failure("decode", received));
            }
            return false;
        }
        const int64_t frameStart = m_frame->best_effort_timestamp;
        // A frame without a time follows on from the one before it. The first after entering a
        // segment has none before it, so it is placed at the next sample to give.
        const int64_t frameSample = frameStart != AV_NOPTS_VALUE
                                        ? outputSampleOfFrame(frameStart)
                                        : m_nextFrameSample.value_or(m_nextSample);
        // An upper limit that also counts samples the resampler still holds. `pcm` gets that size
        // first and is cut to what is kept further down.
        const int capacity = swr_get_out_samples(m_resampler, m_frame->nb_samples);
        if (capacity < 0) {
            reportOnce(report, QStringLiteral("resample"), capacity);
        }
        pcm.resize(static_cast<size_t>(std::max(capacity, 0) * m_bytesPerFrame));
        uint8_t* out = reinterpret_cast<uint8_t*>(pcm.data());
        const int produced =
            swr_convert(m_resampler, &out, capacity,
                        const_cast<const uint8_t**>(m_frame->extended_data), m_frame->nb_samples);
        // The samples are in `pcm` by now, so the frame is released before any of the `continue`
        // paths below.
        av_frame_unref(m_frame);
        if (produced < 0) {
            reportOnce(report, QStringLiteral("resample"), produced);
            continue;
        }
        m_nextFrameSample = frameSample + produced;
        // A segment without a numeric end takes all the media that follow.
        const int64_t segmentEnd = m_segments[m_segment].itemEnd.isNumeric()
                                       ? outputSampleAt(m_segments[m_segment].itemEnd)
                                       : INT64_MAX;
        // After the last segment, enterSegment sets m_segment to the segment count, and the check
        // near the top of the loop then returns false.
        if (frameSample >= segmentEnd) {
            // The segment's media are done: on with the next one.
            if (auto entered = enterSegment(m_segment + 1); !entered && report) {
                report(entered.error());
            }
            continue;
        }
        // Samples before the next one to give are dropped, so that the first one heard is exact
        // to the output rate; those after the segment's end are not its own. Where the media
        // leave a hole, it is heard as silence.
        const int64_t skip = std::clamp<int64_t>(m_nextSample - frameSample, 0, produced);
        // With m_nextSample 48000, a frame at 47500 giving 1115 samples, and the segment ending at
        // 48400, skip is 500 and 615 are left, of which 48400 - 48000 = 400 are kept.
        const int64_t kept = std::min<int64_t>(
            produced - skip, std::max<int64_t>(0, ticksDifference(segmentEnd, frameSample + skip)));
        // Usual just after a seek, for frames that lie wholly before the sample wanted.
        // m_nextSample stays as it is and the next frame is tried.
        if (kept <= 0) {
            continue;
        }
        // Samples missing between the last block and this frame: with m_nextSample 48000 and a
        // frame at 48200, 200 samples of silence go in front.
        const int64_t hole = frameSample + skip - m_nextSample;
        const size_t holeBytes = static_cast<size_t>(std::max<int64_t>(hole, 0) * m_bytesPerFrame);
        pcm.erase(pcm.begin(), pcm.begin() + skip * m_bytesPerFrame);
        // The tail is cut before the silence is inserted, because resize counts from the front and
        // would otherwise cut sound in place of silence.
        pcm.resize(static_cast<size_t>(kept * m_bytesPerFrame));
        pcm.insert(pcm.begin(), holeBytes, char{0});
        // Advances by exactly the frames now in `pcm`, which is what makes the next block join on.
        m_nextSample += std::max<int64_t>(hole, 0) + kept;
        return true;
    }
}
