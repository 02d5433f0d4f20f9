#include "Platform/Movie/SystemAudioOutputDevice.h"
#include "Platform/HostClock.h"
#include "support/PulseMonitorRecorder.h"
#include "support/PulseServerGuard.h"
#include "support/ScopedEnvironmentVariable.h"

#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <iostream>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr uint64_t ms = 1'000'000;

// Gives a click of 1 ms every 100 ms of the host clock from `origin` on, at the moment the device
// says each sample is heard; silence from `silentFrom` on. Counts what it was asked for.
class ClickSource : public AudioOutputDevice::Source {
public:
    explicit ClickSource(uint64_t origin)
        : m_origin(origin) {}

    void render(char* pcm, int64_t frames, uint64_t firstHeard) override {
        auto* out = reinterpret_cast<float*>(pcm);
        const uint64_t silentFrom = m_silentFrom.load();
        for (int64_t i = 0; i < frames; ++i) {
            const uint64_t heard =
                firstHeard + static_cast<uint64_t>(i) * 1'000'000'000ull /
                                 static_cast<uint64_t>(SystemAudioOutputDevice::kRate);
            const bool click =
                heard >= m_origin && heard < silentFrom && (heard - m_origin) % (100 * ms) < 1 * ms;
            out[2 * i] = out[2 * i + 1] = click ? 0.5f : 0.0f;
        }
        m_rendered += frames;
    }

    void silenceFrom(uint64_t host) { m_silentFrom = host; }
    int64_t rendered() const { return m_rendered.load(); }

private:
    uint64_t m_origin;
    std::atomic<uint64_t> m_silentFrom{UINT64_MAX};
    std::atomic<int64_t> m_rendered{0};
};

struct States {
    std::mutex mutex;
    std::vector<AudioOutputDevice::State> seen;

    AudioOutputDevice::StateReport report() {
        return [this](AudioOutputDevice::State state, const QString&) {
            std::lock_guard lock(mutex);
            seen.push_back(state);
        };
    }
    std::optional<AudioOutputDevice::State> last() {
        std::lock_guard lock(mutex);
        return seen.empty() ? std::nullopt : std::optional(seen.back());
    }
    bool waitFor(AudioOutputDevice::State state, int milliseconds) {
        QElapsedTimer timer;
        timer.start();
        while (last() != state) {
            if (timer.elapsed() > milliseconds) {
                return false;
            }
            QThread::msleep(5);
        }
        return true;
    }
};

// Where each click lies in what the monitor recorded, against the moment the source gave it for:
// the offsets in milliseconds, later positive.
std::vector<double> clickOffsets(const PulseMonitorRecorder::Part& part, uint64_t origin) {
    std::vector<double> offsets;
    for (size_t i = 1; i < part.samples.size(); ++i) {
        if (part.samples[i] > 0.25f && part.samples[i - 1] <= 0.25f) {
            const uint64_t heard = part.hostTimeOfSample(static_cast<int64_t>(i));
            if (heard < origin) {
                continue;
            }
            const int64_t since = static_cast<int64_t>((heard - origin) % (100 * ms));
            const int64_t offset = since > static_cast<int64_t>(50 * ms)
                                       ? since - static_cast<int64_t>(100 * ms)
                                       : since;
            offsets.push_back(static_cast<double>(offset) / 1e6);
        }
    }
    return offsets;
}

double largest(const std::vector<double>& values) {
    double most = 0;
    for (const double value : values) {
        most = std::max(most, std::abs(value));
    }
    return most;
}

} // namespace

// Where no sound server answers, opening and closing return at once and the device says it cannot
// be heard, and asks the source for nothing.
TEST(SystemAudioOutputDevice, WithoutAServerItSaysSoAndNeverWaits) {
    ScopedEnvironmentVariable server("PULSE_SERVER", "unix:/nonexistent/orsan-no-server");
    ClickSource source(HostClock::nowNanoseconds());
    States states;
    SystemAudioOutputDevice device;
    QElapsedTimer timer;
    timer.start();
    device.open(&source, states.report());
    device.discardQueued();
    EXPECT_LT(timer.elapsed(), 100) << "opening waited for the server";
    EXPECT_TRUE(states.waitFor(AudioOutputDevice::State::unavailable, 5000));
    timer.restart();
    device.close();
    EXPECT_LT(timer.elapsed(), 1000) << "closing waited";
    EXPECT_EQ(source.rendered(), 0);
}

