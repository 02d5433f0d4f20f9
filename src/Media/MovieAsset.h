#pragma once

#include "Platform/MediaTime.h"
#include "Platform/Movie/MovieFileOpener.h"
#include "Platform/Movie/MovieTimeline.h"

#include <QString>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

// An opened movie file, read through libavformat without decoding anything: its tracks, their
// timing and sizes, and the durations of the stored samples of a track.
//
// Opening is blocking (it reads the container's header and index): call it off the main thread.
// An asset is used by one thread at a time.
//
// The file is opened through MovieFileOpener, with its guards: only absolute paths of regular
// files, the file protocol alone, and only the demuxers of movie and audio files.
class MovieAsset {
public:
    struct Error {
        // Why opening refused the file: the opener's answer.
        using Kind = MovieFileOpener::Error::Kind;
        Kind kind = Kind::cannotOpen;
        QString path;
        // FFmpeg's or the system's reason.
        QString reason;

        // "The file “movie.mov” could not be opened: <reason>."
        QString description() const;
        bool operator==(const Error&) const = default;
    };

    struct Rational {
        int32_t numerator = 0;
        int32_t denominator = 1;
        // 0 for an unknown rate (0/0 or a zero denominator).
        double value() const;
        bool operator==(const Rational&) const = default;
    };

    // x' = a·x + c·y + tx, y' = b·x + d·y + ty.
    struct Transform {
        double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
        bool operator==(const Transform&) const = default;
    };

    struct VideoTrack {
        // The stream's index in the file.
        int32_t streamIndex = 0;
        // Seconds per tick of the track's timestamps.
        Rational timeBase;
        // Ticks per second: the time base's denominator when its numerator is 1 (always so in
        // QuickTime and MP4 files), otherwise the nearest whole number to its inverse.
        int32_t timeScale = 0;
        // Frames over the track's duration, as the container reports it; 0/1 when unknown.
        Rational averageFrameRate;
        // The lowest rate at which all timestamps can be represented; 0/1 when unknown.
        Rational realFrameRate;
        // The smallest positive step between consecutive entries of the container's sample
        // index; invalid when the container keeps no index of at least two samples.
        MediaTime minimumFrameDuration;
        // How long the track presents: as long as its edit list's stretches last where it has
        // one, otherwise its own duration; invalid when the container states none.
        MediaTime duration;
        // Samples in the track as the container states them; 0 when unknown.
        int64_t sampleCount = 0;
        int32_t codedWidth = 0;
        int32_t codedHeight = 0;
        // 0/1 when the file states none.
        Rational sampleAspectRatio;
        // The coded size with the sample aspect ratio applied to the width.
        double naturalWidth = 0;
        double naturalHeight = 0;
        // The display matrix; the identity when the file has none.
        Transform preferredTransform;
        // The four-character code of the stored format, first character in the most significant
        // byte ('avc1' is 0x61766331); none when neither the file nor FFmpeg knows one.
        std::optional<uint32_t> codecSubtype;
        // FFmpeg's name of the codec ("h264", "prores").
        QString codecName;
        // Whether an edit presents the track's frames at another pace than their own (a stretch
        // played fast or slow, a frame held): its frames are then not shown for the durations
        // they are stored with.
        bool presentsAtAnotherPace = false;
        bool operator==(const VideoTrack&) const = default;
    };

    struct AudioTrack {
        int32_t streamIndex = 0;
        int32_t sampleRate = 0;
        int32_t channelCount = 0;
        QString codecName;
        // How long the track presents (as for a video track), or the movie's duration() when
        // the container states none for it. Kept to this one rule: cached analyses are named
        // after it.
        MediaTime duration;
        // A decoder for the track exists and opens with its parameters.
        bool isDecodable = false;
        // The container's "language" tag; empty when it has none.
        QString languageCode;
        // Where the track sounds on the timeline its picture shares: its stretches in order (see
        // MovieTimeline), as the movie's sound is played and analysed by them. Cached analyses
        // are named after it too.
        std::vector<MovieTimeline::Segment> placement;

        // The identifier a player and an analysis name the track by: its stream index.
        int32_t trackID() const { return streamIndex; }
        bool operator==(const AudioTrack&) const = default;
    };

    // How a reading of sample durations ended.
    enum class SampleReadEnd {
        // The track had no further sample.
        endOfTrack,
        // The limit of samples was read; more may follow.
        limitReached,
        // Reading failed before the end of the track (a damaged or truncated file).
        failed,
    };

    struct SampleTimes {
        // One entry per sample read, in stored (decode) order, in the track's time base; an
        // invalid time for a sample that states no duration.
        std::vector<MediaTime> durations;
        // Where each sample read starts to be shown in the track's media (its presentation time),
        // in ticks of the track's time base, in stored order: the media as the file stores them,
        // which its edit lists (see MovieTimeline) then place on the movie's timeline. Where
        // FFmpeg applies the edit lists (a file whose boxes could not be read), those it leaves
        // out are not there. Empty where a sample shown states no time.
        std::vector<int64_t> presentationStarts;
        Rational timeBase;
        SampleReadEnd end = SampleReadEnd::endOfTrack;
        bool operator==(const SampleTimes&) const = default;
    };

    static std::expected<MovieAsset, Error> open(const QString& path);

    MovieAsset(MovieAsset&&) noexcept;
    MovieAsset& operator=(MovieAsset&&) noexcept;
    ~MovieAsset();

    const QString& path() const { return m_path; }
    // How long the movie lasts from the origin its tracks share, its picture's first presentation
    // (see MovieTimeline): up to the end of that picture, as the container states its duration
    // exactly (never through FFmpeg's microsecond duration unless it states none) and its edit
    // list presents it. A movie without a picture lasts up to the latest end of a track.
    // Indefinite when nothing states a duration.
    MediaTime duration() const { return m_duration; }
    // Video tracks in file order; still pictures attached as cover art are not video tracks.
    const std::vector<VideoTrack>& videoTracks() const { return m_videoTracks; }
    // The picture the movie shows, the one that places it (see MovieTimeline): its first enabled
    // video track, else its first; none without a video track.
    const VideoTrack* pictureTrack() const {
        return m_pictureTrack < m_videoTracks.size() ? &m_videoTracks[m_pictureTrack] : nullptr;
    }
    // Audio tracks in file order.
    const std::vector<AudioTrack>& audioTracks() const { return m_audioTracks; }

    // Reads the stored samples of one track from the start, without decoding them, and reports
    // their durations and where those shown start. Stops after `limit` samples. Moves the read
    // position: each call starts again from the beginning.
    SampleTimes readSampleTimes(int32_t streamIndex, size_t limit);

    // The code packed with the first character in the most significant byte.
    static uint32_t fourCharacterCode(char first, char second, char third, char fourth);

private:
    MovieAsset() = default;

    QString m_path;
    MovieFileOpener::Input m_format;
    MediaTime m_duration;
    std::vector<VideoTrack> m_videoTracks;
    size_t m_pictureTrack = SIZE_MAX;
    std::vector<AudioTrack> m_audioTracks;
    bool m_readBefore = false;
};
