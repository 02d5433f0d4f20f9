#pragma once

#include "Platform/HostClock.h"
#include "Platform/Movie/MoviePlayer.h"
#include "Platform/Movie/PlaybackAnchor.h"

#include <QAudioFormat>
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <thread>

class QAudioSink;

// The sound of one movie's audio track through the default audio output, started
// on the player's host-clock anchor: the sample heard when the output starts is the
// one of the item time the clock shows then. Decoding runs on a thread of its own;
// the sink pulls from a small buffer on the main thread.
//
// Without an output device the output stays silent and says so once per process
// in the log. A movie whose sound cannot be decoded stays silent too, and the log says
// which step failed and why.
class MovieAudioOutput : public QObject {
    Q_OBJECT
public:
    explicit MovieAudioOutput(HostClock::NowFunction now, QObject* parent = nullptr);
    ~MovieAudioOutput() override;

    void setDiagnosticLog(MoviePlayer::DiagnosticLog log) { m_log = std::move(log); }
    // 0 is silence; applied at once, also while playing.
    void setVolume(float volume);
    // Plays the track from the item time the anchor gives for the present moment.
    // The same file, track and anchor again change nothing.
    void start(const QString& path, int32_t trackID, PlaybackAnchor anchor);
    void stop();
    bool isPlaying() const { return m_playing; }

    // Whether the missing device was reported already in this process.
    static bool hasReportedMissingDevice();

private:
    class PcmBuffer;

    // Runs on the decode thread; every failure leaves a line in the log.
    void decodeLoop(QString path, int32_t trackID, PlaybackAnchor anchor, QAudioFormat format);
    void logFromDecodeThread(const QString& line);

    HostClock::NowFunction m_now;
    MoviePlayer::DiagnosticLog m_log;
    float m_volume = 1.0f;
    bool m_playing = false;
    QString m_path;
    int32_t m_trackID = -1;
    PlaybackAnchor m_anchor;
    std::unique_ptr<QAudioSink> m_sink;
    std::shared_ptr<PcmBuffer> m_buffer;
    std::atomic<bool> m_stopDecoding{false};
    std::thread m_decoder;
};
