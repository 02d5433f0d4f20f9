#pragma once

#include "Platform/HostClock.h"
#include "Platform/Movie/AudioOutputDevice.h"

#include <atomic>
#include <memory>
#include <thread>

struct pa_mainloop;

// The desktop's sound server (PulseAudio, or PipeWire through its PulseAudio service), on its
// default output: one playback stream of float stereo at 48 kHz, which the server converts to what
// its output takes. Everything that speaks to the server runs on a thread of the device's own,
// with a main loop of its own, so the caller never waits for the server, and nothing the server
// does reaches the caller's event loop.
//
// The time each sample is heard is what the server reports for the stream (what it holds, and its
// output's own latency), so the source can give every sample its place on the host clock. Where
// no server answers, or it goes away or drops the stream, the device says so once and connects
// again every second until one plays the stream.
class SystemAudioOutputDevice : public AudioOutputDevice {
public:
    static constexpr int kRate = 48000;
    static constexpr int kChannels = 2;

    explicit SystemAudioOutputDevice(HostClock::NowFunction now = HostClock::system());
    ~SystemAudioOutputDevice() override;

    QAudioFormat format() const override;
    void open(Source* source, StateReport report) override;
    void close() override;
    void discardQueued() override;

private:
    class Connection;

    HostClock::NowFunction m_now;
    pa_mainloop* m_mainloop = nullptr;
    std::unique_ptr<Connection> m_connection;
    std::atomic<bool> m_quitting{false};
    std::atomic<bool> m_discarding{false};
    std::thread m_thread;
};
