#pragma once

#include "Model/ModelLog.h"
#include "Platform/HostClock.h"
#include "Platform/MediaTime.h"
#include "Playback/VideoPlayerEngine.h"
#include "Timecode/FrameRate.h"

#include <QObject>
#include <QString>
#include <QUuid>
#include <cstdint>
#include <memory>
#include <optional>

class PlaybackSyncController;
class VisualTimelinePositionProvider;

// The picture's playback, the one driver of the player engine: every start, stop and seek of the
// picture goes through here. The DAW is followed by the playback sync controller this
// service owns; free run plays the picture without the DAW; the A/B switch exchanges the active
// and the compare lane, which this service keeps armed with the compare version; an emptied
// timeline unloads the lanes. What to play is decided above (the DAW's input, the timeline
// editor and its followers); this service only carries it out, and keeps the visual playhead
// clock where the picture stands.
//
// Main thread only. The engine and the clock must outlive the service.
class PlaybackService : public QObject {
    Q_OBJECT
public:
    // What free run plays: the first placement from its start while the DAW has given no
    // position (the picture the picture area already stands for), else the picture where it
    // stands.
    struct FreeRunStart {
        // The picture's rate: a player time becomes a frame of the visual clock at it.
        FrameRate pictureRate;
        // The timeline's rate: the first placement's time becomes a timeline frame at it.
        FrameRate timelineRate;
        struct Placement {
            QUuid slotID;
            // The active version's movie.
            QString url;
            int64_t timelineFrame = 0;
            MediaTime localTime;
            int64_t localFrame = 0;
            // The rate the movie's frames are counted at.
            std::optional<FrameRate> movieRate;
        };
        std::optional<Placement> firstPlacement;
    };

    PlaybackService(VideoPlayerEngine& engine, VisualTimelinePositionProvider& visualTimeline,
                    HostClock::NowFunction now, ModelLog log, QObject* parent = nullptr);
    ~PlaybackService() override;

    // Routes the sync controller's lines to the log and reports its status and active slot.
    void start();

    VideoPlayerEngine& engine() const { return m_engine; }
    // Follows the DAW; made on first use, then kept.
    PlaybackSyncController& syncController();

    // --- free run ---
    // The active movie plays at normal speed; the roll of a first placement begins once its
    // first frame is in, so that it is shown and the frames after it follow.
    void startFreeRun(const FreeRunStart& start);
    // The picture stops where it stands; the visual clock stands on the same frame.
    void stopFreeRun(const FrameRate& pictureRate, const FrameRate& timelineRate);

    // --- the A/B lanes ---
    // Exchanges the active and the compare lane; false (and no change) without an armed
    // compare lane that holds a movie.
    bool swapWithCompare();
    // The compare lane holds the version where the active picture stands. Armed as it stands,
    // it already follows the active lane and is left alone: arming it again would seek it again.
    void armCompare(const QUuid& versionID, const QString& url, const QUuid& slotID,
                    const QUuid& activeVersionID, const std::optional<FrameRate>& movieRate);
    void releaseCompare();
    // Empties every lane: the timeline was cleared.
    void unload();

signals:
    // The sync controller's status text ("Stopped", …) and last measured drift in frames.
    void syncStatusChanged(const QString& status, std::optional<double> driftFrames);
    // The DAW's playhead entered another slot.
    void activeSlotChanged(const QUuid& slotID);

private:
    // A free run started without a DAW position plays the first placement: where that begins on
    // the timeline and in its movie, so the visual playhead can stand on the timeline.
    struct FreeRunPlacement {
        int64_t timelineFrame = 0;
        MediaTime localTime;
    };

    VideoPlayerEngine& m_engine;
    VisualTimelinePositionProvider& m_visualTimeline;
    HostClock::NowFunction m_now;
    ModelLog m_log;
    // Counts the starts and stops of free run: a start that waits for its first frame acts only
    // while no later start or stop came.
    uint64_t m_freeRunGeneration = 0;
    std::optional<FreeRunPlacement> m_freeRunPlacement;
    // Refers to the engine and the visual clock, so it goes first.
    std::unique_ptr<PlaybackSyncController> m_syncController;
};
