#pragma once

#include "Platform/MediaTime.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

// Test movies made with the ffmpeg command-line tool into ORSAN_TEST_FIXTURE_DIR, once per build
// folder, and reused by every test program. Several programs may ask for the same movie at the
// same time (ctest -j): each movie is made under an exclusive flock on its own lock file, written
// to a temporary name and renamed into place, so a reader never sees a half-written file. The file
// name carries a hash of the recipe, so a changed recipe makes a new file instead of reusing an
// old one. `make test` makes them all before any test runs (makeEveryMovie(), the setup of a
// CTest fixture every test requires), on every core at once; a test program run alone makes
// what it misses.
//
// The main movies (H.264 and ProRes, 1920×1080) show their frame index twice:
//  - burned in as decimal digits in the middle of the picture (drawtext, DejaVu Sans), for eyes;
//  - as a bar code for tests: the top 16 pixel rows, x 0…1023, hold 16 blocks of 64×16 pixels.
//    Block i (x from 64·i to 64·i + 63) is white when bit (15 − i) of the frame index is 1 and
//    black when it is 0: the most significant bit is at the left. The frame index is the
//    0-based index of the frame in presentation order (frame 0 is at time 0). The rest of the
//    picture is dark grey (0x404040), and the digits are white and far below row 16.
//    Read a block at its centre (x = 64·i + 32, y = 8) and compare its luma with 128;
//    frameIndexInPicture() does this. Codec and chroma subsampling blur only the block edges.
// Their audio is a 1 kHz sine tone in stereo at 48 kHz, as long as the video (AAC in H.264 movies,
// 16-bit PCM in ProRes movies).
class TestMovies {
public:
    enum class Kind {
        // H.264 long-GOP: a keyframe every 50 frames, 2 B-frames, yuv420p.
        h264Mov23_976,
        h264Mov25,
        h264Mov29_97,
        h264Mp4_23_976,
        h264Mp4_25,
        h264Mp4_29_97,
        // ProRes 422 ("apcn"), yuv422p10le, every frame a keyframe.
        proResMov23_976,
        proResMov25,
        proResMov29_97,
        // AAC tone in a .m4a, no video track at all.
        audioOnly,
        // H.264 .mov, 320×180, 120 frames at 24 fps (1000 ticks of 1/24000 s each) except frame
        // 60, which lasts 1020 ticks (0.0425 s). No audio.
        variableFrameRate,
        // H.264 .mov, 320×180, 48 frames at 2399/100 fps. No audio.
        rate23_99,
        // H.264 .mov, 1920×1080 stored, with a display matrix turning it by a quarter turn
        // (so shown 1080×1920); 50 frames at 25 fps, bar code as above in the stored picture
        // (a decoder that applies the matrix moves it to an edge). No audio.
        rotatedQuarterTurn,
        // H.264 .mov long-GOP as the main movies, but 1280×720 (the bar code fits), 100 frames
        // at 25 fps. No audio.
        h264Mov720p25,
        // The same with open groups of pictures: the two B-frames before each keyframe but the
        // first come after it in the stream and refer to the group before.
        h264OpenGop720p25,
        // Open groups of pictures as cameras and deliveries write them: 1024×256 with the bar
        // code, 150 frames at 25 fps, a keyframe every 48 frames (0, 48, 96, 144) whose two
        // leading pictures (46 and 47 before 48, …) come after it in the stream and refer to the
        // group before. H.264 and HEVC (x265) in .mov, MPEG-2 in .mov, and the H.264 one in an
        // .avi, whose packets carry no presentation times. No audio.
        h264OpenGop48,
        hevcOpenGop48,
        mpeg2LongGop48,
        h264OpenGop48Avi,
        // Uneven frame spacing as screen recorders write it: 1024×256 with the bar code, 140
        // frames starting as unevenlySpacedFrames() says, H.264 with two B-frames, a keyframe every
        // 48
        // frames, in an .mkv that states no frame's duration but the track's default (40 ms): the
        // frames' spans leave gaps between them. No audio.
        unevenFramesMkv,
        // The same frames in a .mov: with B-frames the packets carry no duration, and one frame
        // period at the average rate (45.25 ms) is longer than the shortest steps (40 ms).
        unevenFramesMov,
        // Variable frame rate as phones write it, 1024×256 with the bar code, in .mov: a 30 fps
        // source of 150 frames in which the camera dropped frames (those whose index leaves 3
        // divided by 7 or 5 divided by 11); each frame kept starts at its source index ÷ 30 and
        // shows that index. Two B-frames, H.264 and HEVC. No audio.
        droppedFramesH264Mov,
        droppedFramesHevcMov,
        // A phone's capture clock: 150 frames about 1/30 s apart on a 90 kHz clock, each up to
        // 160 ticks late (steps of 2840 to 3160 ticks), HEVC with two B-frames in .mov; the
        // demuxer gives every frame a duration of 3000 ticks, longer than the shorter steps.
        jitteredHevcMov,
        // Constant rates on a 90 kHz track clock, as cameras, screen recorders and MP4s remuxed
        // from broadcast streams write them: 1024×256 with the bar code, H.264 with two B-frames
        // and a keyframe every 48 frames. At 23.976 (3753.75 ticks a frame) and 59.94 (1501.5)
        // the clock cannot hold the frame starts, and the muxer stores each rounded to the
        // nearest tick, half of them up; 29.97 (3003) and 25 (3600) fit. 100 frames, 120 at
        // 59.94. No audio.
        h264Mov23_976At90kHz,
        h264Mp4_23_976At90kHz,
        h264Mov29_97At90kHz,
        h264Mp4_29_97At90kHz,
        h264Mov59_94At90kHz,
        h264Mp4_59_94At90kHz,
        h264Mov25At90kHz,
        h264Mp4_25At90kHz,
        // Ordinary variants of those movies, on the same 90 kHz clock, 1024×256 with the bar code,
        // H.264 with two B-frames and a keyframe every 48 frames, no audio; frameCount is the
        // number of frames of the source, whose index the bar code shows:
        //  - one frame dropped, as captures and screen recordings lose one: frame 50 of 120 is
        //    missing and frame 49 lasts two periods (23.976 in .mov, 59.94 in .mp4);
        //  - written in fragments (frag_keyframe, empty_moov), as streaming downloads and cameras
        //    write them, whose index states no frame count: 120 frames (23.976 in .mp4, 59.94 in
        //    .mov);
        //  - the 120 frames at 23.976 in .mov with the head cut by a stream copy from 1.1 s, inside
        //    the first group of pictures: the edit list starts at the cut, 0.37 of a frame into
        //    frame 26, whose rest it shows first, and the frames before it stay in the file for
        //    decoding;
        //  - a broadcast segment: 174 frames at 23.976 with a keyframe every 46 frames in an
        //    MPEG-TS, cut by a stream copy into an .mp4 whose edit starts at 1.96 s, 26 ticks
        //    before frame 47, whose start the 90 kHz clock rounded down (47 × 3753.75 = 176426.25
        //    ticks): frame 46 for those 26 ticks, then 127 frames.
        droppedFrameMov23_976At90kHz,
        droppedFrameMp4_59_94At90kHz,
        fragmentedMp4_23_976At90kHz,
        fragmentedMov59_94At90kHz,
        // What screen recorders and editors hand a sound editor, 1024×256 with the bar code, H.264
        // with two B-frames, in .mov, no audio:
        // - a screen recording at 60 fps on a millisecond clock, each start rounded either way
        //   (steps of 15 to 18 ms), every 23rd frame missing (a step of 33 ms), 600 frames;
        // - a still screen recorded at 60 fps on 90 kHz, a frame now and then (steps of 1 to 29
        //   periods), from 1800 frames;
        // - 24 fps for 7 s then 25 fps for 3 s on 90 kHz, and 24 fps for 3 s then 25 fps for 7 s:
        //   two recordings joined.
        screenRecordingMov60AtMilliseconds,
        stillScreenMov60At90kHz,
        joinedMov24Then25Mostly24,
        joinedMov24Then25Mostly25,
        headCutMov23_976At90kHz,
        broadcastCutMp4_23_976At90kHz,
        // 24 fps on a millisecond clock (41.67 ms a frame, starts stored as 0, 42, 83, 125 …),
        // 1030 frames in .mov, 1024×256 with the bar code, H.264 with two B-frames and a keyframe
        // every 48 frames. No audio.
        h264Mov24AtMilliseconds,
        // Recordings remuxed from Matroska to MP4 by a stream copy (-map 0:v -c copy -f mp4), as
        // the bar-code movies above (1024×256, H.264 with two B-frames, a keyframe every 48
        // frames, no audio): Matroska stores each start to the millisecond, and the MP4 muxer
        // takes a 16 kHz track clock, so every start is its place on the grid rounded to the
        // millisecond (steps of 41 and 42 ms, 656 and 672 ticks); the decode times of the two
        // frames before the first shown are the muxer's own (steps of 656 and 677 ticks). 120
        // frames at 24 and at 23.976 fps, and a minute (1440 frames) at each.
        remuxedMkvMp4_24,
        remuxedMkvMp4_23_976,
        remuxedMkvMp4Minute24,
        remuxedMkvMp4Minute23_976,
        // 600 frames at 24 fps in an MP4 on a millisecond track clock, as above, whose head a
        // stream copy cut at 1.1 s into another MP4 (-ss 1.1 -map 0:v -c copy -f mp4): the 16 kHz
        // clock of a remux, every start on the millisecond, and an edit list that starts inside
        // frame 26, the first frame shown.
        headTrimmedRemuxMp4_24,
        // Two reels on a 90 kHz clock, as the bar-code movies above, joined by the concat demuxer
        // with a stream copy (-f concat -safe 0 -i list.txt -c copy): the first reel of 121, 122,
        // 123 or 124 frames (firstReelFrames()), the second of 120, whose bar codes go on from the
        // first's. The concat demuxer places the second reel at the first's duration in the movie
        // header's millisecond clock, rounded up: at 23.976 fps 26, 52, 78 and 15 ticks after its
        // place on the grid (121 × 3753.75 = 454 203.75 ticks; the second reel starts at 5047 ms,
        // 454 230 ticks). In .mov; after 121 frames also in .mp4, and at 59.94 fps in .mov.
        joinedReelsMov23_976After121,
        joinedReelsMov23_976After122,
        joinedReelsMov23_976After123,
        joinedReelsMov23_976After124,
        joinedReelsMp4_23_976After121,
        joinedReelsMov59_94After121,
        // H.264 .mov as the main movies (1920×1080, the bar code, two B-frames), but a keyframe
        // only every 120 frames, as long-GOP deliveries come, and grain over the picture that
        // makes each frame as dear to decode as real footage: 360 frames at 25 fps (keyframes 0,
        // 120 and 240). No audio.
        h264Gop120Mov25,
        // H.264 .mov, 64×64, 9 frames at 25 fps. No audio.
        nineFrames,
        // H.264 .mov, 64×64, 6000 perfectly regular frames at 25 fps (240 s). No audio.
        sixThousandFrames,
    };

