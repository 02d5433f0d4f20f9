#pragma once

#include "Platform/MediaTime.h"
#include "Platform/Movie/DecodedFrameAllocator.h"
#include "Platform/Movie/KeyframeIndex.h"
#include "Platform/Movie/MovieFileOpener.h"
#include "Platform/Movie/MoviePlayer.h"
#include "Platform/Movie/MovieTimeline.h"
#include "Platform/Movie/StreamTicks.h"
#include "Platform/Movie/VideoFrame.h"

#include <QSize>
#include <QString>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

struct AVCodec;
struct AVCodecContext;
struct AVFrame;
struct AVStream;
struct AVPacket;
struct SwsContext;

// Exact random access to the pictures of one movie's video track, on whatever
// thread owns it (one thread at a time). Blocking: opening, seeking and decoding
// all happen in the calls.
//
// Two codecs decode the track where the machine has the cores for it: a locate is one walk
// through a group of pictures that the user waits for, and gets every core; playback decodes
// one frame a period, where every thread more costs for every frame. A walk that begins with a
// seek runs on the seek codec; decoding forward from its landing goes on there up to the next
// keyframe, where the seek codec gives up the frames it holds and the playback codec, with its
// few threads, takes the stream (not in movies whose groups of pictures are open, where the
// pictures after a keyframe may refer to the group before it, nor where the container gives no
// presentation times to tell).
//
// Item time 0 is where the picture (the movie's first enabled video track) begins to be presented,
// the origin its sound shares (see MovieTimeline), and the picture is where the track's edit list
// puts it, to the tick: a frame that an edit starts inside is shown for the part of its span the
// edit takes in, an edit at another pace shows its frames for that much less or more, and one at
// pace 0 holds its frame. Before item time 0 (where the sound begins earlier) the first picture
// is shown, in an empty edit between two others the picture before it.
//
// pictureAt(t) gives the frame shown at item time t: the last one that starts at or before t,
// with its span up to the next frame's start (where frames leave gaps between the spans the
// container states, the frame before a gap is shown until the next one). Where the movie's frames
// are not known to be evenly spaced, a frame's own duration says nothing sure about where the next
// one starts (a span synthesized from the average rate, or the demuxer's guess from a base rate,
// may reach past the next frame's start): the frame after it is decoded before it answers, and
// decoding on from there (playing) decodes each frame once all the same. It seeks to the keyframe
// at or before t and decodes forward, unless decoding forward from where the decoder stands is
// cheaper (no keyframe in between); a seek that lands after t (a keyframe whose leading pictures
// come after it in the stream) is made again from the keyframe before. It keeps recently decoded
// frames, with the start of the frame after each where it was decoded right after it, so that
// stepping back, scrubbing near the playhead and asking again inside a frame decode nothing.
//
// Decoded frames and rendered images live in pools sized once per movie (see
// PictureMemoryPool): a walk through a group of pictures reuses the memory of the frames it
// evicts instead of faulting in fresh memory, and makeOneBlockResident() writes the pools in
// while the caller has nothing else to do, so that the first walk after opening finds its
// memory ready.
class MovieDecoder {
public:
    struct Info {
        QString codecName;
        // The picture as rendered (after any quarter-turn of the display matrix).
        int32_t width = 0;
        int32_t height = 0;
        double displayAspectRatio = 0.0;
        // From item time 0 to the end of the picture's last frame as the edit list presents it.
        MediaTime duration;
        MediaTime nominalFrameDuration;
        int32_t videoTrackID = -1;
        std::vector<MoviePlayer::Track> tracks;
        // Where each sound track begins to be presented on the item's timeline, by track ID:
        // before 0 where the file starts it before the picture. A track that presents nothing is
        // not there.
        std::map<int32_t, MediaTime> soundStarts;
        bool isIntraOnly = false;
        size_t keyframeCount = 0;
        bool keyframesFromContainer = false;
    };

    // A decoded picture still in the decoder's format; render() makes it drawable.
    struct Picture {
        std::shared_ptr<const AVFrame> frame;
        MediaTime time;
        MediaTime duration;
    };

    enum class Failure { cancelled, undecodable };

    // How many times the decoder had to seek, decoded a frame, or found the frame
    // asked for among the kept ones; for tests and benchmarks.
    struct Counters {
        int64_t seeks = 0;
        int64_t decodedFrames = 0;
        int64_t keptFrameHits = 0;
        // Times the seek codec gave the stream to the playback codec.
        int64_t handOvers = 0;
        bool operator==(const Counters&) const = default;
    };

