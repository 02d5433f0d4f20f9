#pragma once

#include "Platform/HostClock.h"
#include "Platform/MediaTime.h"
#include "Platform/Movie/VideoFrame.h"

#include <QObject>
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// One movie player: one movie file at a time, exact seeks, a timed start on the
// host clock and the frame that the video surface draws.
//
// Every member function except frameAtHostTime() belongs to the main thread.
// Status changes, track changes and seek completions arrive on the main thread
// through the event loop, never synchronously from inside a call.
//
// Item time 0 is the origin the movie's picture and its sound share (see MovieTimeline): where
// its picture begins to be presented.
class MoviePlayer : public QObject {
    Q_OBJECT
public:
    enum class Status { unknown, readyToPlay, failed };

    struct Track {
        enum class MediaType { video, audio, other };
        // The stream's index in the file.
        int32_t trackID = 0;
        MediaType mediaType = MediaType::other;
        bool isEnabled = true;
        bool operator==(const Track&) const = default;
    };

    // Called once per seek, on the main thread: true when the player landed on the
    // requested time, false when a newer seek, cancelPendingSeeks(), load() or
    // unload() superseded it, or when the movie cannot be decoded there.
    using SeekCompletion = std::function<void(bool finished)>;

    // Runs on the player's rendering thread for every frame that is about to be
    // shown; it may change the picture in place but not its size or format.
    using FrameFilter = std::function<void(QImage&)>;

    using DiagnosticLog = std::function<void(const QString&)>;

    explicit MoviePlayer(QObject* parent = nullptr)
        : QObject(parent) {}
    ~MoviePlayer() override = default;

    // Replaces the current item by the file at the absolute path. Opening happens
    // off the main thread; status() is unknown until statusChanged() says
    // readyToPlay or failed. The new item starts paused at time 0 and supersedes
    // any pending seek of the old one.
    virtual void load(const QString& path) = 0;
    // Removes the current item; the player shows nothing.
    virtual void unload() = 0;
    virtual bool hasItem() const = 0;
    virtual QString path() const = 0;
    virtual Status status() const = 0;
    // Why the item failed; empty unless status() is failed.
    virtual QString errorText() const = 0;

    // Known once the item is ready; empty before.
    virtual std::vector<Track> tracks() const = 0;
    // Enabling or disabling a track of the current item; only audio tracks make a
    // difference (a disabled audio track is not heard).
    virtual void setTrackEnabled(int32_t trackID, bool enabled) = 0;
    // The item's duration from time 0 to the end of its last frame as the edit list presents it;
    // invalid until ready.
    virtual MediaTime duration() const = 0;
    // Where the sound heard with the picture (the first audio track) begins on the item's
    // timeline: before 0 where the file starts it before the picture, which a start from before 0
    // plays at its place. Invalid until ready, and for an item without sound.
    virtual MediaTime soundStart() const { return MediaTime::invalid(); }

    // Exact seek, zero tolerance before and after: the frame shown afterwards is the
    // one whose time span covers `time` (times past the end show the last frame).
    // A seek issued before the item is ready waits for it. A newer seek supersedes
    // the pending one, which completes with false. Pauses the player.
    virtual void seek(MediaTime time, SeekCompletion completion) = 0;
    // The same, showing the frame whose span covers `pictureTime` instead: a park stands at the
    // start of the DAW's frame and shows the picture at its middle. currentTime() afterwards is
    // `time`.
    virtual void seekShowing(MediaTime time, MediaTime pictureTime, SeekCompletion completion) = 0;
    virtual void cancelPendingSeeks() = 0;

    virtual void pause() = 0;
    // While paused: the sound at item time `itemTime` is heard for `length` from now on, as soon as
    // it can be, through the enabled sound track at the volume and mute set (a snippet of the
    // sound where the picture stands). A new snippet, a play start, a load or unload, or turning
    // the sound track off end it sooner; a seek or a pause does not. Nothing is heard while
    // playing.
    virtual void previewSound(MediaTime itemTime, MediaTime length) = 0;
    // Plays at `rate` so that item time `itemTime` is shown at host time
    // `hostTimeNanoseconds`, then follows the host clock. A host time in the past
    // starts at once at the item time that belongs to the present moment; rate 0
    // pauses. From an item time before 0 the sound plays from there (see soundStart) while the
    // picture stands on the first frame until its time comes.
    virtual void setRate(double rate, MediaTime itemTime, uint64_t hostTimeNanoseconds) = 0;
    virtual double rate() const = 0;
    // While paused after a seek: the requested time (not the stamp of the frame
    // shown). While playing: the item time the host clock asks for now.
    virtual MediaTime currentTime() const = 0;
    // The same at another instant of the host clock: while playing, the item time the
    // clock gives for that instant (the anchor's time for instants before the anchor);
    // while paused, the time it stands at. So an event is measured against the player
    // at the moment it happened, however late it is handled.
    virtual MediaTime timeAtHostTime(uint64_t hostTimeNanoseconds) const = 0;
    // Where the picture stands at an instant of the host clock: while playing, the clock's item
    // time as above where the frame shown then spans it, else (decoding fell behind the clock)
    // the start of the frame shown; while paused, the time it stands at. What the picture is
    // measured by against the DAW.
    virtual MediaTime pictureTimeAtHostTime(uint64_t hostTimeNanoseconds) const {
        return timeAtHostTime(hostTimeNanoseconds);
    }

    virtual float volume() const = 0;
    virtual void setVolume(float volume) = 0;
    virtual bool isMuted() const = 0;
    virtual void setMuted(bool muted) = 0;
    // Whether the item's sound cannot be heard now, whatever plays: the sound server is missing
    // or went away. Said again through soundUnavailableChanged once it can be heard.
    virtual bool isSoundUnavailable() const { return false; }

    // An empty filter shows the decoded frames as they are.
    virtual void setFrameFilter(FrameFilter filter) = 0;
    // The size in device pixels of the area the picture is drawn in. Frames rendered from now
    // on are converted straight to the picture's size inside it (see fittedPictureSize), so
    // that the surface draws them pixel for pixel; a paused frame is rendered again at the new
    // size. Empty bounds (the default) render frames at the movie's own size.
    virtual void setPictureBounds(QSize devicePixels) = 0;
    virtual void setDiagnosticLog(DiagnosticLog log) = 0;

    // The frame to show at the given host time: while playing, the frame whose span
    // covers the clock's item time, or the newest decoded before it when decoding
    // lags; while paused, the frame of the last seek. Null before the first frame.
    // Safe to call from any thread (the surface's display tick).
    virtual std::shared_ptr<const VideoFrame> frameAtHostTime(uint64_t hostTimeNanoseconds) = 0;

signals:
    void statusChanged(MoviePlayer::Status status);
    void tracksChanged();
    void rateChanged(double rate);
    // A different frame is ready to be shown while paused (a seek landed, a redraw);
    // while playing the surface follows its own display tick.
    void frameChanged();
    // The item reached its end while playing and the player paused there.
    void reachedEnd();
    void soundUnavailableChanged(bool unavailable);
};
