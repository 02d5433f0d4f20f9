#pragma once

#include "Platform/MediaTime.h"
#include "Platform/Movie/MovieFileOpener.h"
#include "Platform/Movie/MovieTimeline.h"

#include <QAudioFormat>
#include <QString>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwrContext;

// One audio track of a movie, decoded and converted to the audio output's format (its rate,
// its channel count, float or 16-bit samples), from a start time on: the work of the movie
// audio's decode thread. The file is opened through MovieFileOpener, with its guards.
// Blocking; one thread at a time.
//
// Item time is the movie's, shared with the picture (see MovieTimeline): the track sounds where
// its edit list puts it, to the sample, also before item time 0 where the file starts it before
// the picture, and is silent where it presents nothing (before it begins, in an empty edit, in a
// stretch the file plays at another pace).
//
// Every FFmpeg call that fails is reported with the step it belongs to and FFmpeg's own words.
// Opening fails as a whole; while decoding, a damaged packet or a frame the resampler refuses
// is reported once and skipped, as the sound goes on.
class MovieAudioDecoder {
public:
    struct Failure {
        // One word: "check-file", "open-input", "read-streams", "find-track", "find-decoder",
        // "open-decoder", "set-up-resampler", "seek", "read-packet", "decode-packet",
        // "decode", "resample".
        QString step;
        // FFmpeg's or the system's words, or one word of ours where neither said anything
        // ("not-a-regular-file", "not-audio").
        QString error;

        // "movie audio failed step=open-input error=Invalid data found when processing input"
        QString logLine() const;
        bool operator==(const Failure&) const = default;
    };
    using Report = std::function<void(const Failure&)>;

    static std::expected<std::unique_ptr<MovieAudioDecoder>, Failure>
    open(const QString& path, int32_t trackID, const QAudioFormat& format);
    ~MovieAudioDecoder();
    MovieAudioDecoder(const MovieAudioDecoder&) = delete;
    MovieAudioDecoder& operator=(const MovieAudioDecoder&) = delete;

    // Bytes of one sample of every channel in the output format.
    int bytesPerFrame() const { return m_bytesPerFrame; }

    // The first sample given afterwards is the one of `itemTime`, exact to the output rate, also
    // before item time 0 (where a sound the file starts before its picture is heard): silence
    // where the track presents nothing there, else the demuxer seeks before it and the samples
    // decoded before it are dropped. When the seek fails the failure comes back and decoding goes
    // on from where the demuxer stands.
    std::expected<void, Failure> seek(MediaTime itemTime);

    // Decodes until there is sound to give and puts it into `pcm`; false at the end of the
    // track or after a failure that ends decoding. `report` hears every failure.
    bool decodeNext(std::vector<char>& pcm, const Report& report);

private:
    MovieAudioDecoder() = default;
    std::expected<void, Failure> openFile(const QString& path, int32_t trackID,
                                          const QAudioFormat& format);
    // A failure decoding lives with: reported the first time only.
    void reportOnce(const Report& report, const QString& step, int code);
    // Goes on with the segment of that index from the output sample m_nextSample: silence up to
    // where it begins, then its media from there (the demuxer seeks a little before, so that the
    // codec has what came before the first sample). Past the last segment the sound has ended.
    std::expected<void, Failure> enterSegment(size_t index);
    // The output sample (from item time 0) where a time lies, rounded down.
    int64_t outputSampleAt(MediaTime itemTime) const;
    // Where the decoded frame's first sample sounds, in output samples from item time 0.
    int64_t outputSampleOfFrame(int64_t frameStart) const;

    MovieFileOpener::Input m_input;
    AVCodecContext* m_codec = nullptr;
    SwrContext* m_resampler = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    AVStream* m_stream = nullptr;
    int32_t m_trackID = -1;
    int m_outputRate = 0;
    int m_bytesPerFrame = 0;
    // Where the track sounds on the movie's timeline, none empty.
    std::vector<MovieTimeline::Segment> m_segments;
    // The segment being decoded; m_segments.size() once the sound has ended.
    size_t m_segment = 0;
    // The next output sample to give, counted from item time 0.
    int64_t m_nextSample = 0;
    // Silence to give before the next decoded sample, in output samples.
    int64_t m_silence = 0;
    // Where the frame after the last decoded one starts, for a frame that states no time.
    std::optional<int64_t> m_nextFrameSample;
    bool m_flushing = false;
    std::set<QString> m_reportedSteps;
};
