#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// The edit lists of a QuickTime or MP4 file, read from its boxes: for each track, which stretches
// of its media the movie presents, in what order and where on the movie's timeline. A stream copy
// that cuts a movie's head leaves the frames before the cut in the file and starts the track's edit
// at the cut, often inside a frame; a picture that begins later than the sound has an empty edit
// first; a join made by an editor without re-encoding is several edits.
//
// Only the boxes on the way are read (the movie box's track boxes, and in them the track header,
// the edit list, the media header and the handler): the sample tables, which make up nearly all of
// a long movie's header, are passed over. The edit lists are where the file says; what FFmpeg
// makes of them (its mov demuxer drops a frame that an edit starts inside and takes every edit at
// its media's own pace) does not come into it.
class MovieEditLists {
public:
    // An edit's pace as the file writes it, 16.16 fixed point: its media's own pace.
    static constexpr int32_t kOwnPace = 0x10000;

    struct Edit {
        // On the movie's clock.
        int64_t duration = 0;
        // Where in the track's media the edit begins, on the media's clock; none for an empty
        // edit, which presents nothing for its duration.
        std::optional<int64_t> mediaTime;
        // How fast the edit runs through its media, 16.16 fixed point: kOwnPace at their own
        // pace, twice that (a stretch played fast) presents twice the duration's media, and 0
        // holds the media at mediaTime (one frame of a picture) for the edit's duration. Never
        // negative: a file that runs media backwards is not read.
        int32_t rate = kOwnPace;
        bool operator==(const Edit&) const = default;
    };
    struct Track {
        // The track header's ID as the file writes it. A file may give two tracks one ID, or an
        // ID beyond what a signed number holds: tracks are told apart by their place in the file,
        // never by it.
        uint32_t trackID = 0;
        // The track header's enabled flag: a track the file leaves disabled (an extra sound or
        // picture FFmpeg writes, a chapter or timecode track) is not presented.
        bool isEnabled = false;
        // The media handler's type ("vide", "soun", "text", "tmcd" …); empty where the track has
        // no handler box.
        QByteArray handler;
        // Ticks a second of the track's media clock.
        int64_t mediaTimescale = 0;
        // Empty where the track has no edit list: its media then lie on the movie's timeline as
        // they are.
        std::vector<Edit> edits;
        bool operator==(const Track&) const = default;
    };

    // Ticks a second of the movie's clock, on which every edit's duration is counted.
    int64_t movieTimescale = 0;
    // Every track of the movie box, in the file's order: FFmpeg's mov demuxer makes one stream of
    // each, in that order.
    std::vector<Track> tracks;

    // The edit lists of the file at the path (opened as a regular file only), or none where it is
    // not a QuickTime or MP4 file or its movie box cannot be read (a compressed one, a damaged
    // one): FFmpeg then applies the edit lists as it reads them.
    static std::optional<MovieEditLists> read(const QString& path);
    // The same from the whole file in memory.
    static std::optional<MovieEditLists> fromBytes(const QByteArray& bytes);

    bool operator==(const MovieEditLists&) const = default;
};
