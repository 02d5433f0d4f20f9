#include "Platform/Movie/MovieAudioOutput.h"

#include "Platform/ThreadPriority.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QFile>
#include <QIODevice>
#include <QMediaDevices>
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace {

std::atomic<bool> g_reportedMissingDevice{false};

// Half a second decoded ahead of the sink: enough for a busy machine, little delay
// when playback stops.
constexpr double kBufferedSeconds = 0.5;

} // namespace

// PCM between the decode thread and the sink. The sink never waits: when decoding
// lags it gets silence, so the device keeps its pace.
class MovieAudioOutput::PcmBuffer : public QIODevice {
public:
    explicit PcmBuffer(qint64 capacityBytes)
        : m_capacity(capacityBytes) {}

    // Blocks while the buffer is full; false once closed.
    bool write(const char* data, qint64 size, const std::atomic<bool>& stop) {
        while (size > 0) {
            std::unique_lock lock(m_mutex);
            m_room.wait(lock, [&] {
                return stop.load() || static_cast<qint64>(m_bytes.size()) < m_capacity;
            });
            if (stop.load()) {
                return false;
            }
            const qint64 room = m_capacity - static_cast<qint64>(m_bytes.size());
            const qint64 chunk = std::min(room, size);
            m_bytes.insert(m_bytes.end(), data, data + chunk);
            data += chunk;
            size -= chunk;
        }
        return true;
    }

    // Taking the lock first means a writer either saw the stop flag or is already
    // waiting and gets this wake-up.
    void wakeWriters() {
        { std::lock_guard lock(m_mutex); }
        m_room.notify_all();
    }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_capacity + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        qint64 copied = 0;
        {
            std::lock_guard lock(m_mutex);
            copied = std::min<qint64>(maxSize, static_cast<qint64>(m_bytes.size()));
            std::copy_n(m_bytes.begin(), copied, data);
            m_bytes.erase(m_bytes.begin(), m_bytes.begin() + copied);
        }
        m_room.notify_all();
        std::memset(data + copied, 0, static_cast<size_t>(maxSize - copied));
        return maxSize;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 m_capacity;
    std::mutex m_mutex;
    std::condition_variable m_room;
    std::deque<char> m_bytes;
};

MovieAudioOutput::MovieAudioOutput(HostClock::NowFunction now, QObject* parent)
    : QObject(parent)
    , m_now(std::move(now)) {}

MovieAudioOutput::~MovieAudioOutput() {
    stop();
}

bool MovieAudioOutput::hasReportedMissingDevice() {
    return g_reportedMissingDevice.load();
}

void MovieAudioOutput::setVolume(float volume) {
    m_volume = std::clamp(volume, 0.0f, 1.0f);
    if (m_sink) {
        m_sink->setVolume(m_volume);
    }
}

void MovieAudioOutput::start(const QString& path, int32_t trackID, PlaybackAnchor anchor) {
    if (m_playing && path == m_path && trackID == m_trackID && anchor == m_anchor) {
        return;
    }
    stop();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        if (!g_reportedMissingDevice.exchange(true) && m_log) {
            m_log(QStringLiteral("movie audio silent reason=no-audio-output-device"));
        }
        return;
    }
    QAudioFormat format = device.preferredFormat();
    format.setSampleFormat(QAudioFormat::Float);
    if (!device.isFormatSupported(format)) {
        format.setSampleFormat(QAudioFormat::Int16);
    }
    if (format.sampleRate() <= 0 || format.channelCount() <= 0) {
        return;
    }
    m_path = path;
    m_trackID = trackID;
    m_anchor = anchor;
    m_playing = true;
    m_stopDecoding = false;
    m_buffer = std::make_shared<PcmBuffer>(
        static_cast<qint64>(format.bytesForDuration(static_cast<qint64>(kBufferedSeconds * 1e6))));
    m_buffer->open(QIODevice::ReadOnly);
    m_decoder = std::thread(&MovieAudioOutput::decodeLoop, this, path, trackID, anchor, format);
    m_sink = std::make_unique<QAudioSink>(device, format);
    m_sink->setVolume(m_volume);
    m_sink->start(m_buffer.get());
}

void MovieAudioOutput::stop() {
    if (m_sink) {
        m_sink->stop();
        m_sink.reset();
    }
    m_stopDecoding = true;
    if (m_buffer) {
        m_buffer->wakeWriters();
    }
    if (m_decoder.joinable()) {
        m_decoder.join();
    }
    m_buffer.reset();
    m_playing = false;
}

