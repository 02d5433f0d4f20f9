#pragma once

#include "Platform/HostClock.h"
#include "Platform/MediaTime.h"
#include "Platform/Movie/AudioOutputDevice.h"
#include "Platform/Movie/MoviePlayer.h"
#include "Platform/Movie/PlaybackAnchor.h"

#include <QAudioFormat>
#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>
#include <vector>

// The sound of one movie's audio track through an audio output device (the system's sound server
// unless another is given). Played on the player's host-clock anchor: every sample heard is the
// one of the item time the anchor gives for the moment it is heard, the device's latency
// accounted; or a snippet of it, heard once from its own start as soon as the output can play it.
//
// The device is opened with the first sound and stays open, playing silence between sounds, for
// the output's whole life: starting, stopping or changing what plays only tells the device's
// thread, which takes its sound from a buffer the decode thread fills. Nothing here waits on the
// sound server, and nothing runs the event loop, so no start or stop ever runs inside another.
//
// Decoding runs on a thread of its own, which keeps the movie open from one start to the next:
// starting again at another place costs a seek, not an opening, and never waits on that thread.
//
// Where the sound server is missing or goes away, the output stays silent, says so once in the
// log (once for every output of the process) and through soundUnavailableChanged, and plays again
// as soon as the device can. A movie whose sound cannot be decoded stays silent too, and the log
// says which step failed and why (once for that file and track, not at every start).
class MovieAudioOutput : public QObject, private AudioOutputDevice::Source {
    Q_OBJECT
public:
    // A stretch of the track heard once, from `from` for `length`, with its edges faded in and out
    // over a few milliseconds so that cutting it out of the sound does not click, and silence
    // after it. `serial` tells one ask from the next at the same place.
    struct Snippet {
        MediaTime from;
        MediaTime length;
        uint64_t serial = 0;
        bool operator==(const Snippet&) const = default;
    };

    explicit MovieAudioOutput(HostClock::NowFunction now,
                              std::unique_ptr<AudioOutputDevice> device = nullptr,
                              QObject* parent = nullptr);
    ~MovieAudioOutput() override;

    void setDiagnosticLog(MoviePlayer::DiagnosticLog log) { m_log = std::move(log); }
    // 0 is silence; applied at once, also while playing.
    void setVolume(float volume);
    // Plays the track on the anchor: at every moment, the sample of the item time it gives then.
    // The same file, track and anchor again change nothing.
    void start(const QString& path, int32_t trackID, PlaybackAnchor anchor);
    // Plays the snippet of the track. The same file, track and snippet again change nothing.
    void play(const QString& path, int32_t trackID, Snippet snippet);
    // Whatever plays falls silent at once.
    void stop();
    // The player's item changed: the movie held open is closed (its disk may go, or the file
    // change under the same path), and the next start opens it again.
    void reopen();
    bool isPlaying() const { return m_playing; }

    // Whether the device cannot be heard now (no server, or it went away), since the output
    // first had something to play.
    bool isSoundUnavailable() const { return m_unavailable; }

signals:
    void soundUnavailableChanged(bool unavailable);

private:
    using Source = std::variant<PlaybackAnchor, Snippet>;
    // One thing to play.
    struct Programme {
        uint64_t serial = 0;
        QString path;
        // Counts reopen(): a file opened under an earlier count is opened again.
        uint64_t opening = 0;
        int32_t trackID = -1;
        Source source;
    };
    class Ring;

    void begin(const QString& path, int32_t trackID, Source source);
    void render(char* pcm, int64_t frames, uint64_t firstHeardHostNanoseconds) override;
    void onDeviceState(AudioOutputDevice::State state, const QString& reason);
    // The decode thread: waits for the next programme and decodes it into the ring until another
    // replaces it. Every failure leaves a line in the log.
    void decodeThread();
    // Writes decoded samples of the programme into the ring from `index` on, waiting for room;
    // false once another programme replaced it or the output closes.
    bool deliver(uint64_t serial, int64_t index, const float* samples, int64_t frames);
    void heardAsSoonAsPossible();
    void logFromDecodeThread(const QString& line);

    HostClock::NowFunction m_now;
    std::unique_ptr<AudioOutputDevice> m_device;
    QAudioFormat m_format;
    MoviePlayer::DiagnosticLog m_log;
    bool m_playing = false;
    bool m_deviceOpen = false;
    bool m_unavailable = false;
    QString m_path;
    int32_t m_trackID = -1;
    Source m_source;
    uint64_t m_opening = 0;
    std::atomic<float> m_volume{1.0f};

    // Shared by the main, decode and device threads.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    uint64_t m_serial = 0;
    std::optional<Programme> m_programme;
    std::unique_ptr<Ring> m_ring;
    // Where the device's sound stands in the programme it rendered last: the sample it takes
    // next, and for a snippet the host time its first sample was heard.
    uint64_t m_renderedSerial = 0;
    int64_t m_nextIndex = 0;
    uint64_t m_snippetHeardFrom = 0;
    // The device asked for the programme's sound before the decoder had any.
    bool m_waitedForSound = false;
    bool m_closing = false;
    bool m_quitting = false;
    // Started with the first programme.
    std::thread m_decoder;
};
