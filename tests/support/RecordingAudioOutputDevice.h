#pragma once

#include "Platform/HostClock.h"
#include "Platform/Movie/AudioOutputDevice.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// An audio output device that listens as a sound card plays: from its start it takes from the
// source, on a thread of its own, every sample whose time has come on the host clock (48 kHz,
// stereo, float), silence where the source has none ready, and keeps the first channel as heard
// at the volume set then. What every device of a test heard goes into one shared Log: a take per
// start, with the host time its first sample was heard, when it stopped and what it heard.
class RecordingAudioOutputDevice : public AudioOutputDevice {
public:
    static constexpr int kRate = 48000;

    struct Take {
        // The device's number in the log, and what its owner said it played when it started.
        int device = 0;
        QString playing;
        uint64_t startHostNanoseconds = 0;
        // None while it still plays.
        std::optional<uint64_t> stopHostNanoseconds;
        // Sample i was heard at startHostNanoseconds + i / kRate seconds.
        std::vector<float> samples;

        uint64_t hostTimeOfSample(int64_t index) const {
            return startHostNanoseconds +
                   static_cast<uint64_t>(index) * 1'000'000'000ull / static_cast<uint64_t>(kRate);
        }
    };

    class Log {
    public:
        std::vector<Take> takes() const;
        void clear();

    private:
        friend class RecordingAudioOutputDevice;
        int newDevice();
        size_t begin(int device, const QString& playing, uint64_t host);
        void append(size_t take, const std::vector<float>& samples);
        void end(size_t take, uint64_t host);

        mutable std::mutex m_mutex;
        int m_devices = 0;
        // Takes cleared away keep their places, so that a device goes on writing into its own.
        size_t m_cleared = 0;
        std::vector<Take> m_takes;
    };

    // `playing` says, at each start, what the device plays (the movie's path, say).
    RecordingAudioOutputDevice(std::shared_ptr<Log> log, HostClock::NowFunction now,
                               std::function<QString()> playing = {});
    ~RecordingAudioOutputDevice() override;

    std::optional<QAudioFormat> format() override;
    void start(QIODevice* source, float volume) override;
    void setVolume(float volume) override { m_volume = volume; }
    void stop() override;

private:
    void listen(QIODevice* source, size_t take, uint64_t startHost);

    std::shared_ptr<Log> m_log;
    HostClock::NowFunction m_now;
    std::function<QString()> m_playing;
    int m_number = 0;
    std::atomic<float> m_volume{1.0f};
    std::atomic<bool> m_stopping{false};
    // When stop() was called: what was due until then was heard.
    std::atomic<uint64_t> m_stopHost{0};
    std::optional<size_t> m_take;
    std::thread m_listener;
};