    struct Description {
        QString stem;      // file name without hash and extension
        QString extension; // "mov", "mp4", "m4a", "avi", "mkv"
        int32_t rateNumerator = 0;
        int32_t rateDenominator = 1;
        int64_t frameCount = 0; // 0 for the audio-only file
        int32_t width = 0;      // as stored (before any display matrix)
        int32_t height = 0;
        bool hasVideo = true;
        bool hasAudio = false;
        bool hasFrameIndexCode = false; // the bar code of the header comment
        QString videoCodecTag;          // "avc1", "apcn", or empty without video

        // The start of a frame, at the movie's own rate.
        MediaTime frameTime(int64_t frame) const {
            return MediaTime(frame * rateDenominator, rateNumerator);
        }
    };

    static std::vector<Kind> all();
    static Description description(Kind kind);

    // The absolute path of the movie, made on first use. When ffmpeg fails, the current test fails
    // with ffmpeg's own output and the function throws std::runtime_error, which ends the test.
    static QString path(Kind kind);

    // The frame index of the bar code in a decoded picture (any format QImage can convert), or
    // none when the picture is smaller than 1024×16 or a block is neither clearly black nor
    // clearly white (luma from 40 to 215; the dark grey background is 64).
    static std::optional<int64_t> frameIndexInPicture(const QImage& picture);

