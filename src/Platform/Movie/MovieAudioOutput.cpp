#include "Platform/Movie/MovieAudioOutput.h"

#include "Platform/Movie/MovieAudioDecoder.h"
#include "Platform/ThreadPriority.h"

#include "Platform/Movie/SystemAudioOutputDevice.h"

#include <QIODevice>
#include <QMetaObject>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <tuple>

namespace {

std::atomic<bool> g_reportedMissingDevice{false};

// Half a second decoded ahead of the sink: enough for a busy machine, little delay
// when playback stops.
constexpr double kBufferedSeconds = 0.5;

// A snippet fades in and out over this long: enough that cutting it out of the sound does not
// click, too short to blur where it begins.
constexpr double kSnippetFadeSeconds = 0.002;

// Multiplies the first `frames` frames of a snippet of `total` frames by its edge gains: rising
// over its first `fade` frames, falling over its last.
void fadeSnippetEdges(char* pcm, int64_t frames, int64_t total, int64_t fade,
                      const QAudioFormat& format) {
    if (fade < 1) {
        return;
    }
    const int channels = format.channelCount();
    for (int64_t i = 0; i < frames; ++i) {
        const int64_t at = i;
        const double gain = std::min({1.0, (static_cast<double>(at) + 0.5) / fade,
                                      (static_cast<double>(total - at) - 0.5) / fade});
        if (gain >= 1.0) {
            continue;
        }
        for (int c = 0; c < channels; ++c) {
            const int64_t sample = i * channels + c;
            if (format.sampleFormat() == QAudioFormat::Float) {
                float value = 0;
                std::memcpy(&value, pcm + sample * 4, 4);
                value = static_cast<float>(value * gain);
                std::memcpy(pcm + sample * 4, &value, 4);
            } else if (format.sampleFormat() == QAudioFormat::Int16) {
                int16_t value = 0;
                std::memcpy(&value, pcm + sample * 2, 2);
                value = static_cast<int16_t>(std::lround(value * gain));
                std::memcpy(pcm + sample * 2, &value, 2);
            }
        }
    }
}

} // namespace

// PCM between the decode thread, which writes, and the device, which reads. The device never
// waits: when decoding lags it gets silence, so it keeps its pace.
class MovieAudioOutput::PcmBuffer : public QIODevice {
public:
    explicit PcmBuffer(qint64 capacityBytes)
        : m_capacity(capacityBytes) {}

