/*
 * Plays the part of a sound server without any sound hardware. open() begins a take in the shared
 * Log and starts a listener thread, which wakes about every millisecond, renders ahead from the
 * source and appends to the take what has fallen due. All positions are sample counts since the
 * opening, derived from the injected clock. Other threads reach the listener through atomics only,
 * while the Log guards its takes with its own mutex. close() fixes the stop time, joins the
 * listener and only then ends the take.
 */
#include "support/RecordingAudioOutputDevice.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>

namespace {

constexpr int kRecordedChannels = 2;

// Rounds down to whole samples: 5'000'000 ns gives 240 and 20'000'000 ns gives 960. The product
// fits 64 bits for about four days, so callers pass a duration since the opening, not a host time.
int64_t samplesIn(uint64_t nanoseconds) {
    return static_cast<int64_t>(nanoseconds * RecordingAudioOutputDevice::kRate / 1'000'000'000ull);
}

} // namespace

// Returns copies made under the lock, so a caller can read them while listeners go on appending.
std::vector<RecordingAudioOutputDevice::Take> RecordingAudioOutputDevice::Log::takes() const {
    std::lock_guard lock(m_mutex);
    std::vector<Take> heard;
    for (const Take& take : m_takes) {
        // A device closed before the last clear has nothing more to say.
        if (!take.samples.empty() || !take.stopHostNanoseconds) {
            heard.push_back(take);
        }
    }
    return heard;
}

// Works on the copy from takes(). With the default gap of 480 and padding of 240, sound from
// sample 1000 to 5000 followed by silence ends the scan at 5480 and yields samples 760 up to, not
// including, 5241.
std::vector<RecordingAudioOutputDevice::Take>
RecordingAudioOutputDevice::Log::stretches(int64_t gap, int64_t padding) const {
    std::vector<Take> found;
    for (const Take& take : takes()) {
        const auto& samples = take.samples;
        const auto size = static_cast<int64_t>(samples.size());
        int64_t at = 0;
        while (at < size) {
            while (at < size && samples[static_cast<size_t>(at)] == 0.0f) {
                ++at;
            }
            if (at == size) {
                break;
            }
            const int64_t first = at;
            int64_t last = at;
            // `last` follows the latest sample that is not silence, so a pause shorter than `gap`
            // stays inside the stretch.
            while (at < size && at - last < gap) {
                if (samples[static_cast<size_t>(at)] != 0.0f) {
                    last = at;
                }
                ++at;
            }
            const int64_t from = std::max<int64_t>(0, first - padding);
            const int64_t to = std::min(size, last + 1 + padding);
            // The copy keeps the device and its opening time. Moving firstSample along keeps
            // hostTimeOfSample() right for indices within the stretch.
            Take stretch = take;
            stretch.firstSample = take.firstSample + from;
            stretch.startHostNanoseconds = take.hostTimeOfSample(from);
            stretch.stopHostNanoseconds = take.hostTimeOfSample(to);
            stretch.samples.assign(samples.begin() + from, samples.begin() + to);
            found.push_back(std::move(stretch));
        }
    }
    // Takes lie in the order of their opening, but the stretches of devices open at the same time
    // can interleave.
    std::sort(found.begin(), found.end(), [](const Take& a, const Take& b) {
        return a.startHostNanoseconds < b.startHostNanoseconds;
    });
    return found;
}

// The takes themselves stay, since listeners hold indices into m_takes. The forgotten samples are
// counted into firstSample before they go, so times hold: after 48000 cleared samples, sample 0
// lies one second after the opening.
void RecordingAudioOutputDevice::Log::clear() {
    std::lock_guard lock(m_mutex);
    for (Take& take : m_takes) {
        take.firstSample += static_cast<int64_t>(take.samples.size());
        take.startHostNanoseconds = take.hostTimeOfSample(0);
        take.samples.clear();
    }
}

int RecordingAudioOutputDevice::Log::newDevice() {
    std::lock_guard lock(m_mutex);
    return ++m_devices;
}

// The index stays valid for append() and end(), as takes are added but not removed.
size_t RecordingAudioOutputDevice::Log::begin(int device, uint64_t openHost) {
    std::lock_guard lock(m_mutex);
    Take take;
    take.device = device;
    take.openHostNanoseconds = openHost;
    take.startHostNanoseconds = openHost;
    m_takes.push_back(std::move(take));
    return m_takes.size() - 1;
}

void RecordingAudioOutputDevice::Log::append(size_t take, const float* samples, size_t count) {
    std::lock_guard lock(m_mutex);
    std::vector<float>& heard = m_takes[take].samples;
    heard.insert(heard.end(), samples, samples + count);
}

void RecordingAudioOutputDevice::Log::end(size_t take, uint64_t host) {
    std::lock_guard lock(m_mutex);
    m_takes[take].stopHostNanoseconds = host;
}

RecordingAudioOutputDevice::RecordingAudioOutputDevice(std::shared_ptr<Log> log,
                                                       HostClock::NowFunction now, Latency latency)
    : m_log(std::move(log))
    , m_now(std::move(now))
    , m_latency(latency)
    , m_number(m_log->newDevice()) {}

// A std::thread destroyed while joinable would end the program, so the listener is joined here.
RecordingAudioOutputDevice::~RecordingAudioOutputDevice() {
    close();
}

QAudioFormat RecordingAudioOutputDevice::format() const {
    QAudioFormat format;
    format.setSampleRate(kRate);
    format.setChannelCount(kRecordedChannels);
    format.setSampleFormat(QAudioFormat::Float);
    return format;
}

// Does nothing while the device is open. The listener uses `source` until close() has joined it,
// so the source must live that long.
void RecordingAudioOutputDevice::open(Source* source, StateReport report) {
    if (m_listener.joinable()) {
        return;
    }
    m_stopping = false;
    const uint64_t openHost = m_now();
    m_take = m_log->begin(m_number, openHost);
    m_listener = std::thread(&RecordingAudioOutputDevice::listen, this, source, std::move(report),
                             *m_take, openHost);
}

// The exchange succeeds only where no request is pending, so the earliest one stands. A clock
// reading of 0 is raised to 1, since 0 means no request.
void RecordingAudioOutputDevice::discardQueued() {
    uint64_t none = 0;
    m_discardAsked.compare_exchange_strong(none, std::max<uint64_t>(1, m_now()));
}

void RecordingAudioOutputDevice::close() {
    if (!m_listener.joinable()) {
        return;
    }
    const uint64_t stopHost = m_now();
    // Stored before m_stopping: a listener that sees the stop must find its time already set.
    m_stopHost = stopHost;
    m_stopping = true;
    m_listener.join();
    m_log->end(*m_take, stopHost);
    m_take.reset();
}

// As a server does, whatever this thread's own delays: every sample is heard once its time has
// come, and the device asks its source ahead for what it holds, so a late wake-up hears more at
// once; at the closing, what was due until then is heard last.
void RecordingAudioOutputDevice::listen(Source* source, StateReport report, size_t take,
                                        uint64_t openHost) {
    // Throughout the loop `waiting` holds exactly the samples from `heard` up to `asked`, so each
    // step that moves one of the counts changes the queue to match.
    const int64_t output = samplesIn(m_latency.outputNanoseconds);
    const int64_t queued = samplesIn(m_latency.queuedNanoseconds);
    // The first channel of the samples asked for and not heard yet, from sample `heard` on.
    std::deque<float> waiting;
    int64_t heard = 0;
    // What comes before the first sample asked for is silence.
    int64_t asked = output;
    waiting.assign(static_cast<size_t>(output), 0.0f);
    std::vector<float> pcm;
    std::vector<float> out;
    std::optional<bool> said;
    for (bool last = false; !last;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Read once per pass, so a stop still gets one full pass, which asks the source for
        // nothing more.
        last = m_stopping.load();
        const bool available = m_available.load();
        // `said` starts without a value, so the first pass reports the state and later ones only a
        // change. The report runs on this thread.
        if (said != available) {
            said = available;
            report(available ? State::playing : State::unavailable,
                   available ? QString() : QStringLiteral("Connection refused"));
        }
        const uint64_t now = last ? m_stopHost.load() : m_now();
        const int64_t due = now > openHost ? samplesIn(now - openHost) : 0;
        // Taking and clearing the request in one step keeps one that arrives meanwhile for the
        // next pass.
        if (const uint64_t discardAsked = m_discardAsked.exchange(0); discardAsked != 0) {
            // Only what lies past the output at the moment it was asked is dropped; it is asked
            // for again below.
            const int64_t at = discardAsked > openHost ? samplesIn(discardAsked - openHost) : 0;
            // Asked at sample 4800 with 4800 heard and 6000 asked for, this keeps up to 5040: the
            // output's 240 samples stay and 960 are dropped. Where the listener has already heard
            // past the request, `heard` counts instead.
            const int64_t keep = std::max(heard, at) + output;
            if (asked > keep) {
                waiting.resize(static_cast<size_t>(std::max<int64_t>(0, keep - heard)));
                asked = keep;
            }
        }
        if (asked < due) {
            // Ran dry (this thread was held): what was not asked for in time is heard as silence.
            waiting.insert(waiting.end(), static_cast<size_t>(due - asked), 0.0f);
            asked = due;
        }
        // With the default latency, the first pass at 48 due samples wants 1248 and asks for 1008,
        // as 240 of silence are queued already. After that each millisecond asks for 48 more.
        const int64_t wanted = due + output + queued;
        if (!last && wanted > asked) {
            const int64_t frames = wanted - asked;
            // Zeroed first, so an unavailable device queues silence and its count still advances
            // with the clock.
            pcm.assign(static_cast<size_t>(frames * kRecordedChannels), 0.0f);
            if (available) {
                // The time passed is when the block's first frame will be heard, not now: frame
                // 4800 is due 100 ms after the opening.
                source->render(reinterpret_cast<char*>(pcm.data()), frames,
                               openHost + static_cast<uint64_t>(asked) * 1'000'000'000ull /
                                              static_cast<uint64_t>(kRate));
            }
            for (int64_t i = 0; i < frames; ++i) {
                waiting.push_back(pcm[static_cast<size_t>(i * kRecordedChannels)]);
            }
            asked = wanted;
        }
        if (due > heard) {
            out.clear();
            while (heard < due) {
                out.push_back(waiting.empty() ? 0.0f : waiting.front());
                if (!waiting.empty()) {
                    waiting.pop_front();
                }
                ++heard;
            }
            m_log->append(take, out.data(), out.size());
        }
    }
}
