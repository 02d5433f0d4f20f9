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
    return QStringLiteral("movie audio failed step=%1 error=%2").arg(step, error);
}

std::expected<std::unique_ptr<MovieAudioDecoder>, MovieAudioDecoder::Failure>
MovieAudioDecoder::open(const QString& path, int32_t trackID, const QAudioFormat& format) {
    std::unique_ptr<MovieAudioDecoder> decoder(new MovieAudioDecoder());
    if (auto opened = decoder->openFile(path, trackID, format); !opened) {
        return std::unexpected(opened.error());
    }
    return decoder;
}

MovieAudioDecoder::~MovieAudioDecoder() {
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    swr_free(&m_resampler);
    avcodec_free_context(&m_codec);
}

std::expected<void, MovieAudioDecoder::Failure>
MovieAudioDecoder::openFile(const QString& path, int32_t trackID, const QAudioFormat& format) {
    auto opened = MovieFileOpener::open(path);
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
    m_input = std::move(*opened);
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
    if (m_codec == nullptr || m_packet == nullptr || m_frame == nullptr) {
        return std::unexpected(failure("open-decoder", AVERROR(ENOMEM)));
    }
    if (const int copied = avcodec_parameters_to_context(m_codec, m_stream->codecpar); copied < 0) {
        return std::unexpected(failure("open-decoder", copied));
    }
    m_codec->pkt_timebase = m_stream->time_base;
    if (const int result = avcodec_open2(m_codec, codec, nullptr); result < 0) {
        return std::unexpected(failure("open-decoder", result));
    }
    for (unsigned i = 0; i < m_input->nb_streams; ++i) {
        m_input->streams[i]->discard =
            static_cast<int>(i) == trackID ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }

    m_outputRate = format.sampleRate();
    const int outputChannels = format.channelCount();
    const bool outputFloat = format.sampleFormat() == QAudioFormat::Float;
    AVChannelLayout outputLayout;
    av_channel_layout_default(&outputLayout, outputChannels);
    AVChannelLayout inputLayout = m_codec->ch_layout;
    if (inputLayout.order == AV_CHANNEL_ORDER_UNSPEC) {
        av_channel_layout_default(&inputLayout, m_codec->ch_layout.nb_channels);
    }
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

    // Item time 0 is the first video frame; the audio's own start time is measured
    // against the same origin as the container's start.
    m_origin = m_input->start_time != AV_NOPTS_VALUE ? m_input->start_time : 0;
    return {};
}

std::expected<void, MovieAudioDecoder::Failure> MovieAudioDecoder::seek(MediaTime itemTime) {
    const double startSeconds = std::max(0.0, itemTime.seconds());
    m_startSample = static_cast<int64_t>(startSeconds * m_outputRate + 0.5);
    m_flushing = false;
    const int64_t target = m_origin + static_cast<int64_t>(startSeconds * AV_TIME_BASE);
    const int sought = avformat_seek_file(m_input.get(), -1, INT64_MIN, target, target, 0);
    avcodec_flush_buffers(m_codec);
    if (sought < 0) {
        return std::unexpected(failure("seek", sought));
    }
    return {};
}

void MovieAudioDecoder::reportOnce(const Report& report, const QString& step, int code) {
    if (m_reportedSteps.insert(step).second && report) {
        report(Failure{step, FFmpegError::text(code)});
    }
}

bool MovieAudioDecoder::decodeNext(std::vector<char>& pcm, const Report& report) {
    for (;;) {
        const int received = avcodec_receive_frame(m_codec, m_frame);
        if (received == AVERROR(EAGAIN)) {
            if (m_flushing) {
                return false;
            }
            const int read = av_read_frame(m_input.get(), m_packet);
            if (read < 0) {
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
                av_packet_unref(m_packet);
            }
            continue;
        }
        if (received == AVERROR_EOF) {
            return false;
        }
        if (received < 0) {
            if (report) {
                report(failure("decode", received));
            }
            return false;
        }
        const int64_t frameStart = m_frame->best_effort_timestamp;
        int64_t frameStartSample = 0;
        if (frameStart != AV_NOPTS_VALUE) {
            const int64_t fromOrigin =
                frameStart - av_rescale_q(m_origin, AV_TIME_BASE_Q, m_stream->time_base);
            frameStartSample =
                av_rescale_q(fromOrigin, m_stream->time_base, AVRational{1, m_outputRate});
        }
        const int capacity = swr_get_out_samples(m_resampler, m_frame->nb_samples);
        if (capacity < 0) {
            reportOnce(report, QStringLiteral("resample"), capacity);
        }
        pcm.resize(static_cast<size_t>(std::max(capacity, 0) * m_bytesPerFrame));
        uint8_t* out = reinterpret_cast<uint8_t*>(pcm.data());
        const int produced =
            swr_convert(m_resampler, &out, capacity,
                        const_cast<const uint8_t**>(m_frame->extended_data), m_frame->nb_samples);
        av_frame_unref(m_frame);
        if (produced < 0) {
            reportOnce(report, QStringLiteral("resample"), produced);
            continue;
        }
        // Samples before the start are dropped, so the first one heard is exact to the
        // output rate.
        const int64_t skip = std::clamp<int64_t>(m_startSample - frameStartSample, 0, produced);
        if (produced - skip <= 0) {
            continue;
        }
        pcm.erase(pcm.begin(), pcm.begin() + skip * m_bytesPerFrame);
        pcm.resize(static_cast<size_t>((produced - skip) * m_bytesPerFrame));
        return true;
    }
}
