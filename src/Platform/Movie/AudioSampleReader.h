#pragma once

#include "Platform/MediaTime.h"
#include "Platform/Movie/MovieFileOpener.h"
#include "Platform/Movie/MovieTimeline.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwrContext;

// One audio track of a movie file read from its start as interleaved 32-bit float PCM at the
// track's own rate and channel count, one buffer per decoded frame: what the waveform analysis
// reads. The file is opened through MovieFileOpener, with its guards.
//
// Made without touching the file; startReading opens it. Reading then ends completed (the track
// was read to its end), failed (FFmpeg could not read or decode it) or cancelled. Everything but
// cancelReading is for one thread at a time; cancelReading is for any thread, also while a read
// blocks: the demuxer's every blocking read and every packet look at its flag.
class AudioSampleReader {
public:
    enum class Status { notStarted, reading, completed, failed, cancelled };

    struct StartError {
        enum class Kind {
            // The file, the track or its decoder could not be opened.
            cannotStart,
            // No converter from the decoder's samples to interleaved float.
            cannotConvert,
        };
        Kind kind = Kind::cannotStart;
        // FFmpeg's or the system's words.
        QString text;
        bool operator==(const StartError&) const = default;
    };

    struct Buffer {
        // frameCount × channelCount interleaved samples, valid until the next call of
        // nextBuffer.
        const float* samples = nullptr;
        int64_t frameCount = 0;
        int channelCount = 0;
        // In item time, the movie's time that its picture shares (see MovieTimeline): where the
        // track's edit list puts the first sample, before 0 where the file starts the sound
        // before the picture. Samples the edit list leaves out are not handed out, nor twice
        // those of an instant two frames' times share. A frame the decoder gives no time stamp
        // follows the samples before it.
        MediaTime presentationTime;
    };

    AudioSampleReader(QString path, int32_t trackID);
    ~AudioSampleReader();
    AudioSampleReader(const AudioSampleReader&) = delete;
    AudioSampleReader& operator=(const AudioSampleReader&) = delete;

    // Opens the file, the track's decoder and the converter; reading starts.
    std::expected<void, StartError> startReading();

    // The next decoded buffer, or none once reading has stopped: status() tells why.
    std::optional<Buffer> nextBuffer();

    Status status() const;
    // FFmpeg's words for a failed reading; empty otherwise.
    const QString& errorText() const { return m_errorText; }
    // Samples per second and channels of the buffers, once started.
    int sampleRate() const { return m_sampleRate; }
    int channelCount() const { return m_channelCount; }

    // Safe from any thread, at any time (also before startReading, which then fails at once).
    void cancelReading();

private:
    static int interrupted(void* reader);
    void stop(Status status, const QString& errorText = {});
    // The decoded frame's samples that the current segment presents, or none (the segment is done
    // once a frame begins at or after its end).
    std::optional<Buffer> convertFrame();
    // Reading goes on with the segment of that index: the demuxer goes a little before where its
    // media begin. False when reading has stopped (all segments read, or the seek failed).
    bool enterSegment(size_t index);

    QString m_path;
    int32_t m_trackID = -1;
    std::atomic<bool> m_cancelled{false};
    Status m_status = Status::notStarted;
    QString m_errorText;

    MovieFileOpener::Input m_input;
    AVStream* m_stream = nullptr;
    AVCodecContext* m_codec = nullptr;
    SwrContext* m_converter = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    bool m_flushing = false;
    int m_sampleRate = 0;
    int m_channelCount = 0;
    // Where the track sounds on the movie's timeline, none empty, and the one being read; a track
    // whose edit list places its media is read segment by segment, each from a seek, so that a
    // stretch of media that several edits present is read for each.
    std::vector<MovieTimeline::Segment> m_segments;
    size_t m_segment = 0;
    bool m_followsEditList = false;

    // Samples handed out so far: the time of a frame without a time stamp.
    int64_t m_samplesDelivered = 0;
    // Where the last buffer handed out in the segment being read ends.
    std::optional<MediaTime> m_handedOutUntil;
    std::vector<float> m_converted;
};