    // The frames of the unevenly spaced movies (unevenFrames…, droppedFrames…, jittered…) in
    // presentation order: where each starts and the index its bar code shows. The uneven-frame
    // movies step by 40 ms, 10 ms more before every third frame and 15 ms more before every
    // seventh (steps of 40, 50, 55 and 65 ms).
    struct TimedFrame {
        int64_t code = 0;
        MediaTime start;
    };
    static std::vector<TimedFrame> unevenlySpacedFrames(Kind kind);

    // The frame a source frame's index stands for in droppedFrame… movies: the one dropped.
    static constexpr int64_t kDroppedFrame = 50;

    // The bar code the movie shows for frame `frame` counted from its first shown frame, whose code
    // is `firstCode`, at the movie's rate: the frame before for the frame a droppedFrame… movie
    // lost.
    static int64_t codeOfFrame(Kind kind, int64_t firstCode, int64_t frame);

    // The frames of the first reel of a joinedReels… movie; 0 for any other.
    static int64_t firstReelFrames(Kind kind);

    // A name for parameterised tests: "h264_25_mov", "prores_23_976_mov".
    static std::string testName(Kind kind);

    // One edit of copyWithEditLists: its length on the movie's timeline and where it begins in the
    // media, counted from where the track's first edit begins there now; none for an empty edit.
    // Its pace is 16.16 fixed point as files write it: 0x10000 the media's own, 0x20000 twice as
    // fast, 0 holding the media at `from`.
    struct Edit {
        MediaTime duration;
        std::optional<MediaTime> from;
        int32_t rate = 0x10000;
    };
    // A copy of a .mov/.mp4 whose movie box is its last box, at `copyPath`, whose picture and
    // sound tracks all get these edits instead of their own (each at its own media clock, the
    // lengths at the movie's), and whose movie and tracks last as long as the edits.
    static std::expected<void, QString> copyWithEditLists(const QString& source,
                                                          const std::vector<Edit>& edits,
                                                          const QString& copyPath);

