#pragma once

#include "Platform/MediaTime.h"
#include "Platform/Movie/PlaybackAnchor.h"
#include "Platform/Movie/VideoFrame.h"

#include <cstdint>
#include <deque>
#include <memory>

// The frame a player shows and the rendered frames queued after it: ahead of the host clock
// while playing, prepared for a start while paused. While playing, the clock moves the shown
// frame along the queue; until a newer frame is due the newest one passed stays shown.
//
// Not locked itself: its owner keeps it under the lock it shares with the decode thread.
class FramePresentationQueue {
public:
    using Frame = std::shared_ptr<const VideoFrame>;

    // Nothing shown, nothing queued, not playing (a new item).
    void reset();

    Frame shown() const { return m_shown; }
    size_t queuedCount() const { return m_queued.size(); }
    // The first queued frame, null when none.
    Frame firstQueued() const { return m_queued.empty() ? nullptr : m_queued.front(); }
    // The frame the queue continues from: the last queued one, else the shown one.
    Frame end() const { return m_queued.empty() ? m_shown : m_queued.back(); }

    // Shows the frame instead of the shown one and keeps the queue (the first frame of an item).
    void setShown(Frame frame) { m_shown = std::move(frame); }
    // Shows the frame and drops the queued ones (a seek landed on a frame of its own).
    void showAlone(Frame frame);
    // Shows the queued frame that starts at `time`, dropping the ones before it; false when no
    // queued frame starts there.
    bool showQueuedFrameAt(MediaTime time);
    void enqueue(Frame frame) { m_queued.push_back(std::move(frame)); }
    void dropQueued() { m_queued.clear(); }

    // Shows the last queued frame whose time has come at `itemTime`.
    void advance(MediaTime itemTime);

    // Playing from the anchor: the queued frames stay only when they lead on from the shown one
    // to the anchor's item time, as frames prepared for this start do.
    void startPresenting(const PlaybackAnchor& anchor);
    // Stopped when the clock stood at `itemTime`: the picture stays on the frame it had
    // reached; the frames queued after it serve a start from there, unless decoding had skipped
    // some to catch up. Returns the time the picture stands at: `itemTime` where the shown
    // frame spans it, else (decoding had fallen behind the clock) the shown frame's start, so that
    // a stop reports the frame the user sees.
    MediaTime stopPresenting(MediaTime itemTime);
    bool isPresentingPlayback() const { return m_presentingPlayback; }
    // The frame to show at the host time: while playing, the clock moves the queue along first.
    // `movedOn` says whether queued frames were passed (their room is free again).
    Frame frameAtHostTime(uint64_t hostTimeNanoseconds, bool* movedOn);

    // While playing: where the picture stands when the clock stands at `itemTime`: there, where
    // the frame shown then spans it (or is the item's last, which ends at `itemEnd`), else that
    // frame's start: decoding has fallen behind the clock, and the picture shows an earlier frame
    // than the clock asks for.
    MediaTime pictureTimeAt(MediaTime itemTime, MediaTime itemEnd) const;

    // Nothing decodable comes after `frame`: the movie ends before its stated duration.
    void markLastFrameOfMovie(Frame frame) { m_lastFrameOfMovie = std::move(frame); }
    bool isLastFrameOfMovie(const Frame& frame) const { return frame == m_lastFrameOfMovie; }

private:
    // Whether every queued frame starts where the one before it ends, from the shown one.
    bool followsShownFrame() const;
    // Whether the queued frames lead on from the shown one to a start at `itemTime`.
    bool servesStartAt(MediaTime itemTime) const;

    Frame m_shown;
    std::deque<Frame> m_queued;
    bool m_presentingPlayback = false;
    PlaybackAnchor m_presentAnchor;
    Frame m_lastFrameOfMovie;
};
