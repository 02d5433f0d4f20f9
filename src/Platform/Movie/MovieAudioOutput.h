#pragma once

#include "Platform/HostClock.h"
#include "Platform/MediaTime.h"
#include "Platform/Movie/AudioOutputDevice.h"
#include "Platform/Movie/MoviePlayer.h"
#include "Platform/Movie/PlaybackAnchor.h"

#include <QAudioFormat>
#include <QObject>
#include <QString>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>

// The sound of one movie's audio track through an audio output device (the system's default
// output unless another is given). Played on the player's host-clock anchor: the sample heard
// when the output starts is the one of the item time the clock shows then; or a snippet of it,
// heard once from its own start as soon as the output can play it.
//
// Decoding runs on a thread of its own, which keeps the movie open from one start to the next:
// starting again at another place costs a seek, not an opening, and never waits on that thread.
// The device pulls from a small buffer.
//
// Without an output device the output stays silent and says so once per process in the log. A
// movie whose sound cannot be decoded stays silent too, and the log says which step failed and
// why (once for that file and track, not at every start).
class MovieAudioOutput : public QObject {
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
    // Plays the track from the item time the anchor gives for the present moment.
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

    // Whether the missing device was reported already in this process.
    static bool hasReportedMissingDevice();

private:
    class PcmBuffer;
    using Source = std::variant<PlaybackAnchor, Snippet>;
    // One thing to play, handed to the decode thread.
    struct Programme {
        QString path;
        // Counts reopen(): a file opened under an earlier count is opened again.
        uint64_t opening = 0;
        int32_t trackID = -1;
        Source source;
        QAudioFormat format;
        std::shared_ptr<PcmBuffer> buffer;
    };

    void begin(const QString& path, int32_t trackID, Source source);
    // The decode thread: waits for the next programme and plays it until it ends or its buffer
    // closes. Every failure leaves a line in the log.
    void decodeThread();
    void logFromDecodeThread(const QString& line);

    HostClock::NowFunction m_now;
    std::unique_ptr<AudioOutputDevice> m_device;
    MoviePlayer::DiagnosticLog m_log;
    float m_volume = 1.0f;
    bool m_playing = false;
    QString m_path;
    int32_t m_trackID = -1;
    Source m_source;
    std::shared_ptr<PcmBuffer> m_buffer;
    uint64_t m_opening = 0;

    // Shared with the decode thread.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Programme> m_next;
    bool m_closing = false;
    bool m_quitting = false;
    // Started with the first programme.
    std::thread m_decoder;
};