// Through a real server: every click is heard at the host time the device said its samples would
// be heard (the stream's and the output's latency accounted); a discard drops what the server held,
// so a change is heard at once; a server killed and started again is said to be gone and then
// plays again, the clicks again at their times.
TEST(SystemAudioOutputDeviceOnTheRealClock, EachSampleIsHeardWhenItSaysAndTheServerMayComeAndGo) {
    PulseServerGuard pulse;
    ASSERT_TRUE(pulse.isRunning()) << pulse.errorText().toStdString();
    auto recorder = std::make_unique<PulseMonitorRecorder>(
        pulse.serverString(), QString::fromLatin1(PulseServerGuard::kSink));
    const uint64_t origin = HostClock::nowNanoseconds() + 300 * ms;
    ClickSource source(origin);
    States states;
    SystemAudioOutputDevice device;
    device.open(&source, states.report());
    ASSERT_TRUE(states.waitFor(AudioOutputDevice::State::playing, 5000));
    QThread::msleep(1500);

    auto parts = recorder->parts();
    ASSERT_EQ(parts.size(), 1u);
    const std::vector<double> offsets = clickOffsets(parts.front(), origin);
    std::cout << offsets.size() << " clicks heard, largest offset " << largest(offsets) << " ms\n";
    EXPECT_GE(offsets.size(), 10u);
    // The server's and the monitor's accounts of the time agree to a few milliseconds.
    EXPECT_LT(largest(offsets), 10.0);

    // What the server held dropped, and asked for again: the clicks go on at their times.
    const uint64_t discarded = HostClock::nowNanoseconds();
    device.discardQueued();
    QThread::msleep(1000);
    {
        PulseMonitorRecorder::Part after = recorder->parts().back();
        const int64_t from = std::max<int64_t>(0, after.sampleAt(discarded));
        after.firstHostNanoseconds = after.hostTimeOfSample(from);
        after.samples.erase(after.samples.begin(), after.samples.begin() + from);
        const std::vector<double> kept = clickOffsets(after, origin);
        std::cout << kept.size() << " clicks heard after a discard, largest offset "
                  << largest(kept) << " ms\n";
        EXPECT_GE(kept.size(), 8u);
        EXPECT_LT(largest(kept), 10.0);
    }

    // Silent from a moment on, and what the server already held of the clicks dropped: nothing is
    // heard past the moment by more than the output's own latency.
    const uint64_t silentFrom = HostClock::nowNanoseconds();
    source.silenceFrom(silentFrom);
    device.discardQueued();
    QThread::msleep(400);
    parts = recorder->parts();
    const PulseMonitorRecorder::Part& part = parts.back();
    int64_t lastClick = -1;
    for (size_t i = 0; i < part.samples.size(); ++i) {
        lastClick = part.samples[i] > 0.25f ? static_cast<int64_t>(i) : lastClick;
    }
    ASSERT_GE(lastClick, 0);
    const double heardAfterMs =
        (static_cast<double>(part.hostTimeOfSample(lastClick)) - static_cast<double>(silentFrom)) /
        1e6;
    std::cout << "last click heard " << heardAfterMs << " ms after the discard\n";
    EXPECT_LT(heardAfterMs, 20.0);

    // The server goes away and comes back.
    source.silenceFrom(UINT64_MAX);
    pulse.kill();
    EXPECT_TRUE(states.waitFor(AudioOutputDevice::State::unavailable, 5000));
    // The recording starts again with the server, as the device connects again to it.
    recorder.reset();
    QThread::msleep(500);
    ASSERT_TRUE(pulse.start()) << pulse.errorText().toStdString();
    recorder = std::make_unique<PulseMonitorRecorder>(pulse.serverString(),
                                                      QString::fromLatin1(PulseServerGuard::kSink));
    const uint64_t restarted = HostClock::nowNanoseconds();
    ASSERT_TRUE(states.waitFor(AudioOutputDevice::State::playing, 5000));
    std::cout << "playing again " << (HostClock::nowNanoseconds() - restarted) / 1e6
              << " ms after the server was back\n";
    QThread::msleep(1500);
    parts = recorder->parts();
    ASSERT_FALSE(parts.empty());
    // The clicks go on at their own times, every 100 ms from the source's origin.
    const std::vector<double> again = clickOffsets(parts.back(), origin);
    std::cout << again.size() << " clicks heard from the new server, largest offset "
              << largest(again) << " ms\n";
    EXPECT_GE(again.size(), 5u);
    EXPECT_LT(largest(again), 10.0);
    device.close();
}