    // A copy of a .mov/.mp4 whose movie box is its last box and whose video track stores its
    // samples in presentation order (no composition offsets), at `copyPath`, whose video track
    // counts `timescale` ticks a second and stores its samples to start at `starts` (increasing,
    // one per sample, moved so that the first is 0), the last lasting `lastDuration` ticks; its
    // edit list is gone, and the track and the movie last as long as the samples.
    static std::expected<void, QString> copyWithSampleStarts(const QString& source,
                                                             int32_t timescale,
                                                             const std::vector<int64_t>& starts,
                                                             int64_t lastDuration,
                                                             const QString& copyPath);

    // Trims a copy of a .mov/.mp4 at `copyPath` as an editor does without re-encoding: the video
    // track's single edit (and the track's and movie's durations) end `by` earlier, while every
    // frame stays in the file. Returns where the edit now ends, or what went wrong.
    static std::expected<MediaTime, QString> copyWithVideoEditShortened(Kind kind, MediaTime by,
                                                                        const QString& copyPath);

    // A copy of a .mov/.mp4 at `copyPath` whose track headers carry these IDs, in the file's
    // order (one per track), as a file that repeats an ID or sets one high has them.
    static std::expected<void, QString> copyWithTrackIDs(const QString& source,
                                                         const std::vector<uint32_t>& ids,
                                                         const QString& copyPath);

