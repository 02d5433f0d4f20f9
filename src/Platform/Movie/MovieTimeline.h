#pragma once

#include "Platform/MediaTime.h"
#include "Platform/Movie/MovieEditLists.h"
#include "Platform/Movie/StreamTicks.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

struct AVFormatContext;

// Where the picture and the sound of one movie present, on one timeline shared by every track:
// the picture decoder and the sound decoder each open the file, and both count item time from the
// same origin, so that every sound is heard with the picture the file puts it with.
//
// Only the picture places the movie: the origin (item time 0) is where the picture the program
// shows (the movie's first enabled picture track, or its first picture track where none is
// enabled) begins to be presented, to the tick. Every other track keeps the offset from it that
// the file gives it: a sound the file starts before the picture (the AAC priming of a stream copy,
// a remux without edit lists, a sound moved earlier) lies before item time 0, and a disabled
// track, an extra sound or picture, a chapter or a timecode track moves nothing. A movie without a
// picture counts from where its first sound begins.
//
// A track presents its media through its edit list, to the tick: an edit that starts inside a
// frame presents that frame for the rest of its span, an edit at another pace runs through its
// media faster or slower, and one at pace 0 holds a frame. A track without an edit list (and every
// track of a container that has none: MPEG-TS, Matroska) presents its media at their own times.
class MovieTimeline {
public:
    // One stretch of a track's media on the timeline: from itemStart to itemEnd, the media from
    // mediaStart on, at the segment's pace.
    struct Segment {
        MediaTime itemStart;
        // +∞ for a track that follows no edit list.
        MediaTime itemEnd;
        // In ticks of the stream's time base; for a track that follows no edit list, the stream's
        // first time.
        StreamTicks mediaStart = 0;
        // How fast the segment runs through its media, 16.16 fixed point as the file writes it:
        // MovieEditLists::kOwnPace at their own pace, 0 holding the media at mediaStart. A sound
        // is only ever at its own pace (a stretch of sound at another pace is silent).
        int32_t rate = MovieEditLists::kOwnPace;
        bool operator==(const Segment&) const = default;

        bool isAtOwnPace() const { return rate == MovieEditLists::kOwnPace; }
        // Where in the media the segment stands at an item time, in ticks of a time base, rounded
        // toward −∞ (toward +∞ where asked).
        StreamTicks mediaAt(MediaTime itemTime, int32_t timeBaseNumerator,
                            int32_t timeBaseDenominator, bool roundUp = false) const;
        // The item time at which the segment reaches a media time (ticks of a time base): where it
        // cannot be held exactly, the next instant that can, so that the media time is reached by
        // then. itemStart for media at or before mediaStart; +∞ for later media of a segment that
        // holds its media, and where the time lies beyond what a media time holds.
        MediaTime itemTimeOf(StreamTicks media, int32_t timeBaseNumerator,
                             int32_t timeBaseDenominator) const;
    };

    // The timeline of an input opened through MovieFileOpener::openWithEditLists, with the edit
    // lists that came with it.
    static MovieTimeline of(const AVFormatContext* input,
                            const std::optional<MovieEditLists>& editLists);

    // On the movie's own timeline (the edit lists' time, or the streams' where there are none).
    MediaTime origin() const { return m_origin; }
    // The stream of the picture the movie shows (its first enabled picture track, else its first
    // picture track; never a still picture attached as cover art); −1 where it has none.
    int pictureStream() const { return m_pictureStream; }
    // The stretches of the stream in the order they are presented, without the empty edits
    // between them; none for a stream that presents nothing (or is neither picture nor sound).
    const std::vector<Segment>& segments(int streamIndex) const;
    // Whether the stream's times are raw media times placed by its edit list (the demuxer was told
    // to leave the edit list alone).
    bool followsEditList(int streamIndex) const;

    // Ticks of a time base in a time, rounded toward −∞ (toward +∞ where asked); the ends of the
    // type for times out of its reach.
    static StreamTicks ticksIn(MediaTime time, int32_t timeBaseNumerator,
                               int32_t timeBaseDenominator, bool roundUp = false);
    // The time of a number of ticks of a time base.
    static MediaTime timeOfTicks(StreamTicks ticks, int32_t timeBaseNumerator,
                                 int32_t timeBaseDenominator);

private:
    MediaTime m_origin = MediaTime::zero();
    int m_pictureStream = -1;
    std::map<int, std::vector<Segment>> m_segments;
    std::map<int, bool> m_followsEditList;
};
