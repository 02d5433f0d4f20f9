#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// Records what a PulseAudio sink plays, from its monitor, as float stereo at 48 kHz, keeping the
// first channel, each sample with the host time (HostClock) it was played at: the server's account
// of how long ago what is read was played, the median of every read's. A server that goes away ends
// a part of the recording; the recorder connects again and begins the next part when it is back.
class PulseMonitorRecorder {
public:
    static constexpr int kRate = 48000;

    struct Part {
        std::vector<float> samples;
        // Sample i was played at firstHostNanoseconds + i / kRate seconds.
        uint64_t firstHostNanoseconds = 0;

        uint64_t hostTimeOfSample(int64_t index) const {
            return firstHostNanoseconds +
                   static_cast<uint64_t>(index) * 1'000'000'000ull / static_cast<uint64_t>(kRate);
        }
        // The index of the sample played at the host time (before 0 or past the end where it
        // lies outside).
        int64_t sampleAt(uint64_t hostNanoseconds) const;
    };

    // `server`: as PULSE_SERVER takes it; `sink`: the sink whose monitor is recorded.
    PulseMonitorRecorder(QString server, QString sink);
    ~PulseMonitorRecorder();

    // The parts so far, each as far as it was read.
    std::vector<Part> parts() const;
    // Whether a part is being recorded now.
    bool isRecording() const { return m_recording.load(); }

private:
    struct Reading {
        Part part;
        // For each read: the host time the first sample of the part would have been played at,
        // by that read's account.
        std::vector<uint64_t> accounts;
    };
    void record();

    QString m_server;
    QString m_sink;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_recording{false};
    mutable std::mutex m_mutex;
    std::vector<Reading> m_readings;
    std::thread m_thread;
};