    // Movies whose tracks the file's edit lists place: picture and sound shifted against each other
    // as remuxes and offsets leave them, heads cut by a stream copy inside a frame, and tracks
    // besides the picture and its sound. Tiny as the generated table's (the picture is the bar
    // code alone, 1024×16); their sound, where they have one, is silence but for a click (3 ms of
    // 1 kHz, starting at phase 0 at 0.8 of full scale) at the middle of every twelfth frame of the
    // source, from frame 6 on (6, 18, 30, …). Where a movie has a second sound, it is a steady
    // tone without clicks; a second picture is plain grey, without a bar code.
    struct EditedMovie {
        enum class Container { mov, mp4 };
        enum class Variant {
            // H.264 (x264, two B-frames, a keyframe every 12 frames) and AAC made together.
            madeTogether,
            // Made together, then the picture moved half a second later by a stream copy
            // (-itsoffset 0.5 on the picture only): an empty edit of 500 ms before the picture.
            pictureOffset,
            // The same with the sound moved instead.
            soundOffset,
            // Made together into an MPEG-TS, whose sound begins with the AAC encoder's priming
            // 21.3 ms before the picture, then copied into the container.
            transportStreamRemux,
            // Made together into an MPEG-TS ten hours in (-output_ts_offset 36000), then copied
            // into the container keeping its times (-copyts): hours of empty edit before each
            // track, the picture's a little longer than the sound's.
            copytsRemux,
            // Cut at its head by a stream copy (-ss, then -c copy) a fraction of a frame into
            // frame 30 of the source: the edit starts inside that frame.
            cutInsideAFrame,
            // Made together, then given several edits as an editor's join without re-encoding
            // leaves them, the same on the picture and the sound (copyWithEditLists): 3 frames
            // empty, source frames 4⅓ to 20, 2 frames empty, 28¼ to 44, then 16 to 20 again.
            severalEdits,
            // Made together into Matroska or FLV, whose sound begins with the AAC priming, then
            // copied into the container: a 21 ms empty edit before the picture, the sound from 0.
            matroskaRemux,
            flvRemux,
            // Made together without edit lists (-use_editlist 0): the picture's first frame is
            // shown at its composition time, two frames (its B-frames' delay) after the sound's 0;
            // and the same without sound.
            withoutEditLists,
            withoutEditListsNoSound,
            // Made together in fragments (frag_keyframe, empty_moov), then cut at its head by a
            // stream copy into fragments again; and in fragments that count from their own
            // fragment (+default_base_moof). Without edit lists.
            fragmentedCut,
            fragmentedBaseMoof,
            // As copytsRemux, with a second sound, disabled, from 0 to 3 s past the picture's
            // start, ten hours before it.
            copytsSecondSound,
            // Picture and sound moved 1.5 s later by a stream copy (-itsoffset 1.5), with a second
            // sound, disabled, from 0 and ending after the picture.
            offsetSecondSound,
            // As copytsRemux, with a second picture, disabled, from 0.
            copytsSecondPicture,
            // As copytsRemux, with chapters (a chapter track from 0 to 10:00:06) and a timecode
            // track, in a .mov.
            copytsChaptersTimecode,
            // A plain grey picture from 0, disabled, as the file's first track, then the picture
            // and the sound moved 1.5 s later (-itsoffset 1.5), the picture enabled.
            firstPictureDisabled,
            // Made together, then given edits at other paces, the same on the picture and the
            // sound (copyWithEditLists): source frames 0 to 8, then 6 frames at twice the pace
            // from 8⅓ (to 20⅓), 4 frames holding 20⅓ (frame 20 held), 8 frames at half the pace
            // from 21¼ (to 25¼), then 25 to 35.
            editsAtOtherPaces,
            // A pictureOffset movie whose sound track carries the picture's track ID, and a
            // transportStreamRemux one whose picture's ID is 2^32 − 1.
            repeatedTrackID,
            highTrackID,
        };
        // What a cut is made from: H.264 with AAC, ProRes 422 with 16-bit PCM, or two H.264 reels
        // of 37 and 23 frames joined by the concat demuxer with a stream copy (no sound).
        enum class Source { h264, proRes, joinedReels };
        int32_t rateNumerator = 25;
        int32_t rateDenominator = 1;
        Container container = Container::mov;
        Variant variant = Variant::madeTogether;
        Source source = Source::h264;
        // Only for a cut: how far into frame 30 it lies, as a fraction of a frame.
        int32_t cutNumerator = 0;
        int32_t cutDenominator = 1;

