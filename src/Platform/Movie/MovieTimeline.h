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
// The origin (item time 0) is time 0 of the movie's edit lists or, where every track begins later
// (a leading empty time common to all tracks, as a remux that keeps a broadcast's times leaves
// hours of it), where the first of its tracks begins to present. A track presents its media
// through its edit list, to the tick: an edit that starts inside a frame presents that frame for
// the rest of its span. A track without an edit list (and every track of a container that has none:
// MPEG-TS, Matroska) presents its media at their own times.
class MovieTimeline {
public:
    // One stretch of a track's media on the timeline: from itemStart to itemEnd, the media from
    // mediaStart on, at their own pace.
    struct Segment {
        MediaTime itemStart;
        // +∞ for a track that follows no edit list.
        MediaTime itemEnd;
        // In ticks of the stream's time base; for a track that follows no edit list, the stream's
        // first time.
        StreamTicks mediaStart = 0;
        bool operator==(const Segment&) const = default;
    };

    // The timeline of an input opened through MovieFileOpener::openWithEditLists, with the edit
    // lists that came with it.
    static MovieTimeline of(const AVFormatContext* input,
                            const std::optional<MovieEditLists>& editLists);

    // On the movie's own timeline (the edit lists' time, or the streams' where there are none).
    MediaTime origin() const { return m_origin; }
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
    std::map<int, std::vector<Segment>> m_segments;
    std::map<int, bool> m_followsEditList;
};
