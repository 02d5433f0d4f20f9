#include "Platform/Movie/SystemAudioOutputDevice.h"

#include "Platform/ThreadPriority.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/mainloop.h>
#include <pulse/proplist.h>
#include <pulse/stream.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace {

// What the stream asks the server to hold ahead of what it plays: short enough that a change is
// heard soon even where the server cannot drop what it holds, long enough for a busy machine.
constexpr uint64_t kTargetLatencyMicroseconds = 50'000;
// How little the server may ask for at once.
constexpr uint64_t kLeastRequestMicroseconds = 10'000;
// Where the server's account of when the next sample is heard differs from the running count by
// more than this (the server ran dry, a stream dropped what it held), the count starts again.
constexpr uint64_t kRecountNanoseconds = 2'000'000;
constexpr uint64_t kRetryNanoseconds = 1'000'000'000;
constexpr size_t kBytesPerFrame = sizeof(float) * SystemAudioOutputDevice::kChannels;

uint32_t bytesFor(uint64_t microseconds) {
    return static_cast<uint32_t>(microseconds * SystemAudioOutputDevice::kRate / 1'000'000 *
                                 kBytesPerFrame);
}

} // namespace

// The device's thread's own: the server connection and its stream, torn down and made again as the
// server comes and goes.
class SystemAudioOutputDevice::Connection {
public:
    Connection(pa_mainloop* mainloop, HostClock::NowFunction now, Source* source,
               StateReport report)
        : m_mainloop(mainloop)
        , m_now(std::move(now))
        , m_source(source)
        , m_report(std::move(report)) {}

    ~Connection() { tearDown(); }

    // Runs the main loop until `quitting`; drops what the stream holds whenever `discarding`.
    void run(std::atomic<bool>& quitting, std::atomic<bool>& discarding) {
        say(State::connecting, {});
        connect();
        while (!quitting.load()) {
            if (discarding.exchange(false)) {
                discard();
            }
            if (m_failed) {
                say(State::unavailable, m_failure);
                tearDown();
                m_failed = false;
                m_retryAt = m_now() + kRetryNanoseconds;
            }
            int timeoutMicroseconds = -1;
            if (m_retryAt) {
                const uint64_t now = m_now();
                if (now >= *m_retryAt) {
                    m_retryAt.reset();
                    connect();
                    continue;
                }
                timeoutMicroseconds = static_cast<int>((*m_retryAt - now) / 1000 + 1);
            }
            if (pa_mainloop_prepare(m_mainloop, timeoutMicroseconds) < 0 ||
                pa_mainloop_poll(m_mainloop) < 0 || pa_mainloop_dispatch(m_mainloop) < 0) {
                break;
            }
        }
        tearDown();
    }

private:
    void say(State state, const QString& reason) {
        if (m_state != state) {
            m_state = state;
            m_report(state, reason);
        }
    }

    void fail(const QString& reason) {
        if (!m_failed) {
            m_failed = true;
            m_failure = reason;
        }
    }

    QString contextError() const {
        return m_context ? QString::fromUtf8(pa_strerror(pa_context_errno(m_context)))
                         : QStringLiteral("n/a");
    }