    // Blocks while the buffer is full; false once ended.
    bool write(const char* data, qint64 size) {
        while (size > 0) {
            std::unique_lock lock(m_mutex);
            m_room.wait(
                lock, [&] { return m_ended || static_cast<qint64>(m_bytes.size()) < m_capacity; });
            if (m_ended) {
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

    // Nothing more is taken: a writer waiting for room returns false, and so does every write
    // after.
    void end() {
        {
            std::lock_guard lock(m_mutex);
            m_ended = true;
        }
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
    bool m_ended = false;
};

MovieAudioOutput::MovieAudioOutput(HostClock::NowFunction now,
                                   std::unique_ptr<AudioOutputDevice> device, QObject* parent)
    : QObject(parent)
    , m_now(std::move(now))
    , m_device(device ? std::move(device) : std::make_unique<SystemAudioOutputDevice>()) {}

MovieAudioOutput::~MovieAudioOutput() {
    stop();
    {
        std::lock_guard lock(m_mutex);
        m_quitting = true;
    }
    m_wake.notify_all();
    if (m_decoder.joinable()) {
        m_decoder.join();
    }
}

bool MovieAudioOutput::hasReportedMissingDevice() {
    return g_reportedMissingDevice.load();
}

void MovieAudioOutput::setVolume(float volume) {
    m_volume = std::clamp(volume, 0.0f, 1.0f);
    if (m_playing) {
        m_device->setVolume(m_volume);
    }
}

void MovieAudioOutput::start(const QString& path, int32_t trackID, PlaybackAnchor anchor) {
    begin(path, trackID, anchor);
}

void MovieAudioOutput::play(const QString& path, int32_t trackID, Snippet snippet) {
    begin(path, trackID, snippet);
}

void MovieAudioOutput::begin(const QString& path, int32_t trackID, Source source) {
    if (m_playing && path == m_path && trackID == m_trackID && source == m_source) {
        return;
    }
    stop();
    const std::optional<QAudioFormat> format = m_device->format();
    if (!format) {
        if (!g_reportedMissingDevice.exchange(true) && m_log) {
            m_log(QStringLiteral("movie audio silent reason=no-audio-output-device"));
        }
        return;
    }
    if (format->sampleRate() <= 0 || format->channelCount() <= 0) {
        if (m_log) {
            m_log(QStringLiteral("movie audio silent reason=unusable-output-format"));
        }
        return;
    }
    m_path = path;
    m_trackID = trackID;
    m_source = source;
    m_playing = true;
    m_buffer = std::make_shared<PcmBuffer>(
        static_cast<qint64>(format->bytesForDuration(static_cast<qint64>(kBufferedSeconds * 1e6))));
    // Unbuffered: a device's read takes only what it asks for, and never a chunk ahead of it
    // that would hold silence where the sound was not decoded yet.
    m_buffer->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    {
        std::lock_guard lock(m_mutex);
        m_next = Programme{path, m_opening, trackID, source, *format, m_buffer};
    }
    m_wake.notify_all();
    if (!m_decoder.joinable()) {
        m_decoder = std::thread(&MovieAudioOutput::decodeThread, this);
    }
    m_device->start(m_buffer.get(), m_volume);
}

void MovieAudioOutput::stop() {
    if (!m_playing) {
        return;
    }
    m_device->stop();
    {
        std::lock_guard lock(m_mutex);
        m_next.reset();
    }
    // The decode thread may still write into it; ended, it takes nothing more, and the thread
    // holds it until it notices.
    m_buffer->end();
    m_buffer.reset();
    m_playing = false;
}

void MovieAudioOutput::reopen() {
    stop();
    ++m_opening;
    if (!m_decoder.joinable()) {
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_wake.notify_all();
}

void MovieAudioOutput::decodeThread() {
    // The sound must keep up as the picture does; the decoder's own line already says
    // what this process may obtain, so the outcome is not logged again at every start.
    ThreadPriority::raiseCurrentThread();
    const MovieAudioDecoder::Report report = [this](const MovieAudioDecoder::Failure& failure) {
        logFromDecodeThread(failure.logLine());
    };
    std::unique_ptr<MovieAudioDecoder> decoder;
    // What the decoder holds open, or failed to open: a sound that cannot be decoded is tried
    // and reported once.
    std::optional<std::tuple<QString, uint64_t, int32_t, QAudioFormat>> opened;
    for (;;) {
        Programme programme;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_quitting || m_closing || m_next; });
            if (m_quitting) {
                return;
            }
            if (m_closing) {
                m_closing = false;
                lock.unlock();
                decoder.reset();
                opened.reset();
                continue;
            }
            programme = std::move(*m_next);
            m_next.reset();
        }
        const auto wanted =
            std::tuple(programme.path, programme.opening, programme.trackID, programme.format);
        if (opened != wanted) {
            decoder.reset();
            opened = wanted;
            auto made =
                MovieAudioDecoder::open(programme.path, programme.trackID, programme.format);
            if (!made) {
                report(made.error());
            } else {
                decoder = std::move(*made);
            }
        }
        if (!decoder) {
            continue;
        }

        const int outputRate = programme.format.sampleRate();
        const int bytesPerFrame = decoder->bytesPerFrame();
        MediaTime from;
        // A snippet's frames, after which the track is silent; none when playing on a clock.
        std::optional<int64_t> snippetFrames;
        int64_t leadingSilenceFrames = 0;
        if (const auto* anchor = std::get_if<PlaybackAnchor>(&programme.source)) {
            const uint64_t now = m_now();
            from = anchor->itemTimeAt(now);
            // An anchor in the future is heard after silence until its host time.
            if (anchor->hostTimeNanoseconds > now) {
                leadingSilenceFrames = static_cast<int64_t>((anchor->hostTimeNanoseconds - now) *
                                                            outputRate / 1'000'000'000ull);
            }
        } else {
            const Snippet& snippet = std::get<Snippet>(programme.source);
            from = snippet.from;
            snippetFrames =
                std::max<int64_t>(0, snippet.length.convertedToScale(outputRate).value());
        }
        if (auto sought = decoder->seek(from); !sought) {
            report(sought.error());
        }

        std::vector<char> silence(static_cast<size_t>(leadingSilenceFrames * bytesPerFrame), 0);
        if (!silence.empty() &&
            !programme.buffer->write(silence.data(), static_cast<qint64>(silence.size()))) {
            continue;
        }
        if (snippetFrames) {
            // Decoded whole before any of it is handed over: the device hears it late on a busy
            // machine, never broken up.
            std::vector<char> whole;
            std::vector<char> pcm;
            while (static_cast<int64_t>(whole.size()) < *snippetFrames * bytesPerFrame &&
                   decoder->decodeNext(pcm, report)) {
                whole.insert(whole.end(), pcm.begin(), pcm.end());
            }
            whole.resize(
                std::min(whole.size(), static_cast<size_t>(*snippetFrames * bytesPerFrame)));
            const int64_t frames = static_cast<int64_t>(whole.size()) / bytesPerFrame;
            const int64_t fadeFrames =
                std::min(static_cast<int64_t>(std::lround(kSnippetFadeSeconds * outputRate)),
                         *snippetFrames / 2);
            fadeSnippetEdges(whole.data(), frames, *snippetFrames, fadeFrames, programme.format);
            programme.buffer->write(whole.data(), static_cast<qint64>(whole.size()));
            continue;
        }
        std::vector<char> pcm;
        while (decoder->decodeNext(pcm, report)) {
            if (!programme.buffer->write(pcm.data(), static_cast<qint64>(pcm.size()))) {
                break;
            }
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