    using CancelCheck = std::function<bool()>;

    // Opens the file through MovieFileOpener (an absolute path of a regular movie file), reads
    // where its tracks present, builds the keyframe index and decodes the first frame. A second
    // decoder of a movie that is open already may take its decoded frames from the first one's
    // pool (decodedFramePool()), so that the two hold one pool between them, and may stand by
    // from the start (see setStandsBy).
    static std::expected<std::unique_ptr<MovieDecoder>, QString>
    open(const QString& path, std::shared_ptr<PictureMemoryPool> sharedFramePool = nullptr,
         bool standsBy = false);
    ~MovieDecoder();
    MovieDecoder(const MovieDecoder&) = delete;
    MovieDecoder& operator=(const MovieDecoder&) = delete;

    const Info& info() const { return m_info; }
    const KeyframeIndex& keyframes() const { return m_keyframes; }
    const Counters& counters() const { return m_counters; }

    // Times before the first picture give the first frame, times at or past the end the last one.
    // `cancelled` is asked between packets; when it says true the call gives up.
    std::expected<Picture, Failure> pictureAt(MediaTime time, const CancelCheck& cancelled = {});
    // Whether pictureAt() has the picture at the time among the kept frames: it decodes nothing.
    bool holdsPictureAt(MediaTime time) const;
    // Whether the pictures from the one at the time on come without a seek: it and every frame up
    // to the last one decoded are kept, and decoding goes on after that one.
    bool goesOnFrom(MediaTime time) const;
    // Lets every kept frame go: the next pictureAt() decodes its picture.
    void forgetKeptFrames();

    // The stretches of the picture (a movie without an edit list has one): the index of the one
    // pictureAt() shows at an item time (the first before the first picture, the one before an
    // empty edit in it), and where each begins.
    size_t stretchAt(MediaTime time) const;
    size_t stretchCount() const { return m_segments.size(); }
    MediaTime stretchStart(size_t index) const { return m_segments[index].itemStart; }
    // Whether the first frame of a stretch after the first lies far from where the stretch before
    // it leaves the decoder: reaching it decodes more than a couple of frames (a walk from the
    // keyframe before it, or forward over frames the cut leaves out), more than decoding a few
    // frames ahead while playing can hide.
    bool isFarToEnter(size_t index) const;
    // The picture as an RGB32 image with its times, converted and scaled in one pass: without
    // bounds (or without a known display aspect) at Info's width and height, else at the largest
    // size of the movie's display aspect that fits the bounds (fittedPictureSize), so that it is
    // drawn pixel for pixel.
    std::shared_ptr<VideoFrame> render(const Picture& picture, QSize bounds = {});
    // The size render() gives within the bounds.
    QSize renderedSize(QSize bounds) const;

    // Upper bound of the memory held by kept frames (default 64 MiB). Kept are at most the
    // frames of the half second before a landing and those prepared after it on a long-GOP
    // movie, a few on an intra-only one, whose frames each decode on their own; the budget bounds
    // them for larger pictures. The pool of decoded frames is sized by the budget in force when
    // the first frame is decoded (at opening), and all of it is written in: it is memory the
    // program holds for as long as the movie is open.
    void setKeptFrameBudget(size_t bytes) { m_keptBudgetBytes = bytes; }
    // How many rendered frames the caller holds at most at once (shown, queued, being drawn);
    // the pool of rendered images is sized for them at the first render of a size (default 2).
    void setRenderedFrameCount(size_t count) { m_renderedFrameCount = count; }
    // Renders into the other decoder's pool of images (of the same movie) from now on, where it
    // has one of the size rendered: a decoder that takes over playing from another draws into
    // memory that is written in already.
    void shareRenderedImagesWith(const MovieDecoder& other);
    // A decoder that stands by (at the way into a stretch, or where a roll left it) holds little:
    // it keeps only the few frames nearest the last one asked for (those beyond go at once), and
    // its walks take the playback codec, with its few threads and frames in flight, while the seek
    // codec is closed at the next walk and opened again at the first walk after it stops standing
    // by.
    void setStandsBy(bool standsBy);