    void connect() {
        pa_proplist* properties = pa_proplist_new();
        pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Orsan");
        pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "com.tesvar.orsan");
        pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "video");
        m_context =
            pa_context_new_with_proplist(pa_mainloop_get_api(m_mainloop), "Orsan", properties);
        pa_proplist_free(properties);
        if (!m_context) {
            fail(QStringLiteral("no-context"));
            return;
        }
        pa_context_set_state_callback(m_context, &Connection::onContextState, this);
        // A server is the desktop's to start: none is spawned for the program.
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            fail(contextError());
        }
    }

    void tearDown() {
        if (m_stream) {
            pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            pa_stream_set_write_callback(m_stream, nullptr, nullptr);
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
            m_stream = nullptr;
        }
        if (m_context) {
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
            m_context = nullptr;
        }
        m_heardBase.reset();
    }

    static void onContextState(pa_context* context, void* self) {
        auto* connection = static_cast<Connection*>(self);
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            connection->makeStream();
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            connection->fail(connection->contextError());
            break;
        default:
            break;
        }
    }

    void makeStream() {
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, static_cast<uint32_t>(kRate),
                                  static_cast<uint8_t>(kChannels)};
        m_stream = pa_stream_new(m_context, "Movie sound", &spec, nullptr);
        if (!m_stream) {
            fail(contextError());
            return;
        }
        pa_stream_set_state_callback(m_stream, &Connection::onStreamState, this);
        pa_stream_set_write_callback(m_stream, &Connection::onWritable, this);
        pa_buffer_attr attributes{};
        attributes.maxlength = static_cast<uint32_t>(-1);
        attributes.tlength = bytesFor(kTargetLatencyMicroseconds);
        attributes.prebuf = static_cast<uint32_t>(-1);
        attributes.minreq = bytesFor(kLeastRequestMicroseconds);
        attributes.fragsize = static_cast<uint32_t>(-1);
        const auto flags = static_cast<pa_stream_flags_t>(
            PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY);
        if (pa_stream_connect_playback(m_stream, nullptr, &attributes, flags, nullptr, nullptr) <
            0) {
            fail(contextError());
        }
    }

    static void onStreamState(pa_stream* stream, void* self) {
        auto* connection = static_cast<Connection*>(self);
        switch (pa_stream_get_state(stream)) {
        case PA_STREAM_READY:
            connection->say(State::playing, {});
            break;
        case PA_STREAM_FAILED:
        case PA_STREAM_TERMINATED:
            connection->fail(connection->contextError());
            break;
        default:
            break;
        }
    }

    static void onWritable(pa_stream* stream, size_t bytes, void* self) {
        static_cast<Connection*>(self)->write(stream, bytes);
    }

    void write(pa_stream* stream, size_t bytes) {
        while (bytes >= kBytesPerFrame) {
            void* data = nullptr;
            size_t size = bytes;
            if (pa_stream_begin_write(stream, &data, &size) < 0 || !data) {
                fail(contextError());
                return;
            }
            const size_t frames = std::min(size, bytes) / kBytesPerFrame;
            if (frames == 0) {
                pa_stream_cancel_write(stream);
                return;
            }
            m_source->render(static_cast<char*>(data), static_cast<int64_t>(frames),
                             heardTimeOfNext(stream));
            m_written += frames;
            if (pa_stream_write(stream, data, frames * kBytesPerFrame, nullptr, 0,
                                PA_SEEK_RELATIVE) < 0) {
                fail(contextError());
                return;
            }
            bytes -= frames * kBytesPerFrame;
        }
    }

    // When the next sample written is heard: counted on from the last account, while the
    // server's own account of the stream agrees with it.
    uint64_t heardTimeOfNext(pa_stream* stream) {
        const uint64_t now = m_now();
        const std::optional<uint64_t> reported = reportedHeardTime(stream, now);
        const auto counted = [&] {
            return m_heardBase->host + (m_written - m_heardBase->written) * 1'000'000'000ull /
                                           static_cast<uint64_t>(kRate);
        };
        if (!m_heardBase ||
            (reported && static_cast<uint64_t>(std::llabs(static_cast<int64_t>(*reported) -
                                                          static_cast<int64_t>(counted()))) >
                             kRecountNanoseconds)) {
            // Without an account yet (the stream just began, or dropped what it held), the next
            // sample waits only for the server's output.
            m_heardBase = HeardBase{reported.value_or(now + m_outputLatencyNanoseconds), m_written};
        }
        return counted();
    }

    // When the server says the next sample written is heard: what the stream holds ahead of what
    // the server read (read on since the account while it plays), then the output's latency. The
    // library's own interpolated latency is not used: it never lets the stream's time go back,
    // so after the stream dropped what it held it says 0 until the writes catch up again.
    std::optional<uint64_t> reportedHeardTime(pa_stream* stream, uint64_t now) {
        const pa_timing_info* timing = pa_stream_get_timing_info(stream);
        if (!timing || timing->write_index_corrupt || timing->read_index_corrupt) {
            return std::nullopt;
        }
        m_outputLatencyNanoseconds = timing->sink_usec * 1000;
        const double bytesPerNanosecond = kRate * static_cast<double>(kBytesPerFrame) / 1e9;
        const double elapsed =
            timing->playing ? static_cast<double>(pa_timeval_age(&timing->timestamp)) * 1000.0
                            : 0.0;
        const double ahead =
            static_cast<double>(timing->write_index - timing->read_index) / bytesPerNanosecond -
            elapsed;
        const double heard = static_cast<double>(now) + std::max(0.0, ahead) +
                             static_cast<double>(m_outputLatencyNanoseconds);
        return static_cast<uint64_t>(std::llround(heard));
    }

    void discard() {
        if (!m_stream || pa_stream_get_state(m_stream) != PA_STREAM_READY) {
            return;
        }
        if (pa_operation* flushing = pa_stream_flush(m_stream, nullptr, nullptr)) {
            pa_operation_unref(flushing);
        }
        if (pa_operation* updating = pa_stream_update_timing_info(m_stream, nullptr, nullptr)) {
            pa_operation_unref(updating);
        }
        m_heardBase.reset();
    }

    struct HeardBase {
        uint64_t host = 0;
        uint64_t written = 0;
    };

    pa_mainloop* m_mainloop;
    HostClock::NowFunction m_now;
    Source* m_source;
    StateReport m_report;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    std::optional<State> m_state;
    bool m_failed = false;
    QString m_failure;
    std::optional<uint64_t> m_retryAt;
    uint64_t m_written = 0;
    std::optional<HeardBase> m_heardBase;
    uint64_t m_outputLatencyNanoseconds = 0;
};

SystemAudioOutputDevice::SystemAudioOutputDevice(HostClock::NowFunction now)
    : m_now(std::move(now)) {}

SystemAudioOutputDevice::~SystemAudioOutputDevice() {
    close();
}

QAudioFormat SystemAudioOutputDevice::format() const {
    QAudioFormat format;
    format.setSampleRate(kRate);
    format.setChannelCount(kChannels);
    format.setSampleFormat(QAudioFormat::Float);
    return format;
}

void SystemAudioOutputDevice::open(Source* source, StateReport report) {
    if (m_thread.joinable()) {
        return;
    }
    m_mainloop = pa_mainloop_new();
    if (!m_mainloop) {
        report(State::unavailable, QStringLiteral("no-main-loop"));
        return;
    }
    m_quitting = false;
    m_connection = std::make_unique<Connection>(m_mainloop, m_now, source, std::move(report));
    m_thread = std::thread([this] {
        // The server asks for sound in time only if this thread answers in time.
        ThreadPriority::raiseCurrentThread();
        m_connection->run(m_quitting, m_discarding);
    });
}

void SystemAudioOutputDevice::close() {
    if (!m_thread.joinable()) {
        return;
    }
    m_quitting = true;
    pa_mainloop_wakeup(m_mainloop);
    m_thread.join();
    m_connection.reset();
    pa_mainloop_free(m_mainloop);
    m_mainloop = nullptr;
}

void SystemAudioOutputDevice::discardQueued() {
    if (!m_thread.joinable()) {
        return;
    }
    m_discarding = true;
    pa_mainloop_wakeup(m_mainloop);
}