        bool hasSound() const;
        bool operator==(const EditedMovie&) const = default;
    };
    // Picture and sound offset as above, each once at a rate of its own (23.976, 24, 25, 29.97)
    // in .mov and .mp4, several edits at 23.976 in .mov and 25 in .mp4, cuts a third, a quarter
    // and two thirds of a frame into a frame of each source, at rates from 23.976 to 59.94, and
    // the remuxes, movies without edit lists, fragments, extra tracks, edits at other paces and
    // track IDs people's tools leave, at 23.976, 24, 25 and 29.97 in .mov and .mp4.
    static std::vector<EditedMovie> editedTable();
    static QString path(const EditedMovie& movie);
    // "cut_h264_23_976_mov_1_3", "picture_offset_25_mp4".
    static std::string testName(const EditedMovie& movie);

    // What a QuickTime or MP4 file presents, read from the file itself: the edit lists from its
    // boxes, and the picture's frames and the sound's clicks at their media's own times (the
    // ffmpeg tools told to leave the edit lists alone). The picture is the first track the file
    // enables of those with a video handler (else the first of them), the sound the first with a
    // sound handler. Item time 0 is where the picture's first stretch begins.
    struct Presentation {
        struct Stretch {
            MediaTime movieStart;
            MediaTime movieEnd;
            // Where in the picture's media the stretch begins.
            MediaTime mediaStart;
            // 16.16 fixed point, as the file writes it.
            int32_t rate = 0x10000;
            // The media time the stretch presents at a movie time within it.
            MediaTime mediaAt(MediaTime movieTime) const;
            // The movie time at which the stretch reaches a media time at or after mediaStart;
            // +∞ for later media of a stretch that holds.
            MediaTime movieTimeOf(MediaTime media) const;
        };
        // Where item time 0 lies on the movie's timeline.
        MediaTime origin;
        // The picture's stretches in order, empty edits left out.
        std::vector<Stretch> picture;
        // The picture's frames in presentation order: where each starts in its media, and its code.
        std::vector<std::pair<MediaTime, int64_t>> frames;
        // Where the sound's edit list presents the start of each click of its media, in item time
        // and in order (before 0 where the sound begins before the picture); those its edits leave
        // out are not there, nor those of a stretch at another pace, which is silent.
        std::vector<MediaTime> clicks;

        // Where the picture ends, in item time.
        MediaTime pictureEnd() const;
        // The bar code the file shows at an item time: the frame whose span in the media holds
        // the media time its edit presents there (the first picture before it begins, the one
        // before an empty edit in it, the last one after the end).
        int64_t codeAt(MediaTime itemTime) const;
        // Where the frame shown at an item time stops being shown: where the next one starts, or
        // where the next stretch of the picture begins.
        MediaTime frameEndAt(MediaTime itemTime) const;
    };
    // Read once per movie and kept beside it. When the file or the tools fail, the current test
    // fails and the function throws std::runtime_error.
    static Presentation presentation(const QString& path);

    // The generated table of exact-frame cases: movies as they reach a mixing room, at the known
    // rates, in .mov and .mp4, on FFmpeg's own track clock and on 90 kHz, 1 kHz and 600 Hz ones,
    // each in one of the variants below. Tiny: the picture is the bar code alone (1024×16), H.264
    // by x264 with a keyframe every 12 frames, a second or two long, no audio. The frames' bar
    // codes are those of the source the movie was cut from (a second reel goes on from the first).
    struct Generated {
        enum class Container { mov, mp4 };
        enum class Clock { ffmpegsOwn, hz90000, hz1000, hz600 };
        enum class Variant {
            // By x264 without B-frames.
            asMade,
            // Recorded to Matroska (every start to the millisecond), then copied into the
            // container by a stream copy.
            matroskaRemux,
            // Two reels joined by the concat demuxer with a stream copy, the first longer than the
            // second by reelDifference frames: the concat demuxer places the second at the first's
            // duration on the movie header's millisecond clock, rounded up.
            joined,
            // The first reel cut at its head by a stream copy (-ss, six frames in), then joined.
            cutThenJoined,
            // Joined, then cut at its head by a stream copy six frames in.
            joinCut,
            // By x264 as FFmpeg calls it: adaptive B-frames with a pyramid, whose decode times are
            // earlier frames' presentation times.
            bFrames,
            // One frame in the middle starts a tick of the track clock late.
            lateByTick,
            // One frame in the middle starts a third of a frame late.
            lateByThird,
            // One frame in the middle is missing: the one before it lasts two.
            dropped,
            // The rate written with a few digits, as "-r 23.976" writes it (23976/1000, 2997/100,
            // 5994/100 for the rates of 1001): a hair off, the frames drift a tick of 90 kHz in a
            // few hundred. 1000 frames.
            hairOffRate,
            // An MPEG-TS made by FFmpeg at the rate so written ("-r 29.97"), ten hours in, remuxed
            // with its times kept (-copyts -c copy): ten seconds.
            tenHoursInMpegTs,
            // Each frame late by up to `latenessMicroseconds`, as a phone's or a screen recorder's
            // clock wanders, stored at its nearest tick. Four seconds.
            jittered,
            // One frame in the middle moved by half a period.
            movedHalfAPeriod,
            // One frame in the middle shown at the start of the one before, which the muxer moves
            // a tick on.
            repeated,
        };
        int32_t rateNumerator = 25;
        int32_t rateDenominator = 1;
        Container container = Container::mov;
        Clock clock = Clock::ffmpegsOwn;
        Variant variant = Variant::asMade;
        // Only for the joined variants: 1 to 5.
        int64_t reelDifference = 0;
        // Only for the jittered variant.
        int64_t latenessMicroseconds = 0;

