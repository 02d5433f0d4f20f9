#pragma once

#include "Platform/HostClock.h"
#include "Platform/Movie/AudioOutputDevice.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// What a RecordingAudioOutputDevice holds before it is heard.
struct RecordingAudioOutputLatency {
    // Between the last of the queue and the ear: never dropped.
    uint64_t outputNanoseconds = 5'000'000;
    // What the device asks for ahead, which a discard drops.
    uint64_t queuedNanoseconds = 20'000'000;
};

// An audio output device that listens as a sound server plays: from its opening it plays without
// a break on a thread of its own (48 kHz, stereo, float), holding what it asked of its source for a
// while before it is heard, as a server does: the output's own latency, which nothing drops, and a
// queue after it, which a discard drops and asks for again. It keeps the first channel of
// every sample as it was heard, at the host time it was heard. What every device of a test heard
// goes into one shared Log: a take per opening, from its first sample to its closing.
class RecordingAudioOutputDevice : public AudioOutputDevice {
public:
    static constexpr int kRate = 48000;

    using Latency = RecordingAudioOutputLatency;

    struct Take {
        int device = 0;
        // Sample i was heard at hostTimeOfSample(i).
        uint64_t startHostNanoseconds = 0;
        // When the device was closed; none while it is open.
        std::optional<uint64_t> stopHostNanoseconds;
        std::vector<float> samples;

        uint64_t hostTimeOfSample(int64_t index) const {
            return openHostNanoseconds + static_cast<uint64_t>(firstSample + index) *
                                             1'000'000'000ull / static_cast<uint64_t>(kRate);
        }

        // Where the device's count of samples began, and where in it this take begins.
        uint64_t openHostNanoseconds = 0;
        int64_t firstSample = 0;
    };

    class Log {
    public:
        // Everything heard since the last clear, a take per opening of a device.
        std::vector<Take> takes() const;
        // The stretches of sound heard since the last clear, of every device, in the order they
        // began: each runs from its first sample that is not silence to its last, with `padding`
        // samples of the silence around it, and ends where `gap` samples of silence follow.
        std::vector<Take> stretches(int64_t gap = kRate / 100, int64_t padding = kRate / 200) const;
        // What was heard so far is forgotten; the devices go on.
        void clear();

    private:
        friend class RecordingAudioOutputDevice;
        int newDevice();
        size_t begin(int device, uint64_t openHost);
        void append(size_t take, const float* samples, size_t count);
        void end(size_t take, uint64_t host);

        mutable std::mutex m_mutex;
        int m_devices = 0;
        std::vector<Take> m_takes;
    };

    RecordingAudioOutputDevice(std::shared_ptr<Log> log, HostClock::NowFunction now,
                               Latency latency = {});
    ~RecordingAudioOutputDevice() override;

    QAudioFormat format() const override;
    void open(Source* source, StateReport report) override;
    void close() override;
    // Drops what lies past the output as of the moment it is asked, as a server that gets the
    // processor does, however late this device's own thread comes to it.
    void discardQueued() override;

    // As a server that goes away and comes back: while unavailable the device says so, asks its
    // source for nothing and is heard as silence.
    void setAvailable(bool available) { m_available = available; }

private:
    void listen(Source* source, StateReport report, size_t take, uint64_t openHost);

    std::shared_ptr<Log> m_log;
    HostClock::NowFunction m_now;
    Latency m_latency;
    int m_number = 0;
    std::atomic<bool> m_stopping{false};
    // The host time of the earliest discard not yet carried out; 0 for none.
    std::atomic<uint64_t> m_discardAsked{0};
    std::atomic<bool> m_available{true};
    // When close() was called: what was due until then was heard.
    std::atomic<uint64_t> m_stopHost{0};
    std::optional<size_t> m_take;
    std::thread m_listener;
};
