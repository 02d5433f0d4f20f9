#include "support/RecordingAudioOutputDevice.h"

#include <QIODevice>
#include <chrono>
#include <cstring>

std::vector<RecordingAudioOutputDevice::Take> RecordingAudioOutputDevice::Log::takes() const {
    std::lock_guard lock(m_mutex);
    return {m_takes.begin() + static_cast<std::ptrdiff_t>(m_cleared), m_takes.end()};
}

void RecordingAudioOutputDevice::Log::clear() {
    std::lock_guard lock(m_mutex);
    m_cleared = m_takes.size();
}

int RecordingAudioOutputDevice::Log::newDevice() {
    std::lock_guard lock(m_mutex);
    return ++m_devices;
}

size_t RecordingAudioOutputDevice::Log::begin(int device, const QString& playing, uint64_t host) {
    std::lock_guard lock(m_mutex);
    m_takes.push_back(Take{device, playing, host, std::nullopt, {}});
    return m_takes.size() - 1;
}

void RecordingAudioOutputDevice::Log::append(size_t take, const std::vector<float>& samples) {
    std::lock_guard lock(m_mutex);
    std::vector<float>& heard = m_takes[take].samples;
    heard.insert(heard.end(), samples.begin(), samples.end());
}

void RecordingAudioOutputDevice::Log::end(size_t take, uint64_t host) {
    std::lock_guard lock(m_mutex);
    m_takes[take].stopHostNanoseconds = host;
}

RecordingAudioOutputDevice::RecordingAudioOutputDevice(std::shared_ptr<Log> log,
                                                       HostClock::NowFunction now,
                                                       std::function<QString()> playing)
    : m_log(std::move(log))
    , m_now(std::move(now))
    , m_playing(std::move(playing))
    , m_number(m_log->newDevice()) {}

RecordingAudioOutputDevice::~RecordingAudioOutputDevice() {
    stop();
}

std::optional<QAudioFormat> RecordingAudioOutputDevice::format() {
    QAudioFormat format;
    format.setSampleRate(kRate);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Float);
    return format;
}

void RecordingAudioOutputDevice::start(QIODevice* source, float volume) {
    stop();
    m_volume = volume;
    m_stopping = false;
    const uint64_t startHost = m_now();
    m_take = m_log->begin(m_number, m_playing ? m_playing() : QString(), startHost);
    m_listener = std::thread(&RecordingAudioOutputDevice::listen, this, source, *m_take, startHost);
}

void RecordingAudioOutputDevice::stop() {
    if (!m_listener.joinable()) {
        return;
    }
    const uint64_t stopHost = m_now();
    m_stopHost = stopHost;
    m_stopping = true;
    m_listener.join();
    m_log->end(*m_take, stopHost);
    m_take.reset();
}

// As a sound card does, whatever this thread's own delays: every sample is taken once its time has
// come, so a late wake-up takes more at once and a source that had nothing ready then gave silence;
// at the stop, what was due until then is taken last.
void RecordingAudioOutputDevice::listen(QIODevice* source, size_t take, uint64_t startHost) {
    constexpr int kChannels = 2;
    int64_t taken = 0;
    std::vector<char> bytes;
    std::vector<float> heard;
    for (bool last = false; !last;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        last = m_stopping.load();
        const uint64_t now = last ? m_stopHost.load() : m_now();
        const int64_t due =
            now > startHost ? static_cast<int64_t>((now - startHost) *
                                                   static_cast<uint64_t>(kRate) / 1'000'000'000ull)
                            : 0;
        if (due <= taken) {
            continue;
        }
        const int64_t frames = due - taken;
        bytes.assign(static_cast<size_t>(frames * kChannels) * sizeof(float), 0);
        source->read(bytes.data(), static_cast<qint64>(bytes.size()));
        const float volume = m_volume.load();
        heard.resize(static_cast<size_t>(frames));
        for (int64_t i = 0; i < frames; ++i) {
            float sample = 0;
            std::memcpy(&sample, bytes.data() + i * kChannels * sizeof(float), sizeof sample);
            heard[static_cast<size_t>(i)] = sample * volume;
        }
        m_log->append(take, heard);
        taken = due;
    }
}