        // Whether every frame starts one period after the one before, as far as the clocks the
        // movie went through could place it: all variants but the late, moved, jittered, dropped
        // and repeated frames (a rate a hair off and times ten hours in keep it).
        bool keepsItsRate() const;
        bool operator==(const Generated&) const = default;
    };
    // The rows of the table: every variant, track clock and container once, each with a rate of
    // its own, so that every rate meets every variant, clock and container (a Latin square over
    // the rates); besides, reels joined at 24, 30 and 60 fps on FFmpeg's own clock, and a head-cut
    // reel joined at 23.976 on 90 kHz and on FFmpeg's own clock. The joined variants have reels 1
    // to 5 frames apart. `turn` of three: the rows begin a third of the way further each turn, so
    // that tests going through the table at the same time make different movies at a time.
    static std::vector<Generated> generatedTable(int turn = 0);
    // The table of frame timings movies reach a mixing room with, for the inspection of their
    // rate and timing: rates written with a few digits, an MPEG-TS ten hours in, a frame a tick
    // late on 90 kHz, reels joined and cut at their head, jittered recordings (a phone's 2 ms on
    // 600 Hz, 0 to 2 ms on 1 kHz, milliseconds and a few ticks on 90 kHz), frames moved by half a
    // period or shown twice.
    static std::vector<Generated> timingTable();
    static QString path(const Generated& movie);
    // "joined_23_976_mov_own24000_d3", "jittered_30_mov_600hz_2000us".
    static std::string testName(const Generated& movie);

    // The frames a movie shows, as the ffmpeg command-line tools decode it: where each starts,
    // from the first frame shown (item time 0), and the bar code it shows, in presentation order.
    // Read once per movie and kept beside it. When the tools fail, the current test fails and the
    // function throws std::runtime_error.
    struct ShownFrame {
        MediaTime start;
        int64_t code = 0;
    };
    static std::vector<ShownFrame> shownFrames(const QString& path);
    // The bar code shown at item time `time`: the frame that starts last at or before it (the
    // first frame before it).
    static int64_t codeShownAt(const std::vector<ShownFrame>& frames, MediaTime time);

    // Makes every movie the suite's tests judge, those of all(), generatedTable(), timingTable()
    // and editedTable(), and reads the frames each bar-code movie 1024 pixels wide shows
    // (shownFrames(); not of an .avi, which states no frame's time) and what each edited movie
    // presents (presentation()), `workers` at a time. A new row of a table needs nothing more.
    // Gives what could not be made, a line each; the current test fails for each too.
    static QStringList makeEveryMovie(int workers);

    // Where the fixtures live (created when missing).
    static QString fixtureDirectory();

    // Runs ffmpeg with the arguments (never through a shell). Returns an empty text on success,
    // otherwise a description with the tail of ffmpeg's output. Exposed for tests that need a
    // one-off movie of their own in a temporary folder.
    static QString runFfmpeg(const QStringList& arguments);
};
