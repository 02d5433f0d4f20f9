// HUI ping round trip over a private JACK server (dummy backend, 256-frame
// periods), through the virtual MIDI device and, side by side in the same run,
// through a bare RtMidi echo (input callback straight to output): the floor that
// JACK itself sets, one or two periods. Pings alternate between the two and start
// at random phases of the JACK cycle. Goal: device median ≤ 1.1 × echo median.
#include "Midi/VirtualMIDIDevice.h"
#include "Platform/HostClock.h"
#include "Platform/RtMidiVirtualPort.h"
#include "support/JackServerGuard.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>

namespace {

constexpr int pingCount = 500;

// The DAW side: sends a ping and waits for the first reply, timing it with the
// host clock read in the reply's callback.
class Peer {
public:
    explicit Peer(const std::string& portName)
        : m_input(RtMidi::UNIX_JACK, "Orsan Bench Peer")
        , m_output(RtMidi::UNIX_JACK, "Orsan Bench Peer") {
        m_input.ignoreTypes(false, false, false);
        m_input.setCallback(&Peer::received, this);
        m_input.openPort(findPort(m_input, portName), "in");
        m_output.openPort(findPort(m_output, portName), "out");
    }

    // Round trip in nanoseconds, or nothing after a second without reply.
    std::optional<uint64_t> ping() {
        static const std::vector<unsigned char> message{0x90, 0x00, 0x00};
        std::unique_lock lock(m_mutex);
        m_replyTime.reset();
        const uint64_t sent = HostClock::nowNanoseconds();
        m_output.sendMessage(&message);
        if (!m_replied.wait_for(lock, std::chrono::seconds(1),
                                [this] { return m_replyTime.has_value(); })) {
            return std::nullopt;
        }
        return *m_replyTime - sent;
    }

private:
    static unsigned findPort(RtMidi& midi, const std::string& name) {
        const std::string suffix = ":" + name;
        for (unsigned i = 0; i < midi.getPortCount(); ++i) {
            const std::string port = midi.getPortName(i);
            if (port.size() >= suffix.size() &&
                port.compare(port.size() - suffix.size(), suffix.size(), suffix) == 0) {
                return i;
            }
        }
        throw RtMidiError("no port named " + name);
    }

    static void received(double, std::vector<unsigned char>* message, void* self) {
        const uint64_t now = HostClock::nowNanoseconds();
        auto* peer = static_cast<Peer*>(self);
        if (message->size() == 3 && (*message)[2] == 0x7F) {
            std::lock_guard lock(peer->m_mutex);
            if (!peer->m_replyTime) {
                peer->m_replyTime = now;
            }
            peer->m_replied.notify_one();
        }
    }

    RtMidiIn m_input;
    RtMidiOut m_output;
    std::mutex m_mutex;
    std::condition_variable m_replied;
    std::optional<uint64_t> m_replyTime;
};

// The floor: whatever arrives goes straight back, answered as the device answers a ping.
class BareEcho {
public:
    explicit BareEcho(const std::string& portName)
        : m_input(RtMidi::UNIX_JACK, "Orsan Bench Echo")
        , m_output(RtMidi::UNIX_JACK, "Orsan Bench Echo") {
        m_output.openVirtualPort(portName);
        m_input.ignoreTypes(false, false, false);
        m_input.setCallback(&BareEcho::received, this);
        m_input.openVirtualPort(portName);
    }

private:
    static void received(double, std::vector<unsigned char>*, void* self) {
        static const unsigned char reply[3] = {0x90, 0x00, 0x7F};
        static_cast<BareEcho*>(self)->m_output.sendMessage(reply, sizeof reply);
    }

    RtMidiIn m_input;
    RtMidiOut m_output;
};

double milliseconds(uint64_t nanoseconds) {
    return static_cast<double>(nanoseconds) / 1e6;
}

uint64_t median(std::vector<uint64_t> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_PingRoundTripDeviceVersusBareEcho(benchmark::State& state) {
    JackServerGuard jack;
    if (!jack.isRunning()) {
        state.SkipWithError(jack.errorText().toStdString().c_str());
        return;
    }
    // The device hands packets to the main thread's event loop; the pings are answered
    // without it, which is what is measured. Its ring of packets is part of the path.
    static int argc = 1;
    static char name[] = "VirtualMidiPingBench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    auto device = VirtualMIDIDevice::create(
        QStringLiteral("Orsan"), [](OrsanDebugCommand) {},
        [](std::span<const uint8_t> bytes, uint64_t hostTime,
           const HUITimeDisplayDecoder::Snapshot&) {
            benchmark::DoNotOptimize(bytes.data());
            benchmark::DoNotOptimize(hostTime);
        },
        VirtualMIDIDevice::Options{[](const QString& portName, const QString& clientName,
                                      VirtualMidiPort::ReceiveFunction receive) {
                                       return RtMidiVirtualPort::open(
                                           portName, clientName, std::move(receive),
                                           {VirtualMidiPort::Backend::jack});
                                   },
                                   HostClock::system(),
                                   {},
                                   MidiInputHandOver::standardCapacity,
                                   {},
                                   {}});
    if (!device) {
        state.SkipWithError(device.error().errorDescription().toStdString().c_str());
        return;
    }

    std::vector<uint64_t> deviceTimes;
    std::vector<uint64_t> echoTimes;
    try {
        BareEcho echo("Orsan Echo");
        Peer devicePeer("Orsan");
        Peer echoPeer("Orsan Echo");
        // New connections take effect from the next process cycles.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));

        std::mt19937 random(20240611);
        std::uniform_int_distribution<int> phase(0, 5333); // one period, in microseconds
        for (auto _ : state) {
            for (int i = 0; i < pingCount; ++i) {
                for (Peer* peer : {&devicePeer, &echoPeer}) {
                    std::this_thread::sleep_for(std::chrono::microseconds(phase(random)));
                    const auto roundTrip = peer->ping();
                    if (!roundTrip) {
                        state.SkipWithError("a ping got no reply within a second");
                        return;
                    }
                    (peer == &devicePeer ? deviceTimes : echoTimes).push_back(*roundTrip);
                }
            }
        }
    } catch (const RtMidiError& error) {
        state.SkipWithError(error.getMessage().c_str());
        return;
    }

    const uint64_t deviceMedian = median(deviceTimes);
    const uint64_t echoMedian = median(echoTimes);
    state.counters["device_median_ms"] = milliseconds(deviceMedian);
    state.counters["device_max_ms"] =
        milliseconds(*std::max_element(deviceTimes.begin(), deviceTimes.end()));
    state.counters["echo_median_ms"] = milliseconds(echoMedian);
    state.counters["echo_max_ms"] =
        milliseconds(*std::max_element(echoTimes.begin(), echoTimes.end()));
    state.counters["median_ratio"] =
        static_cast<double>(deviceMedian) / static_cast<double>(echoMedian);
    state.counters["pings"] = static_cast<double>(deviceTimes.size());
}

} // namespace

BENCHMARK(BM_PingRoundTripDeviceVersusBareEcho)->Iterations(1)->Unit(benchmark::kMillisecond);