void MovieAudioOutput::decodeLoop(QString path, int32_t trackID, PlaybackAnchor anchor,
                                  QAudioFormat format) {
    // The sound must keep up as the picture does; the decoder's own line already says
    // what this process may obtain, so the outcome is not logged again at every start.
    ThreadPriority::raiseCurrentThread();
    AVFormatContext* input = nullptr;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const QByteArray url = QByteArrayLiteral("file:") + QFile::encodeName(path);
    const int opened = avformat_open_input(&input, url.constData(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) {
        return;
    }
    AVCodecContext* codec = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto cleanUp = [&] {
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&resampler);
        avcodec_free_context(&codec);
        avformat_close_input(&input);
    };
    if (avformat_find_stream_info(input, nullptr) < 0 || trackID < 0 ||
        trackID >= static_cast<int32_t>(input->nb_streams)) {
        cleanUp();
        return;
    }
    AVStream* stream = input->streams[trackID];
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (decoder == nullptr || stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
        cleanUp();
        return;
    }
    codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(codec, stream->codecpar);
    codec->pkt_timebase = stream->time_base;
    if (avcodec_open2(codec, decoder, nullptr) < 0) {
        cleanUp();
        return;
    }
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        input->streams[i]->discard =
            static_cast<int>(i) == trackID ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }

    const int outRate = format.sampleRate();
    const int outChannels = format.channelCount();
    const bool outFloat = format.sampleFormat() == QAudioFormat::Float;
    AVChannelLayout outLayout;
    av_channel_layout_default(&outLayout, outChannels);
    AVChannelLayout inLayout = codec->ch_layout;
    if (inLayout.order == AV_CHANNEL_ORDER_UNSPEC) {
        av_channel_layout_default(&inLayout, codec->ch_layout.nb_channels);
    }
    if (swr_alloc_set_opts2(&resampler, &outLayout,
                            outFloat ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_S16, outRate, &inLayout,
                            codec->sample_fmt, codec->sample_rate, 0, nullptr) < 0 ||
        swr_init(resampler) < 0) {
        cleanUp();
        return;
    }
    const int bytesPerFrame = outChannels * (outFloat ? 4 : 2);

    // Item time 0 is the first video frame; the audio's own start time is measured
    // against the same origin as the container's start.
    const int64_t origin = input->start_time != AV_NOPTS_VALUE ? input->start_time : 0;
    const uint64_t now = m_now();
    const MediaTime startTime = anchor.itemTimeAt(now);
    // An anchor in the future is heard after silence until its host time.
    int64_t leadingSilenceFrames = 0;
    if (anchor.hostTimeNanoseconds > now) {
        leadingSilenceFrames =
            static_cast<int64_t>((anchor.hostTimeNanoseconds - now) * outRate / 1'000'000'000ull);
    }
    const double startSeconds = std::max(0.0, startTime.seconds());
    const int64_t seekTarget = origin + static_cast<int64_t>(startSeconds * AV_TIME_BASE);
    avformat_seek_file(input, -1, INT64_MIN, seekTarget, seekTarget, 0);
    avcodec_flush_buffers(codec);

    std::vector<char> silence(static_cast<size_t>(leadingSilenceFrames * bytesPerFrame), 0);
    if (!silence.empty() &&
        !m_buffer->write(silence.data(), static_cast<qint64>(silence.size()), m_stopDecoding)) {
        cleanUp();
        return;
    }

    // Samples before the start time are decoded and dropped, so the first one heard
    // is exact to the output rate.
    const int64_t startSample = static_cast<int64_t>(startSeconds * outRate + 0.5);
    std::vector<uint8_t> converted;
    bool flushing = false;
    while (!m_stopDecoding.load()) {
        int received = avcodec_receive_frame(codec, frame);
        if (received == AVERROR(EAGAIN)) {
            if (flushing) {
                break;
            }
            const int read = av_read_frame(input, packet);
            if (read < 0) {
                avcodec_send_packet(codec, nullptr);
                flushing = true;
            } else {
                if (packet->stream_index == trackID) {
                    avcodec_send_packet(codec, packet);
                }
                av_packet_unref(packet);
            }
            continue;
        }
        if (received < 0) {
            break;
        }
        const int64_t pts = frame->best_effort_timestamp;
        int64_t frameStartSample = 0;
        if (pts != AV_NOPTS_VALUE) {
            const int64_t fromOrigin =
                pts - av_rescale_q(origin, AV_TIME_BASE_Q, stream->time_base);
            frameStartSample = av_rescale_q(fromOrigin, stream->time_base, AVRational{1, outRate});
        }
        const int capacity = swr_get_out_samples(resampler, frame->nb_samples);
        converted.resize(static_cast<size_t>(std::max(capacity, 0) * bytesPerFrame));
        uint8_t* out = converted.data();
        const int produced =
            swr_convert(resampler, &out, capacity,
                        const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        av_frame_unref(frame);
        if (produced <= 0) {
            continue;
        }
        int64_t skip = std::clamp<int64_t>(startSample - frameStartSample, 0, produced);
        const qint64 bytes = (produced - skip) * bytesPerFrame;
        if (bytes > 0 &&
            !m_buffer->write(reinterpret_cast<const char*>(converted.data()) + skip * bytesPerFrame,
                             bytes, m_stopDecoding)) {
            break;
        }
    }
    cleanUp();
}
