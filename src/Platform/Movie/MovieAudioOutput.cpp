#include "Platform/Movie/MovieAudioOutput.h"

#include "Platform/Movie/MovieAudioDecoder.h"
#include "Platform/ThreadPriority.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QMetaObject>
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>

namespace {

std::atomic<bool> g_reportedMissingDevice{false};

// Half a second decoded ahead of the sink: enough for a busy machine, little delay
// when playback stops.
constexpr double kBufferedSeconds = 0.5;

} // namespace

// PCM between the decode thread, which writes, and the sink, which reads on the main
// thread. The sink never waits: when decoding lags it gets silence, so the device keeps
// its pace.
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
        if (m_log) {
            m_log(QStringLiteral("movie audio silent reason=unusable-output-format"));
        }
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
    const MovieAudioDecoder::Report report = [this](const MovieAudioDecoder::Failure& failure) {
        logFromDecodeThread(failure.logLine());
    };
    auto opened = MovieAudioDecoder::open(path, trackID, format);
    if (!opened) {
        report(opened.error());
        return;
    }
    MovieAudioDecoder& decoder = **opened;

    const int outputRate = format.sampleRate();
    const uint64_t now = m_now();
    const MediaTime startTime = anchor.itemTimeAt(now);
    // An anchor in the future is heard after silence until its host time.
    int64_t leadingSilenceFrames = 0;
    if (anchor.hostTimeNanoseconds > now) {
        leadingSilenceFrames = static_cast<int64_t>((anchor.hostTimeNanoseconds - now) *
                                                    outputRate / 1'000'000'000ull);
    }
    if (auto sought = decoder.seek(startTime); !sought) {
        report(sought.error());
    }

    std::vector<char> silence(static_cast<size_t>(leadingSilenceFrames * decoder.bytesPerFrame()),
                              0);
    if (!silence.empty() &&
        !m_buffer->write(silence.data(), static_cast<qint64>(silence.size()), m_stopDecoding)) {
        return;
    }

    std::vector<char> pcm;
    while (!m_stopDecoding.load() && decoder.decodeNext(pcm, report)) {
        if (!m_buffer->write(pcm.data(), static_cast<qint64>(pcm.size()), m_stopDecoding)) {
            break;
        }
    }
}

void MovieAudioOutput::logFromDecodeThread(const QString& line) {
    // The log belongs to the main thread. The line waits in this output's event queue, which
    // goes with the output, so a line from a decode thread never outlives the output.
    QMetaObject::invokeMethod(
        this,
        [this, line] {
            if (m_log) {
                m_log(line);
            }
        },
        Qt::QueuedConnection);
}
