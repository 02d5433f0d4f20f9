#pragma once

#include "Platform/MediaTime.h"
#include "Timecode/FrameRate.h"

#include <QString>
#include <QUuid>
#include <cstdint>
#include <functional>
#include <optional>

// What the playback sync controller needs of the picture player, and nothing more:
// the player engine implements it, and tests drive the controller with a scripted
// one. Items are timeline slots, named by slot identifier; a file is an absolute
// local path. Every call belongs to the main thread.
class PlaybackEngineInterface {
public:
    // Receives whether the anchor seek landed, how long it took and the item time it
    // landed on (invalid when it did not run).
    using AnchorCompletion =
        std::function<void(bool finished, double latencyMilliseconds, MediaTime landed)>;

    virtual ~PlaybackEngineInterface();

    // Makes the item current in the active lane. True when no loading was needed
    // (the active lane already held it, or the standby lane held it and was handed
    // over); false when the file had to be loaded. Clears the boundary text. `movieRate`
    // is the rate the item's frames are counted at, the movie's own.
    virtual bool activate(const QUuid& itemID, const QString& path,
                          const std::optional<FrameRate>& movieRate) = 0;
    // Loads and quietly pre-rolls the item in the standby lane at the given item
    // time; without an item or a file, releases the standby lane.
    virtual void prepareStandby(const std::optional<QUuid>& itemID,
                                const std::optional<QString>& path, MediaTime at,
                                const std::optional<FrameRate>& movieRate) = 0;
    // Exact seek of the active lane; sound only when scrub audio is allowed both here
    // and by the audio settings.
    virtual void seekExactly(MediaTime to, int64_t frame, bool allowsScrubAudio) = 0;
    // Cancels pending seeks, pauses and seeks exactly as the anchor of a play start.
    // The completion comes later on the main thread, or at once (finished false,
    // latency 0, invalid time) when the active lane has no item. A seek that a later
    // seek, pause, activation or load supersedes never delivers its completion.
    virtual void seekForPlaybackAnchor(MediaTime to, int64_t frame,
                                       AnchorCompletion completion) = 0;
    // Plays at rate 1 so that anchorTime falls on the host time; a host time in the
    // past starts at once at the item time of the present moment.
    virtual void startPlayback(MediaTime anchorTime, uint64_t anchorHostTimeNanoseconds) = 0;
    virtual void pauseAndCancelPendingSeeks(const QString& reason) = 0;
    // No sound from the active lane while the DAW stands outside the pictures, unless it plays
    // its item's sound ahead of the item (playAhead).
    virtual void silenceActive() = 0;

    // --- the sound a movie puts before its first picture ---
    // Where the sound of the item begins on the item's timeline, when it begins before the item's
    // first picture, the audio settings let it be heard and a lane holds the item ready (the
    // standby lane, or the active lane while the DAW stands outside the pictures); none otherwise.
    virtual std::optional<MediaTime> soundAheadOf(const QUuid& itemID) const = 0;
    // Plays the lane that holds the item from before its start, so that item time anchorTime
    // (before 0) falls on the host time: the item's sound is heard at its place while nothing of
    // its picture is seen (the standby lane is never shown; the active lane only holds the item
    // while the DAW stands outside the pictures, where the picture is covered). activate() for
    // the item goes on with the lane as it plays. Anything else asked of the active lane, or of
    // the lane that plays ahead, stops it first; so does playing another lane ahead.
    virtual void playAhead(const QUuid& itemID, MediaTime anchorTime,
                           uint64_t anchorHostTimeNanoseconds) = 0;
    // The lane that plays ahead falls silent and stands at its item's start again.
    virtual void stopPlayingAhead() = 0;
    // Whether the active lane plays from this anchor (a play start from it goes on as it is).
    virtual bool isPlayingFrom(MediaTime anchorTime, uint64_t anchorHostTimeNanoseconds) const = 0;

    // The observable boundary text ("Before video start", …) and the frame of the
    // active lane's last finished exact seek; the controller clears and sets them at
    // boundaries.
    virtual std::optional<QString> boundaryStatus() const = 0;
    virtual void setBoundaryStatus(const std::optional<QString>& status) = 0;
    virtual std::optional<int64_t> lastCompletedFrame() const = 0;
    virtual void setLastCompletedFrame(const std::optional<int64_t>& frame) = 0;

    // The item time of the active lane's player now: the requested time while paused,
    // the time the host clock asks for while playing.
    virtual MediaTime playerCurrentTime() const = 0;
    // Where the active lane's picture stood at an instant of the host clock that may lie in the
    // past: while playing, the item time its clock gives for that instant, unless decoding had
    // fallen behind the clock then and the picture showed an earlier frame (the start of that
    // frame; see MoviePlayer::pictureTimeAtHostTime). What drift is measured by.
    virtual MediaTime playerTimeAtHostTime(uint64_t hostTimeNanoseconds) const = 0;
};