    // Writes in one block of memory of the pools that was never written, unless `stop` says
    // to stop; false when everything was resident already.
    bool makeOneBlockResident(const std::function<bool()>& stop = {});
    // The pools, once the first frame was decoded and the first image rendered; for tests and
    // benchmarks.
    std::shared_ptr<PictureMemoryPool> decodedFramePool() const { return m_frameAllocator.pool(); }
    std::shared_ptr<PictureMemoryPool> renderedImagePool() const { return m_imagePool; }

private:
    struct Kept {
        std::shared_ptr<const AVFrame> frame;
        StreamTicks duration = 0;
        size_t bytes = 0;
        // Where the next frame starts, once known (kNoNextFrame for the last frame).
        std::optional<StreamTicks> nextStart;
    };
    enum class Step { frame, needsPacket, endOfStream, failed };
    // A frame as it comes out of the decoder: its start and length in the stream (as the stream
    // states it, else one nominal frame), and where the frames around it start once known.
    struct Decoded {
        std::shared_ptr<const AVFrame> frame;
        StreamTicks start = 0;
        StreamTicks duration = 0;
        // The start of the frame the decoder gave right before this one, where nothing was left
        // out between the two.
        std::optional<StreamTicks> previousStart;
        std::optional<StreamTicks> nextStart;
    };
    // The next start of the movie's last frame: nothing comes after it.
    static constexpr StreamTicks kNoNextFrame = INT64_MAX;

    MovieDecoder() = default;
    std::expected<void, QString> openFile(const QString& path);
    // Lets kept frames go while more are kept than the budget and the count allow.
    void evictKeptFrames(std::optional<StreamTicks> spare);
    // How many frames are kept at most, whatever the budget.
    size_t mostKeptFrames() const;
    // The frames the pool of decoded frames holds: as many as are kept at most, and those alive
    // besides.
    size_t decodedFramesToPool(size_t frameBytes) const;

    // The stream time pictureAt() looks for at an item time in a stretch.
    StreamTicks streamTimeIn(size_t index, MediaTime time) const;
    // The frame shown at a stream time, with what is known of where the next one starts.
    std::expected<Decoded, Failure> frameAtStreamTime(StreamTicks target,
                                                      const CancelCheck& cancelled);
    // The frame as the segment of the picture's timeline presents it.
    Picture pictureIn(size_t segment, const Decoded& decoded) const;
    // The item time of a stream time inside a segment.
    MediaTime itemTimeIn(const MovieTimeline::Segment& segment, StreamTicks streamTime) const;
    MediaTime spanOf(StreamTicks length) const;
    // Whether the frame is the one shown at `streamTime`, as far as is known of the frames around
    // it.
    bool answers(StreamTicks start, StreamTicks duration, std::optional<StreamTicks> nextStart,
                 StreamTicks streamTime) const;
    // The kept frame shown at `streamTime`, where that is known.
    std::optional<Decoded> keptFrameCovering(StreamTicks streamTime) const;
    std::optional<Decoded> keptFrame(StreamTicks start) const;
    // Whether a packet that starts after `start` may have been left out since the last seek.
    bool mayHaveLeftOutAfter(StreamTicks start) const { return m_leftOutUpTo > start; }
    void keep(const Decoded& decoded);

    std::expected<AVCodecContext*, QString> openCodec(const AVCodec* codec, const AVStream* stream,
                                                      int threads);
    // Opens the seek codec where the machine has the cores for one and it is not open.
    void openSeekCodec();
    // The keyframe a walk to `target` starts from: the last one of the index at or before it
    // that is not known to be shown after it.
    StreamTicks keyframeToSeekFor(StreamTicks target) const;
    bool seekTo(StreamTicks streamTime);
    // Decodes the next frame in presentation order.
    Step decodeNext(Decoded* decoded, const CancelCheck& cancelled, bool* wasCancelled);
    // The next packet of the video track; false at the end of the file.
    bool readVideoPacket(AVPacket* packet);
    // Hands the packet to the codec in use; false when the codec refused it as damaged.
    bool sendPacket(AVPacket* packet);
    // Gives the codec in use its next packet, or the end of the stream.
    void feedCodec();
    // Whether the seek codec gives way at this packet; if so the packet is held.
    bool handsOverAt(AVPacket* packet);
    std::expected<Decoded, Failure> decodeForwardTo(StreamTicks target, bool allowEarlierSeek,
                                                    const CancelCheck& cancelled);

    Info m_info;
    KeyframeIndex m_keyframes;
    Counters m_counters;

