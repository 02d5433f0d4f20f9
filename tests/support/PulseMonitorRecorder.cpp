/*
 * Records what a PulseAudio sink plays, through the sink's monitor source, and works out the host
 * time at which each recording began. A background thread connects, reads short chunks and stores
 * under the mutex both the samples and one estimate of the start time per chunk. Each successful
 * connection opens a new reading, since sound is lost between connections. parts() may be called
 * while recording goes on; it copies the readings and settles each start time from its estimates.
 */
#include "support/PulseMonitorRecorder.h"

#include "Platform/HostClock.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <chrono>

namespace {

constexpr int kMonitorChannels = 2;
// Read in steps of 5 ms: each read is one more account of the time.
constexpr int kReadFrames = PulseMonitorRecorder::kRate / 200;

} // namespace

int64_t PulseMonitorRecorder::Part::sampleAt(uint64_t hostNanoseconds) const {
    // Signed 128-bit arithmetic allows times before the first sample and keeps the product with
    // the rate from overflowing.
    const auto difference =
        static_cast<__int128>(hostNanoseconds) - static_cast<__int128>(firstHostNanoseconds);
    const __int128 scaled = difference * kRate;
    // Rounded toward −∞.
    return static_cast<int64_t>(scaled >= 0 ? scaled / 1'000'000'000
                                            : -((-scaled + 999'999'999) / 1'000'000'000));
}

PulseMonitorRecorder::PulseMonitorRecorder(QString server, QString sink)
    : m_server(std::move(server))
    , m_sink(std::move(sink))
    , m_thread(&PulseMonitorRecorder::record, this) {}

PulseMonitorRecorder::~PulseMonitorRecorder() {
    m_stopping = true;
    m_thread.join();
}

std::vector<PulseMonitorRecorder::Part> PulseMonitorRecorder::parts() const {
    std::lock_guard lock(m_mutex);
    std::vector<Part> parts;
    for (const Reading& reading : m_readings) {
        Part part = reading.part;
        if (!reading.accounts.empty()) {
            std::vector<uint64_t> accounts = reading.accounts;
            // Takes the median, so that a few late wake-ups or odd latencies do not shift the
            // start: 100, 103 and 900 give 103. The work is done on a copy because the thread
            // keeps adding to the original.
            std::nth_element(accounts.begin(), accounts.begin() + accounts.size() / 2,
                             accounts.end());
            part.firstHostNanoseconds = accounts[accounts.size() / 2];
        }
        parts.push_back(std::move(part));
    }
    return parts;
}

void PulseMonitorRecorder::record() {
    const QByteArray server = m_server.toUtf8();
    const QByteArray monitor = (m_sink + QStringLiteral(".monitor")).toUtf8();
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, static_cast<uint32_t>(kRate),
                              static_cast<uint8_t>(kMonitorChannels)};
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<uint32_t>(-1);
    // Asks for fragments the size of one read, so that data arrives in small steps and not in
    // large, late blocks.
    attributes.fragsize = static_cast<uint32_t>(kReadFrames * kMonitorChannels * sizeof(float));
    std::vector<float> chunk(static_cast<size_t>(kReadFrames * kMonitorChannels));
    while (!m_stopping.load()) {
        int error = 0;
        pa_simple* stream =
            pa_simple_new(server.constData(), "Orsan tests", PA_STREAM_RECORD, monitor.constData(),
                          "monitor", &spec, nullptr, &attributes, &error);
        if (!stream) {
            // The server or the sink may not be there yet, so connecting is tried again until the
            // recorder is stopped.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        {
            std::lock_guard lock(m_mutex);
            m_readings.emplace_back();
        }
        m_recording = true;
        int64_t read = 0;
        while (!m_stopping.load()) {
            if (pa_simple_read(stream, chunk.data(), chunk.size() * sizeof(float), &error) < 0) {
                break;
            }
            // The clock is read right after the chunk arrives, next to the latency query, because
            // the two are combined into one estimate.
            const uint64_t now = HostClock::nowNanoseconds();
            const pa_usec_t latency = pa_simple_get_latency(stream, &error);
            read += kReadFrames;
            // The last sample read was played `latency` ago.
            const uint64_t lastPlayed = now - std::min<uint64_t>(now, latency * 1000);
            // Goes back from the newest sample to the first. After 200 reads, one second of sound,
            // the first sample lies one second less one sample period before the newest.
            const uint64_t first = lastPlayed - static_cast<uint64_t>(read - 1) * 1'000'000'000ull /
                                                    static_cast<uint64_t>(kRate);
            std::lock_guard lock(m_mutex);
            Reading& reading = m_readings.back();
            for (int i = 0; i < kReadFrames; ++i) {
                reading.part.samples.push_back(chunk[static_cast<size_t>(i * kMonitorChannels)]);
            }
            // A failed latency query returns -1 and gives no estimate, but its samples are kept so
            // that the part has no gap.
            if (latency != static_cast<pa_usec_t>(-1)) {
                reading.accounts.push_back(first);
            }
        }
        m_recording = false;
        pa_simple_free(stream);
    }
}