    MovieFileOpener::Input m_input;
    // The playback codec, with few threads; the seek codec, with every core, or none where the
    // machine has no more cores than playback uses; and the one being fed.
    AVCodecContext* m_playCodec = nullptr;
    AVCodecContext* m_seekCodec = nullptr;
    AVCodecContext* m_codec = nullptr;
    const AVCodec* m_videoCodec = nullptr;
    // The seek codec's threads; 0 where the machine has none to give it.
    int m_seekThreads = 0;
    AVPacket* m_packet = nullptr;
    // While the seek codec gives way: the keyframe and the packet after it, for the playback
    // codec; the first m_heldCount of them are held.
    AVPacket* m_heldPackets[2] = {nullptr, nullptr};
    int m_heldCount = 0;
    bool m_handingOver = false;
    bool m_groupsOfPicturesAreOpen = false;
    // A converter to the drawable format, made again when what it converts changes.
    struct Scaler {
        SwsContext* context = nullptr;
        int format = -1;
        int colorspace = -1;
        int range = -1;
        QSize size;
    };
    // The playback scaler, with the few threads a roll needs, and the one for the pictures of
    // the seek codec, with every core: a locate's picture is waited for.
    Scaler m_playScaler;
    Scaler m_seekScaler;
    int m_streamIndex = -1;
    int m_timeBaseNumerator = 1;
    int m_timeBaseDenominator = 1;
    int m_rotationDegrees = 0;
    // The first frame of the file in presentation order (an edit may start later).
    StreamTicks m_firstFrameStart = 0;
    StreamTicks m_nominalFrameDuration = 1;
    // Where the track's media end: no frame is asked for at or after it.
    StreamTicks m_end = 0;
    // Where the picture presents its media, in order, none empty: a track without an edit list
    // is one segment from its first frame to its end.
    std::vector<MovieTimeline::Segment> m_segments;
    // Where the track follows its edit list: the demuxer gives the media's own times and every
    // frame of the file, and packets of frames that start after the last media an edit presents
    // are decoded but not given.
    bool m_followsEditList = false;
    StreamTicks m_presentedMediaEnd = INT64_MAX;

    // Where the decoder stands: the last frame it gave, or none right after a seek.
    // After the end of the stream it must seek again.
    bool m_hasPosition = false;
    StreamTicks m_positionStart = 0;
    StreamTicks m_positionDuration = 0;
    bool m_drained = false;
    bool m_sentEndOfStream = false;
    // While walking to a target: packets of frames that no other frame refers to and that end
    // before this stream time are not decoded.
    std::optional<StreamTicks> m_skipUnreferencedBefore;
    // The latest presentation time of a packet handed to the codec, since the last seek, while it
    // was told to leave out frames no other refers to.
    StreamTicks m_leftOutUpTo = INT64_MIN;
    // Whether the container's index shows every frame one nominal frame after the one before:
    // then a frame's span ends where the next one starts without decoding the next.
    bool m_framesEvenlySpaced = false;
    // Where a frame that states no time of its own goes when the decoder has no position:
    // right after the last frame it gave.
    StreamTicks m_nextSynthesizedStart = 0;

    DecodedFrameAllocator m_frameAllocator{
        [this](size_t frameBytes) { return decodedFramesToPool(frameBytes); }};
    std::shared_ptr<PictureMemoryPool> m_imagePool;
    size_t m_renderedFrameCount = 2;
    // Which pool the next makeOneBlockResident() serves first: both come along together.
    bool m_residentImageNext = true;

    // Keyframes of the index, each with where the first frame decoded after a seek to it was
    // found, where that is later than the index says: a container's index holds decode times,
    // moved by the first keyframe's delay, and a keyframe of an open group of pictures is shown
    // after the leading pictures that follow it in the stream, which cannot be decoded from it.
    // Learnt at each landing, so that a walk to a leading picture seeks to the keyframe before.
    std::map<StreamTicks, StreamTicks> m_keyframeLandings;
    // What the last seek went to, and whether its first frame is still to come.
    StreamTicks m_soughtKeyframe = 0;
    bool m_landingPending = false;

    // By start.
    std::map<StreamTicks, Kept> m_kept;
    size_t m_keptBytes = 0;
    size_t m_keptBudgetBytes = size_t{64} << 20;
    bool m_standsBy = false;
    StreamTicks m_lastAsked = 0;
};
