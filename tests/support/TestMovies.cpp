/*
 * Makes the movies that tests play by running ffmpeg recipes, and works out from the files what is
 * to be seen at each moment. A description or a table row becomes a recipe of argument lists with
 * placeholders; the recipe's hash goes into the file name, so a finished movie is reused and a
 * changed recipe makes a new one. Other movies are copies whose QuickTime boxes are rewritten
 * here. Frame times and bar codes are read back with ffprobe and ffmpeg and kept as text beside
 * the movie. Programs may share the directory, so results are renamed into place when whole.
 */
#include "TestMovies.h"

#include "Platform/SystemErrorText.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace {

// Stands for the output file in a recipe; replaced by the temporary name at run time, so the
// recipe's hash does not depend on where the file is written.
const QString kOutput = QStringLiteral("@output@");
// Stands for the output of the previous step of a two-step recipe.
const QString kPrevious = QStringLiteral("@previous@");
// Stands for a concat demuxer's list of the outputs of all the steps before, in order: the list
// is written beside them.
const QString kListOfEarlier = QStringLiteral("@list-of-earlier@");
// The same for the outputs of some of the steps before, in the order given: "@list-of-steps:2,0@"
// (0 is the first step).
const QString kListOfSteps = QStringLiteral("@list-of-steps:");
// Stands for a text file of the words between "@text-file:" and the closing "@", written beside
// the outputs (a chapter list for -f ffmetadata).
const QString kTextFile = QStringLiteral("@text-file:");

// The path stands in the drawtext filter of each coded picture and so counts in the hash of those
// recipes: another path here gives those movies new names and has them made again.
const QString kFont = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
// Samples a second of the sound made here. audioSamplesFor() divides by the frame rate's
// numerator, so another value could leave a fraction that integer division drops.
constexpr int kAudioRate = 48000;

using Step = QStringList;
using Recipe = std::vector<Step>;

// Keeps a rate as a fraction, "24000/1001", because a decimal such as 23.976 is another rate,
// slower by one part in a million.
QString rateText(int32_t numerator, int32_t denominator) {
    return QString::number(numerator) + u'/' + QString::number(denominator);
}

// -y lets ffmpeg write over what an earlier run left under the same temporary name, -nostdin keeps
// it from reading the test program's input, and the log level leaves errors alone in the output
// that runFfmpeg() reports. These words are part of each recipe's hash, so a change here renames
// and remakes the movies made by recipes.
QStringList commonArguments() {
    return {"-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-threads", "0"};
}

// Samples of audio that last exactly as long as the video: frames × denominator × 48000 ÷ numerator
// (every rate used here divides evenly).
int64_t audioSamplesFor(const TestMovies::Description& d) {
    // Multiplied before dividing, so nothing is lost on the way: 120 frames at 24000/1001 give 120
    // × 1001 × 48 000 ÷ 24 000 = 240 240 samples, which is 5.005 s.
    return d.frameCount * d.rateDenominator * kAudioRate / d.rateNumerator;
}

// The tone is ended by a count of samples rather than by seconds, so its length is exact and can
// match the picture's to the sample.
QString toneSource(int64_t samples) {
    return QStringLiteral("sine=frequency=1000:sample_rate=%1,atrim=end_sample=%2")
        .arg(kAudioRate)
        .arg(samples);
}

// An unlisted extension, such as the "m4a" of the audio-only movie, falls to mp4. The recipes name
// the muxer with -f because the output's extension does not tell it: the first step of a remux may
// write Matroska or MPEG-TS into a file whose temporary name ends in .mp4.
QString muxerFor(const QString& extension) {
    if (extension == QLatin1String("mov")) {
        return QStringLiteral("mov");
    }
    if (extension == QLatin1String("avi")) {
        return QStringLiteral("avi");
    }
    if (extension == QLatin1String("mkv")) {
        return QStringLiteral("matroska");
    }
    return QStringLiteral("mp4");
}

// The picture with the burned-in number and the bar code, optionally with the tone; `retiming`
// (filters after the picture is made) and `muxing` (options before the output) change the
// frames' times.
Step codedPictureStep(const TestMovies::Description& d, const QStringList& videoCodec,
                      const QStringList& audioCodec, const QString& retiming = {},
                      const QStringList& muxing = {}) {
    const QString rate = rateText(d.rateNumerator, d.rateDenominator);
    Step step = commonArguments();
    step << "-f"
         << "lavfi"
         << "-i"
         << QStringLiteral("color=c=0x404040:s=%1x%2:r=%3").arg(d.width).arg(d.height).arg(rate);
    // Block i of 64 px shows bit (15 − i) of N, the index of the frame.
    step << "-f"
         << "lavfi"
         << "-i"
         << QStringLiteral("color=c=black:s=1024x16:r=%1,format=gray,"
                           R"(geq=lum='255*mod(trunc(N/pow(2\,15-trunc(X/64)))\,2)')")
                .arg(rate);
    // The number and the bar code are drawn first, then the picture is cut to length, then
    // `retiming` runs: a frame that setpts moves, or that stays after a select filter, still
    // carries the index it was made with. Frame 5, binary 101, lights blocks 13 and 15.
    // "%{frame_num}" is for drawtext; QString::arg() leaves it alone because no digit follows the
    // percent sign.
    QString graph = QStringLiteral("[0:v][1:v]overlay=0:0:shortest=1,"
                                   "drawtext=fontfile=%1:text='%{frame_num}':fontsize=200:"
                                   "fontcolor=white:x=(w-tw)/2:y=(h-th)/2,trim=end_frame=%2%3[v]")
                        .arg(kFont)
                        .arg(d.frameCount)
                        .arg(retiming.isEmpty() ? QString() : u',' + retiming);
    // The tone is the third input, so the graph calls it [2:a]; the sine source has one channel
    // and aformat makes it stereo.
    if (d.hasAudio) {
        step << "-f"
             << "lavfi"
             << "-i" << toneSource(audioSamplesFor(d));
        graph += QStringLiteral(";[2:a]aformat=channel_layouts=stereo[a]");
    }
    // A labelled output of the graph reaches the file by being mapped; the picture is mapped first
    // and so becomes the first stream.
    step << "-filter_complex" << graph << "-map"
         << "[v]";
    if (d.hasAudio) {
        step << "-map"
             << "[a]";
    }
    // Both streams end in the graph, rather than by -frames:v, which would cut the audio short.
    step << videoCodec;
    if (d.hasAudio) {
        step << audioCodec;
    }
    // `muxing` comes after the codec options, close to the output it belongs to. The step ends in
    // -f, the muxer and the output, in this order: the recipe of broadcastCutMp4_23_976At90kHz
    // replaces the muxer by its place, second from the end.
    step << muxing << "-f" << muxerFor(d.extension) << kOutput;
    return step;
}

// Two B-frames between references always: x264's adaptive choice of B-frames depends on how
// many cores the encoder runs on, and tests count the frames a walk decodes.
const QStringList kH264LongGop = {
    "-c:v",         "libx264",   "-preset",       "veryfast", "-g",  "50",
    "-keyint_min",  "50",        "-sc_threshold", "0",        "-bf", "2",
    "-x264-params", "b-adapt=0", "-pix_fmt",      "yuv420p"};
// The same with a keyframe every 48 frames.
const QStringList kH264Gop48 = {
    "-c:v",         "libx264",   "-preset",       "veryfast", "-g",  "48",
    "-keyint_min",  "48",        "-sc_threshold", "0",        "-bf", "2",
    "-x264-params", "b-adapt=0", "-pix_fmt",      "yuv420p"};
// HEVC (x265) with two B-frames and a keyframe every 48 frames, closed groups of pictures.
const QStringList kHevcGop48 = {
    "-c:v",
    "libx265",
    "-preset",
    "veryfast",
    "-tag:v",
    "hvc1",
    "-x265-params",
    "keyint=48:min-keyint=48:scenecut=0:open-gop=0:bframes=2:b-adapt=0:log-level=error",
    "-pix_fmt",
    "yuv420p"};
// Each ProRes frame is coded on its own, so these movies have no frames that depend on others;
// profile 2 is the one that description() expects under the tag "apcn".
const QStringList kProRes = {"-c:v", "prores_ks", "-profile:v", "2", "-pix_fmt", "yuv422p10le"};
const QStringList kAac = {"-c:a", "aac", "-b:a", "128k"};
const QStringList kPcm = {"-c:a", "pcm_s16le"};
// No keyframe distance is set, so x264's own default applies. plainPictureStep() uses this for
// pictures without a bar code.
const QStringList kH264Small = {"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"};

// A flat grey picture without number, bar code or sound. `extraFilters` are joined into one chain;
// `extraOptions` go before the codec's options. With no sound to cut short, -frames:v may end the
// stream here, and it counts the frames that leave the filters.
Step plainPictureStep(const TestMovies::Description& d, const QStringList& extraFilters,
                      const QStringList& extraOptions) {
    Step step = commonArguments();
    step << "-f"
         << "lavfi"
         << "-i"
         << QStringLiteral("color=c=0x404040:s=%1x%2:r=%3")
                .arg(d.width)
                .arg(d.height)
                .arg(rateText(d.rateNumerator, d.rateDenominator));
    if (!extraFilters.isEmpty()) {
        step << "-vf" << extraFilters.join(u',');
    }
    step << "-frames:v" << QString::number(d.frameCount) << extraOptions << kH264Small << "-f"
         << muxerFor(d.extension) << kOutput;
    return step;
}

// The ffmpeg runs that make a movie, in order; each may read the outputs of those before it, and
// the last output is the movie. Sizes, rates and frame counts come from description(), so a change
// there alters the arguments, hence the hash and the file name, and the movie is made anew. A new
// kind needs its case here and in description(), and a place in all().
Recipe recipeFor(TestMovies::Kind kind) {
    using K = TestMovies::Kind;
    const TestMovies::Description d = TestMovies::description(kind);
    switch (kind) {
    case K::h264Mov23_976:
    case K::h264Mov25:
    case K::h264Mov29_97:
    case K::h264Mp4_23_976:
    case K::h264Mp4_25:
    case K::h264Mp4_29_97:
        return {codedPictureStep(d, kH264LongGop, kAac)};
    case K::proResMov23_976:
    case K::proResMov25:
    case K::proResMov29_97:
        return {codedPictureStep(d, kProRes, kPcm)};
    // 5 × 48 000 samples are five seconds of sound; -ac 2 turns the single channel of the tone
    // into two.
    case K::audioOnly: {
        Step step = commonArguments();
        step << "-f"
             << "lavfi"
             << "-i" << toneSource(5 * kAudioRate) << "-ac"
             << "2" << kAac << "-f"
             << "mp4" << kOutput;
        return {step};
    }
    // Frame 60 starts at tick 60 000 and frame 61 at 61 020; the frames after it carry the same 20
    // ticks, so they are 1000 apart again. Passthrough and the encoder's time base keep ffmpeg
    // from putting the frames back on an even grid, and without B-frames the stored order is the
    // shown order.
    case K::variableFrameRate:
        // Ticks of 1/24000 s: every frame lasts 1000 ticks except frame 60, which lasts 1020.
        return {plainPictureStep(d, {"settb=1/24000", R"(setpts='N*1000+if(gte(N\,61)\,20\,0)')"},
                                 {"-fps_mode", "passthrough", "-enc_time_base", "1/24000",
                                  "-video_track_timescale", "24000", "-bf", "0"})};
    case K::rate23_99:
    case K::nineFrames:
    case K::sixThousandFrames:
        return {plainPictureStep(d, {}, {})};
    case K::h264Mov720p25:
        return {codedPictureStep(d, kH264LongGop, {})};
    case K::h264Gop120Mov25: {
        // Works on a copy of the list and puts the new value in the place after the option's name.
        // The name has to be in the list: indexOf() gives −1 for a missing one, and the value
        // would then replace the first entry.
        QStringList gop120 = kH264LongGop;
        gop120[gop120.indexOf("-g") + 1] = "120";
        gop120[gop120.indexOf("-keyint_min") + 1] = "120";
        // Grain over the whole picture, changing from frame to frame, makes each frame as dear to
        // decode as one of real footage (some 7 ms of one core at 1080p): a flat test picture
        // decodes in a third of that, and a walk through its group of pictures hides in the
        // frames decoded ahead.
        return {codedPictureStep(d, gop120, {}, QStringLiteral("noise=alls=8:allf=t"))};
    }
    case K::h264OpenGop720p25: {
        QStringList openGop = kH264LongGop;
        // x264 takes its parameters as one colon-separated argument, so the whole entry is found
        // by its text and replaced by one that also asks for open groups. The text searched for
        // has to stay the same as in the list above.
        openGop[openGop.indexOf("b-adapt=0")] = "b-adapt=0:open-gop=1";
        return {codedPictureStep(d, openGop, {})};
    }
    case K::h264OpenGop48:
    case K::h264OpenGop48Avi: {
        // The two kinds get the same picture and encoding, and differ by the muxer that the
        // extension from description() selects.
        QStringList openGop = kH264Gop48;
        openGop[openGop.indexOf("b-adapt=0")] = "b-adapt=0:open-gop=1";
        return {codedPictureStep(d, openGop, {})};
    }
    case K::hevcOpenGop48:
        // x265's groups are open by default: a keyframe is a clean random access picture whose
        // leading pictures refer to the group before.
        return {codedPictureStep(
            d,
            {"-c:v", "libx265", "-preset", "veryfast", "-tag:v", "hvc1", "-x265-params",
             "keyint=48:min-keyint=48:scenecut=0:open-gop=1:bframes=2:b-adapt=0:log-level=error",
             "-pix_fmt", "yuv420p"},
            {})};
    case K::mpeg2LongGop48:
        // FFmpeg's MPEG-2 encoder leaves its groups open unless told otherwise.
        return {codedPictureStep(d,
                                 {"-c:v", "mpeg2video", "-g", "48", "-bf", "2", "-sc_threshold",
                                  "1000000000", "-q:v", "2", "-pix_fmt", "yuv420p"},
                                 {})};
    case K::unevenFramesMkv:
    case K::unevenFramesMov: {
        // Times in milliseconds: each frame adds 40, each third one 10 more and each seventh 15
        // more. Frame 6 starts at 240 + 20 = 260 and frame 7 at 280 + 20 + 15 = 315, so frame 6
        // lasts 55 ms. unevenlySpacedFrames() repeats the formula and has to change with it.
        const QStringList muxing{"-fps_mode", "passthrough", "-enc_time_base", "1/1000"};
        return {codedPictureStep(
            d, kH264Gop48, {},
            QStringLiteral(R"(settb=1/1000,setpts='N*40+trunc(N/3)*10+trunc(N/7)*15')"), muxing)};
    }
    case K::droppedFramesH264Mov:
    case K::droppedFramesHevcMov:
        // The product of the two conditions is their "and": a frame stays if neither n mod 7 is 3
        // nor n mod 11 is 5. Frames 3, 5, 10 and 16 are the first to go. With vfr the others keep
        // their times, where a constant rate would fill the gaps with repeated frames.
        // unevenlySpacedFrames() holds the same rule.
        return {codedPictureStep(
            d, kind == K::droppedFramesH264Mov ? kH264Gop48 : kHevcGop48, {},
            QStringLiteral(R"(select='not(eq(mod(n\,7)\,3))*not(eq(mod(n\,11)\,5))')"),
            {"-fps_mode", "vfr"})};
    case K::jitteredHevcMov:
        // At 90 000 ticks a second a frame of 30 fps lasts 3000; the starts are late by 0, 80,
        // 160, 40 and 120 ticks in turn, as N × 7 mod 5 runs 0, 2, 4, 1, 3. They begin 0, 3080,
        // 6160, 9040, so no two frames change places. unevenlySpacedFrames() gives the same times.
        return {codedPictureStep(d, kHevcGop48, {},
                                 QStringLiteral(R"(settb=1/90000,setpts='N*3000+mod(N*7\,5)*40')"),
                                 {"-fps_mode", "passthrough", "-enc_time_base", "1/90000",
                                  "-video_track_timescale", "90000"})};
    case K::h264Mov23_976At90kHz:
    case K::h264Mp4_23_976At90kHz:
    case K::h264Mov29_97At90kHz:
    case K::h264Mp4_29_97At90kHz:
    case K::h264Mov59_94At90kHz:
    case K::h264Mp4_59_94At90kHz:
    case K::h264Mov25At90kHz:
    case K::h264Mp4_25At90kHz:
        // On this clock a frame lasts 3003 ticks at 29.97 and 3600 at 25, both whole, but 3753.75
        // at 23.976 and 1501.5 at 59.94, so the stored durations there have to vary between
        // neighbouring whole numbers.
        return {codedPictureStep(d, kH264Gop48, {}, {}, {"-video_track_timescale", "90000"})};
    case K::droppedFrameMov23_976At90kHz:
    case K::droppedFrameMp4_59_94At90kHz:
        // The trim before this filter counts the source's frames, so one frame fewer than
        // description() states is left in the file. Passthrough keeps the gap; codeOfFrame() tells
        // tests which picture stands in it.
        return {codedPictureStep(
            d, kH264Gop48, {},
            QStringLiteral(R"(select='not(eq(n\,%1))')").arg(TestMovies::kDroppedFrame),
            {"-fps_mode", "passthrough", "-video_track_timescale", "90000"})};
    case K::fragmentedMp4_23_976At90kHz:
    case K::fragmentedMov59_94At90kHz:
        // The movie box is written first and without samples, and each keyframe begins a new
        // fragment that describes its own.
        return {codedPictureStep(
            d, kH264Gop48, {}, {},
            {"-video_track_timescale", "90000", "-movflags", "+frag_keyframe+empty_moov"})};
    // After select, N counts the frames that are left, so the source frame k is found again from
    // the time T, as round(T × 60). Half a millisecond is added when (7k² + 3k) mod 5 is 3 or
    // more, before the fraction is cut: frame 1 at 16.67 ms becomes 16, frame 4 at 66.67 ms
    // becomes 67.
    case K::screenRecordingMov60AtMilliseconds:
        // Each start rounded down or to the nearest millisecond at random; every 23rd missing.
        return {codedPictureStep(
            d, kH264Gop48, {},
            QStringLiteral(
                R"(select='not(eq(mod(n\,23)\,11))',settb=1/1000,)"
                R"(setpts='trunc(round(T*60)*1000/60+0.5*gte(mod(round(T*60)*round(T*60)*7+)"
                R"(round(T*60)*3\,5)\,3))')"),
            {"-fps_mode", "passthrough", "-enc_time_base", "1/1000", "-video_track_timescale",
             "1000"})};
    case K::stillScreenMov60At90kHz:
        // The expression keeps the frames whose index mod 29 is 0 or 24, so the gaps alternate
        // between 24 and 5 frames, 36 000 and 7500 ticks. The index is again taken from T, since N
        // counts the kept frames.
        return {
            codedPictureStep(d, kH264Gop48, {},
                             QStringLiteral(R"(select='lt(mod(n*n*13+n*7\,29)\,2)',settb=1/90000,)"
                                            R"(setpts='round(T*60)*1500')"),
                             {"-fps_mode", "passthrough", "-enc_time_base", "1/90000",
                              "-video_track_timescale", "90000"})};
    case K::joinedMov24Then25Mostly24:
    case K::joinedMov24Then25Mostly25: {
        // 168 frames of 3750 ticks are 7 s at 24 fps, and the 75 left of 243 are 3 s at 25; the
        // other way round, 72 frames make 3 s and 175 of 247 make 7 s. Both movies last 10 s. The
        // second part starts at first × 3750, where the last frame of the first part ends, so the
        // join leaves no gap.
        const int first = kind == K::joinedMov24Then25Mostly24 ? 168 : 72;
        return {codedPictureStep(
            d, kH264Gop48, {},
            QStringLiteral(R"(settb=1/90000,setpts='if(lt(N\,%1)\,N*3750\,%2+(N-%1)*3600)')")
                .arg(first)
                .arg(first * 3750),
            {"-fps_mode", "passthrough", "-enc_time_base", "1/90000", "-video_track_timescale",
             "90000"})};
    }
    case K::headCutMov23_976At90kHz: {
        // -ss before -i with a stream copy starts at the keyframe before the cut, here frame 0, as
        // the next one is frame 48 and 1.1 s lies in frame 26. What comes before the cut stays in
        // the file and is hidden by the edit list.
        Step cut = commonArguments();
        cut << "-ss"
            << "1.1"
            << "-i" << kPrevious << "-c"
            << "copy"
            << "-f"
            << "mov" << kOutput;
        return {codedPictureStep(d, kH264Gop48, {}, {}, {"-video_track_timescale", "90000"}), cut};
    }
    case K::broadcastCutMp4_23_976At90kHz: {
        // A keyframe distance of 46 puts a keyframe on frame 46, just before the cut below, so the
        // copy carries little that its edit has to hide.
        QStringList gop46 = kH264Gop48;
        gop46[gop46.indexOf("-g") + 1] = "46";
        gop46[gop46.indexOf("-keyint_min") + 1] = "46";
        Step broadcast = codedPictureStep(d, gop46, {});
        // Swaps the muxer, the argument before the last, for MPEG-TS. The file keeps its .mp4
        // name, and ffmpeg recognises the format from the content when the next step reads it.
        broadcast[broadcast.size() - 2] = QStringLiteral("mpegts");
        // The copy starts at the keyframe of frame 46 and its edit at the first frame that starts
        // at 1.96 s or later, frame 47 (1.9603 s).
        Step cut = commonArguments();
        cut << "-ss"
            << "1.96"
            << "-i" << kPrevious << "-c"
            << "copy"
            << "-f"
            << "mp4" << kOutput;
        return {broadcast, cut};
    }
    case K::h264Mov24AtMilliseconds:
        // A frame of 24 fps lasts 41.67 ms, which this clock cannot hold: the steps are 41 and 42
        // ticks.
        return {codedPictureStep(d, kH264Gop48, {}, {}, {"-video_track_timescale", "1000"})};
    case K::remuxedMkvMp4_24:
    case K::remuxedMkvMp4_23_976:
    case K::remuxedMkvMp4Minute24:
    case K::remuxedMkvMp4Minute23_976: {
        // The copy of the description differs by its extension alone, which makes
        // codedPictureStep() choose the Matroska muxer. Matroska times are whole milliseconds by
        // default, and the stream copy into MP4 passes those rounded times on.
        TestMovies::Description recording = d;
        recording.extension = QStringLiteral("mkv");
        Step remux = commonArguments();
        remux << "-i" << kPrevious << "-map"
              << "0:v"
              << "-c"
              << "copy"
              << "-f"
              << "mp4" << kOutput;
        return {codedPictureStep(recording, kH264Gop48, {}), remux};
    }
    case K::headTrimmedRemuxMp4_24: {
        // The source runs on a clock of milliseconds and is cut 1.1 s in, at frame 26 of a group
        // of 48, so the copy begins at frame 0 and its edit list hides the head.
        Step cut = commonArguments();
        cut << "-ss"
            << "1.1"
            << "-i" << kPrevious << "-map"
            << "0:v"
            << "-c"
            << "copy"
            << "-f"
            << "mp4" << kOutput;
        return {codedPictureStep(d, kH264Gop48, {}, {}, {"-video_track_timescale", "1000"}), cut};
    }
    case K::joinedReelsMov23_976After121:
    case K::joinedReelsMov23_976After122:
    case K::joinedReelsMov23_976After123:
    case K::joinedReelsMov23_976After124:
    case K::joinedReelsMp4_23_976After121:
    case K::joinedReelsMov59_94After121: {
        // The first reel holds frames 0 to first − 1. The second is made from the same source of
        // first + 120 frames with its beginning trimmed off, so its bar codes run on from the
        // first reel's while its times restart at 0: after 121 frames the codes go from 120 to 121
        // across the join.
        const int64_t first = TestMovies::firstReelFrames(kind);
        const QStringList clock{"-video_track_timescale", "90000"};
        TestMovies::Description firstReel = d;
        firstReel.frameCount = first;
        const QString secondReel =
            QStringLiteral("trim=start_frame=%1,setpts=PTS-STARTPTS").arg(first);
        // The list names both reels in the order in which they were made, and the concat demuxer
        // places the second after the first. "-safe 0" lets it accept absolute paths.
        Step join = commonArguments();
        join << "-f"
             << "concat"
             << "-safe"
             << "0"
             << "-i" << kListOfEarlier << "-c"
             << "copy"
             << "-f" << muxerFor(d.extension) << kOutput;
        return {codedPictureStep(firstReel, kH264Gop48, {}, {}, clock),
                codedPictureStep(d, kH264Gop48, {}, secondReel, clock), join};
    }
    case K::rotatedQuarterTurn: {
        // The muxer writes a display matrix only for a stream copy with rotate metadata.
        Step copy = commonArguments();
        copy << "-i" << kPrevious << "-c"
             << "copy"
             << "-metadata:s:v:0"
             << "rotate=90"
             << "-f"
             << "mov" << kOutput;
        return {codedPictureStep(d, kH264LongGop, {}), copy};
    }
    }
    // Reached for a value outside the enumerators listed above; an empty recipe makes madeMovie()
    // fail at its rename.
    return {};
}

// The separators keep the borders between arguments and steps in the hash, so that "ab", "c" and
// "a", "bc" differ. The text hashed still has its placeholders: neither the directory nor the
// process counts. What substituted() makes of a placeholder, or another ffmpeg, does not change
// the hash, and a movie already made is then kept.
QString recipeHash(const Recipe& recipe) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const Step& step : recipe) {
        hash.addData(step.join(QChar(0x1f)).toUtf8());
        hash.addData(QByteArrayView("\x1e", 1));
    }
    // Ten hexadecimal digits, 40 bits, keep the file name short; the stem and the extension also
    // tell movies apart.
    return QString::fromLatin1(hash.result().toHex().left(10));
}

// The step's arguments with the placeholders replaced; `earlier` holds the outputs of the steps
// before, and `list` is where a list of them is written when the step asks for one (an empty
// text where it cannot be written).
QStringList substituted(const Step& step, const QString& output, const QStringList& earlier,
                        const QString& list) {
    // Each argument yields one argument, so their number and order stay as the recipe has them.
    // `list` is one path for the whole step: a second text file or list in the same step would
    // replace the first.
    QStringList out;
    out.reserve(step.size());
    for (const QString& argument : step) {
        if (argument == kOutput) {
            out << output;
        } else if (argument == kPrevious) {
            // A first step has no output before it and would get an empty name, so a recipe may
            // use this from its second step on.
            out << (earlier.isEmpty() ? QString() : earlier.back());
        } else if (argument.startsWith(kTextFile)) {
            QFile file(list);
            // The text lies after the prefix, and chopped(1) takes off the closing "@". The text
            // itself may contain that sign, as just the last character goes.
            const QByteArray text = argument.mid(kTextFile.size()).chopped(1).toUtf8();
            const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                                 file.write(text) == text.size();
            out << (written ? list : QString());
        } else if (argument == kListOfEarlier || argument.startsWith(kListOfSteps)) {
            // Starts from the outputs of all earlier steps and is replaced where the recipe names
            // some: "@list-of-steps:2,0@" lists the third step's output and then the first's. A
            // number past the earlier steps gives an empty path, as value() has no entry for it.
            QStringList listed = earlier;
            if (argument != kListOfEarlier) {
                listed.clear();
                for (const QString& step :
                     argument.mid(kListOfSteps.size()).chopped(1).split(u',')) {
                    listed << earlier.value(step.toInt());
                }
            }
            QFile file(list);
            QByteArray lines;
            for (const QString& path : listed) {
                // The concat demuxer's script has one "file" line for a reel, in playing order;
                // the quotes keep a path with spaces together.
                lines += "file '" + QFile::encodeName(path) + "'\n";
            }
            const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                                 file.write(lines) == lines.size();
            out << (written ? list : QString());
        } else {
            out << argument;
        }
    }
    return out;
}

// Holds an exclusive flock for the life of the object.
class FileLock {
public:
    // Opens or creates the lock file and waits until no other holder is left. A failure leaves the
    // descriptor at −1, which isLocked() tells; nothing is thrown. Each object opens the file
    // anew, so two threads of one program exclude each other just as two programs do.
    explicit FileLock(const QString& path) {
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (m_fd < 0) {
            return;
        }
        // flock() gives up with EINTR when a signal arrives while it waits; that is no failure, so
        // it is tried again.
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(m_fd);
                m_fd = -1;
                return;
            }
        }
    }
    // The file itself stays on disk. If it were deleted, a program waiting on the old file and one
    // that creates a new file of the same name could both believe they hold the lock.
    ~FileLock() {
        if (m_fd >= 0) {
            ::flock(m_fd, LOCK_UN);
            ::close(m_fd);
        }
    }
    // A copy would close the same descriptor a second time and release the lock under the other
    // owner.
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool isLocked() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Records the failure with GoogleTest, so the running test fails even where the exception is
// caught, and then throws to leave the maker. As it does not return, callers may use a result
// right after checking it, without an else.
[[noreturn]] void failMaking(const QString& what) {
    const std::string text = what.toStdString();
    ADD_FAILURE() << text;
    throw std::runtime_error(text);
}

// The movie of a recipe, made on first use under a lock of its own (see the header).
QString madeMovie(const QString& stem, const QString& extension, const Recipe& recipe) {
    // Finds the finished movie or runs the recipe. A file under the final name shows by itself
    // that this recipe was run to the end: it gets that name in the rename, after the last step
    // has succeeded.
    const QString directory = TestMovies::fixtureDirectory();
    const QString base = directory + u'/' + stem + u'-' + recipeHash(recipe);
    const QString finalPath = base + u'.' + extension;
    // Looked up before locking, so that programs that find the movie ready do not wait for one
    // another.
    if (QFileInfo(finalPath).isFile()) {
        return finalPath;
    }

    FileLock lock(base + QStringLiteral(".lock"));
    if (!lock.isLocked()) {
        failMaking(
            QStringLiteral("cannot lock %1.lock: %2").arg(base, SystemErrorText::localized(errno)));
    }
    // Another program may have made it while this one waited for the lock.
    if (QFileInfo(finalPath).isFile()) {
        return finalPath;
    }

    // The process number keeps these files apart from what another program may have left behind
    // for the same recipe.
    const QString partial = QStringLiteral("%1.partial-%2").arg(base).arg(::getpid());
    QString previous;
    QStringList written;
    const QString list = partial + QStringLiteral("-list.txt");
    for (size_t i = 0; i < recipe.size(); ++i) {
        // Each step writes a file of its own, because a later step may read it. The file joins
        // `written` before the error is looked at, so that a half-written output is removed along
        // with the finished ones.
        const QString output = partial + u'-' + QString::number(i) + u'.' + extension;
        const QString error = TestMovies::runFfmpeg(substituted(recipe[i], output, written, list));
        written << output;
        if (!error.isEmpty()) {
            for (const QString& file : written) {
                QFile::remove(file);
            }
            QFile::remove(list);
            failMaking(QStringLiteral("making test movie %1 failed: %2").arg(finalPath, error));
        }
        previous = output;
    }
    // Both names lie in the same directory, so the file appears under its final name in one move
    // and other programs see either no movie or a whole one. A recipe without steps gets here with
    // an empty `previous` and fails.
    if (::rename(QFile::encodeName(previous).constData(),
                 QFile::encodeName(finalPath).constData()) != 0) {
        const QString reason = SystemErrorText::localized(errno);
        for (const QString& file : written) {
            QFile::remove(file);
        }
        failMaking(QStringLiteral("cannot rename %1 to %2: %3").arg(previous, finalPath, reason));
    }
    // The outputs of the earlier steps were needed for this recipe alone. The last one now has its
    // final name and is left out.
    for (const QString& file : written) {
        if (file != previous) {
            QFile::remove(file);
        }
    }
    QFile::remove(list);
    return finalPath;
}

} // namespace

// The kinds in the order in which makeEveryMovie() queues them. A kind left out here is still made
// when a test asks for its path, but not ahead of time.
std::vector<TestMovies::Kind> TestMovies::all() {
    return {Kind::h264Mov23_976,
            Kind::h264Mov25,
            Kind::h264Mov29_97,
            Kind::h264Mp4_23_976,
            Kind::h264Mp4_25,
            Kind::h264Mp4_29_97,
            Kind::proResMov23_976,
            Kind::proResMov25,
            Kind::proResMov29_97,
            Kind::audioOnly,
            Kind::variableFrameRate,
            Kind::rate23_99,
            Kind::rotatedQuarterTurn,
            Kind::h264Mov720p25,
            Kind::h264OpenGop720p25,
            Kind::h264Gop120Mov25,
            Kind::nineFrames,
            Kind::sixThousandFrames,
            Kind::h264OpenGop48,
            Kind::hevcOpenGop48,
            Kind::mpeg2LongGop48,
            Kind::h264OpenGop48Avi,
            Kind::unevenFramesMkv,
            Kind::unevenFramesMov,
            Kind::droppedFramesH264Mov,
            Kind::droppedFramesHevcMov,
            Kind::jitteredHevcMov,
            Kind::h264Mov23_976At90kHz,
            Kind::h264Mp4_23_976At90kHz,
            Kind::h264Mov29_97At90kHz,
            Kind::h264Mp4_29_97At90kHz,
            Kind::h264Mov59_94At90kHz,
            Kind::h264Mp4_59_94At90kHz,
            Kind::h264Mov25At90kHz,
            Kind::h264Mp4_25At90kHz,
            Kind::droppedFrameMov23_976At90kHz,
            Kind::droppedFrameMp4_59_94At90kHz,
            Kind::fragmentedMp4_23_976At90kHz,
            Kind::fragmentedMov59_94At90kHz,
            Kind::screenRecordingMov60AtMilliseconds,
            Kind::stillScreenMov60At90kHz,
            Kind::joinedMov24Then25Mostly24,
            Kind::joinedMov24Then25Mostly25,
            Kind::headCutMov23_976At90kHz,
            Kind::broadcastCutMp4_23_976At90kHz,
            Kind::h264Mov24AtMilliseconds,
            Kind::remuxedMkvMp4_24,
            Kind::remuxedMkvMp4_23_976,
            Kind::remuxedMkvMp4Minute24,
            Kind::remuxedMkvMp4Minute23_976,
            Kind::headTrimmedRemuxMp4_24,
            Kind::joinedReelsMov23_976After121,
            Kind::joinedReelsMov23_976After122,
            Kind::joinedReelsMov23_976After123,
            Kind::joinedReelsMov23_976After124,
            Kind::joinedReelsMp4_23_976After121,
            Kind::joinedReelsMov59_94After121};
}

// What a test may expect of each movie, and at the same time the input of its recipe. The rate and
// the frame count are those of the picture source: filters in recipeFor() may drop or move frames
// after it, so the file can hold fewer. Two kinds may share a stem if their extensions differ,
// since both go into the file name.
TestMovies::Description TestMovies::description(Kind kind) {
    // The starting point for movies with a bar code: full HD, with sound. Cases below then switch
    // the sound off or make the picture smaller; what they do not touch stays as set here.
    auto main = [](QString stem, QString extension, int32_t numerator, int32_t denominator,
                   int64_t frames, QString tag) {
        Description d;
        d.stem = std::move(stem);
        d.extension = std::move(extension);
        d.rateNumerator = numerator;
        d.rateDenominator = denominator;
        d.frameCount = frames;
        d.width = 1920;
        d.height = 1080;
        d.hasAudio = true;
        d.hasFrameIndexCode = true;
        d.videoCodecTag = std::move(tag);
        return d;
    };
    // For movies with a plain picture: neither the sound nor the bar code is switched on here, and
    // the container is .mov.
    auto small = [](QString stem, int32_t numerator, int32_t denominator, int64_t frames,
                    int32_t width, int32_t height) {
        Description d;
        d.stem = std::move(stem);
        d.extension = QStringLiteral("mov");
        d.rateNumerator = numerator;
        d.rateDenominator = denominator;
        d.frameCount = frames;
        d.width = width;
        d.height = height;
        d.videoCodecTag = QStringLiteral("avc1");
        return d;
    };
    // About five seconds each: 120 frames at 24000/1001, 125 at 25, 150 at 30000/1001.
    switch (kind) {
    case Kind::h264Mov23_976:
        return main("h264-23.976", "mov", 24000, 1001, 120, "avc1");
    case Kind::h264Mov25:
        return main("h264-25", "mov", 25, 1, 125, "avc1");
    case Kind::h264Mov29_97:
        return main("h264-29.97", "mov", 30000, 1001, 150, "avc1");
    case Kind::h264Mp4_23_976:
        return main("h264-23.976", "mp4", 24000, 1001, 120, "avc1");
    case Kind::h264Mp4_25:
        return main("h264-25", "mp4", 25, 1, 125, "avc1");
    case Kind::h264Mp4_29_97:
        return main("h264-29.97", "mp4", 30000, 1001, 150, "avc1");
    case Kind::proResMov23_976:
        return main("prores-23.976", "mov", 24000, 1001, 120, "apcn");
    case Kind::proResMov25:
        return main("prores-25", "mov", 25, 1, 125, "apcn");
    case Kind::proResMov29_97:
        return main("prores-29.97", "mov", 30000, 1001, 150, "apcn");
    // A movie without a picture keeps the default rate, size and frame count; its recipe sets the
    // length of the sound by itself.
    case Kind::audioOnly: {
        Description d;
        d.stem = QStringLiteral("audio-only");
        d.extension = QStringLiteral("m4a");
        d.hasVideo = false;
        d.hasAudio = true;
        return d;
    }
    // 24 fps is the rate the picture source runs at; the recipe then sets the times itself, with
    // one longer frame.
    case Kind::variableFrameRate:
        return small("variable-rate", 24, 1, 120, 320, 180);
    case Kind::rate23_99:
        return small("rate-23.99", 2399, 100, 48, 320, 180);
    case Kind::rotatedQuarterTurn: {
        Description d = main("rotated", "mov", 25, 1, 50, "avc1");
        d.hasAudio = false;
        return d;
    }
    case Kind::h264Mov720p25:
    case Kind::h264OpenGop720p25: {
        Description d = main(kind == Kind::h264Mov720p25 ? "h264-720p-25" : "h264-open-gop-720p-25",
                             "mov", 25, 1, 100, "avc1");
        d.width = 1280;
        d.height = 720;
        d.hasAudio = false;
        return d;
    }
    case Kind::h264OpenGop48:
    case Kind::hevcOpenGop48:
    case Kind::mpeg2LongGop48:
    case Kind::h264OpenGop48Avi:
    case Kind::unevenFramesMkv:
    case Kind::unevenFramesMov: {
        // The uneven movies have 140 frames and the others 150. The two uneven ones share a stem,
        // as do the .mov and the .avi with open groups: their extensions keep the names apart.
        const bool uneven = kind == Kind::unevenFramesMkv || kind == Kind::unevenFramesMov;
        Description d = main(kind == Kind::h264OpenGop48      ? "h264-open-gop-48"
                             : kind == Kind::hevcOpenGop48    ? "hevc-open-gop-48"
                             : kind == Kind::mpeg2LongGop48   ? "mpeg2-long-gop-48"
                             : kind == Kind::h264OpenGop48Avi ? "h264-open-gop-48"
                                                              : "uneven-frames",
                             kind == Kind::h264OpenGop48Avi  ? "avi"
                             : kind == Kind::unevenFramesMkv ? "mkv"
                                                             : "mov",
                             25, 1, uneven ? 140 : 150,
                             kind == Kind::hevcOpenGop48    ? "hvc1"
                             : kind == Kind::mpeg2LongGop48 ? "m2v1"
                                                            : "avc1");
        // 1024 is the least width that holds the bar code's 16 blocks of 64 pixels, and
        // makeEveryMovie() goes by this width when it picks the movies whose frames it reads ahead
        // of time.
        d.width = 1024;
        d.height = 256;
        d.hasAudio = false;
        return d;
    }
    case Kind::droppedFramesH264Mov:
    case Kind::droppedFramesHevcMov:
    case Kind::jitteredHevcMov: {
        // 150 frames at 30 fps go into the filters. The dropping kinds come out with fewer, which
        // unevenlySpacedFrames() works out.
        Description d =
            main(kind == Kind::droppedFramesH264Mov   ? "dropped-frames-h264"
                 : kind == Kind::droppedFramesHevcMov ? "dropped-frames-hevc"
                                                      : "jittered-hevc",
                 "mov", 30, 1, 150, kind == Kind::droppedFramesH264Mov ? "avc1" : "hvc1");
        d.width = 1024;
        d.height = 256;
        d.hasAudio = false;
        return d;
    }
    case Kind::h264Mov23_976At90kHz:
    case Kind::h264Mp4_23_976At90kHz:
    case Kind::h264Mov29_97At90kHz:
    case Kind::h264Mp4_29_97At90kHz:
    case Kind::h264Mov59_94At90kHz:
    case Kind::h264Mp4_59_94At90kHz:
    case Kind::h264Mov25At90kHz:
    case Kind::h264Mp4_25At90kHz: {
        const bool mov = kind == Kind::h264Mov23_976At90kHz || kind == Kind::h264Mov29_97At90kHz ||
                         kind == Kind::h264Mov59_94At90kHz || kind == Kind::h264Mov25At90kHz;
        const bool at23_976 =
            kind == Kind::h264Mov23_976At90kHz || kind == Kind::h264Mp4_23_976At90kHz;
        const bool at29_97 =
            kind == Kind::h264Mov29_97At90kHz || kind == Kind::h264Mp4_29_97At90kHz;
        const bool at59_94 =
            kind == Kind::h264Mov59_94At90kHz || kind == Kind::h264Mp4_59_94At90kHz;
        // The extension is passed empty and filled in just below, since it depends on the kind's
        // container rather than its rate. 59.94 gets 120 frames, about two seconds, where the
        // others get 100.
        Description d = at23_976  ? main("h264-90k-23.976", "", 24000, 1001, 100, "avc1")
                        : at29_97 ? main("h264-90k-29.97", "", 30000, 1001, 100, "avc1")
                        : at59_94 ? main("h264-90k-59.94", "", 60000, 1001, 120, "avc1")
                                  : main("h264-90k-25", "", 25, 1, 100, "avc1");
        d.extension = mov ? QStringLiteral("mov") : QStringLiteral("mp4");
        d.width = 1024;
        d.height = 256;
        d.hasAudio = false;
        return d;
    }
    case Kind::screenRecordingMov60AtMilliseconds:
    case Kind::stillScreenMov60At90kHz:
    case Kind::joinedMov24Then25Mostly24:
    case Kind::joinedMov24Then25Mostly25: {
        // The 25 fps of the joined movies is nominal: 243 is 168 frames at 24 fps and 75 at 25,
        // and 247 is 72 and 175. These counts belong to the `first` of their recipe and have to
        // change with it.
        Description d = kind == Kind::screenRecordingMov60AtMilliseconds
                            ? main("screen-ms-60", "mov", 60, 1, 600, "avc1")
                        : kind == Kind::stillScreenMov60At90kHz
                            ? main("still-screen-90k-60", "mov", 60, 1, 1800, "avc1")
                        : kind == Kind::joinedMov24Then25Mostly24
                            ? main("joined-24-25-mostly-24", "mov", 25, 1, 243, "avc1")
                            : main("joined-24-25-mostly-25", "mov", 25, 1, 247, "avc1");
        d.width = 1024;
        d.height = 256;
        d.hasAudio = false;
        return d;
    }
    case Kind::droppedFrameMov23_976At90kHz:
    case Kind::droppedFrameMp4_59_94At90kHz:
    case Kind::fragmentedMp4_23_976At90kHz:
    case Kind::fragmentedMov59_94At90kHz:
    case Kind::headCutMov23_976At90kHz:
    case Kind::broadcastCutMp4_23_976At90kHz:
    case Kind::h264Mov24AtMilliseconds: {
        const bool at59_94 =
            kind == Kind::droppedFrameMp4_59_94At90kHz || kind == Kind::fragmentedMov59_94At90kHz;
        const bool mov =
            kind == Kind::droppedFrameMov23_976At90kHz || kind == Kind::fragmentedMov59_94At90kHz ||
            kind == Kind::headCutMov23_976At90kHz || kind == Kind::h264Mov24AtMilliseconds;
        const QString stem =
            kind == Kind::droppedFrameMov23_976At90kHz || kind == Kind::droppedFrameMp4_59_94At90kHz
                ? QStringLiteral("h264-90k-dropped-frame")
            : kind == Kind::fragmentedMp4_23_976At90kHz || kind == Kind::fragmentedMov59_94At90kHz
                ? QStringLiteral("h264-90k-fragmented")
            : kind == Kind::headCutMov23_976At90kHz       ? QStringLiteral("h264-90k-head-cut")
            : kind == Kind::broadcastCutMp4_23_976At90kHz ? QStringLiteral("h264-90k-broadcast-cut")
                                                          : QStringLiteral("h264-ms-24");
        // The frame counts are those before a cut: of the 174 broadcast frames, an edit that
        // starts at frame 47 leaves 127 to show.
        Description d =
            kind == Kind::h264Mov24AtMilliseconds
                ? main(stem, "", 24, 1, 1030, "avc1")
                : main(stem + (at59_94 ? QStringLiteral("-59.94") : QStringLiteral("-23.976")), "",
                       at59_94 ? 60000 : 24000, 1001,
                       kind == Kind::broadcastCutMp4_23_976At90kHz ? 174 : 120, "avc1");
        d.extension = mov ? QStringLiteral("mov") : QStringLiteral("mp4");
        d.width = 1024;
        d.height = 256;
        d.hasAudio = false;
        return d;
    }
    case Kind::remuxedMkvMp4_24:
    case Kind::remuxedMkvMp4_23_976:
    case Kind::remuxedMkvMp4Minute24:
    case Kind::remuxedMkvMp4Minute23_976:
    case Kind::headTrimmedRemuxMp4_24: {
        const bool at24 =
            kind != Kind::remuxedMkvMp4_23_976 && kind != Kind::remuxedMkvMp4Minute23_976;
        const bool minute =
            kind == Kind::remuxedMkvMp4Minute24 || kind == Kind::remuxedMkvMp4Minute23_976;
        // 1440 frames are a minute at 24 fps and 60.06 s at 23.976. The trimmed movie starts from
        // 600, 25 s, before its cut.
        const int64_t frames = kind == Kind::headTrimmedRemuxMp4_24 ? 600 : (minute ? 1440 : 120);
        Description d = main(kind == Kind::headTrimmedRemuxMp4_24
                                 ? QStringLiteral("h264-ms-head-trimmed-remux-24")
                                 : QStringLiteral("h264-mkv-remux-") +
                                       (at24 ? QStringLiteral("24") : QStringLiteral("23.976")) +
                                       (minute ? QStringLiteral("-minute") : QString()),
                             "mp4", at24 ? 24 : 24000, at24 ? 1 : 1001, frames, "avc1");
        d.width = 1024;
        d.height = 256;
        d.hasAudio = false;
        return d;
    }
    case Kind::joinedReelsMov23_976After121:
    case Kind::joinedReelsMov23_976After122:
    case Kind::joinedReelsMov23_976After123:
    case Kind::joinedReelsMov23_976After124:
    case Kind::joinedReelsMp4_23_976After121:
    case Kind::joinedReelsMov59_94After121: {
        const bool at59_94 = kind == Kind::joinedReelsMov59_94After121;
        // The count below is that of both reels together: after 121 there are 241 frames, and
        // recipeFor() puts the first 121 into one reel and the other 120 into the second.
        const int64_t first = firstReelFrames(kind);
        Description d = main(QStringLiteral("h264-90k-joined-%1-%2")
                                 .arg(at59_94 ? QStringLiteral("59.94") : QStringLiteral("23.976"))
                                 .arg(first),
                             kind == Kind::joinedReelsMp4_23_976After121 ? "mp4" : "mov",
                             at59_94 ? 60000 : 24000, 1001, first + 120, "avc1");
        d.width = 1024;
        d.height = 256;
        d.hasAudio = false;
        return d;
    }
    case Kind::h264Gop120Mov25: {
        Description d = main("h264-gop-120-25", "mov", 25, 1, 360, "avc1");
        d.hasAudio = false;
        return d;
    }
    case Kind::nineFrames:
        return small("nine-frames", 25, 1, 9, 64, 64);
    case Kind::sixThousandFrames:
        return small("six-thousand-frames", 25, 1, 6000, 64, 64);
    }
    return {};
}

// The bar code to be seen at place `frame`, counted from a first frame that shows `firstCode`.
// Where that index is the one the recipe left out, the frame before stays on screen through the
// gap, so the answer is one less; the index after it answers itself again.
int64_t TestMovies::codeOfFrame(Kind kind, int64_t firstCode, int64_t frame) {
    const bool dropped =
        kind == Kind::droppedFrameMov23_976At90kHz || kind == Kind::droppedFrameMp4_59_94At90kHz;
    const int64_t code = firstCode + frame;
    return dropped && code == kDroppedFrame ? code - 1 : code;
}

// The one place that says where a kind's reels join; description() and recipeFor() both ask it.
// Kinds without reels give 0.
int64_t TestMovies::firstReelFrames(Kind kind) {
    switch (kind) {
    case Kind::joinedReelsMov23_976After121:
    case Kind::joinedReelsMp4_23_976After121:
    case Kind::joinedReelsMov59_94After121:
        return 121;
    case Kind::joinedReelsMov23_976After122:
        return 122;
    case Kind::joinedReelsMov23_976After123:
        return 123;
    case Kind::joinedReelsMov23_976After124:
        return 124;
    default:
        return 0;
    }
}

// GoogleTest takes letters, digits and underscores in a test's name, so dots and hyphens are
// turned into underscores: the stem "h264-23.976" and "mov" give "h264_23_976_mov".
std::string TestMovies::testName(Kind kind) {
    const Description d = description(kind);
    QString name = d.stem + u'_' + d.extension;
    return name.replace(u'.', u'_').replace(u'-', u'_').toStdString();
}

// Fills the fixture directory ahead of the tests. Each job makes one movie and, where its frames
// or presentation are read too, leaves the text file beside the movie. Jobs may run in any order,
// since path() makes what a movie needs. Gives the texts of the jobs that failed; empty when all
// went well.
QStringList TestMovies::makeEveryMovie(int workers) {
    std::vector<std::function<void()>> jobs;
    // The largest first, so that the small ones fill in around them at the end.
    for (const Kind kind : all()) {
        jobs.push_back([kind] {
            // path() makes the movie; shownFrames() is then called for the text it leaves, and its
            // result is dropped. A movie without the bar code, or of another width, is not read
            // here.
            const QString path = TestMovies::path(kind);
            const Description d = description(kind);
            // An .avi states no frame's time.
            if (d.hasFrameIndexCode && d.width == 1024 && d.extension != QLatin1String("avi")) {
                shownFrames(path);
            }
        });
    }
    for (const std::vector<Generated>& table : {generatedTable(), timingTable()}) {
        for (const Generated& movie : table) {
            // `movie` is captured by value: the tables are temporaries that are gone when the
            // workers run the jobs.
            jobs.push_back([movie] { shownFrames(TestMovies::path(movie)); });
        }
    }
    for (const EditedMovie& movie : editedTable()) {
        jobs.push_back([movie] { presentation(TestMovies::path(movie)); });
    }
    std::atomic<size_t> next{0};
    std::mutex failuresLock;
    QStringList failures;
    const auto work = [&] {
        // next++ gives each worker an index of its own, so no job runs twice, and a worker stops
        // at the first index past the end. Fast and slow jobs even out because a worker takes its
        // next one when it is free.
        for (size_t job = next++; job < jobs.size(); job = next++) {
            // An exception that left the thread's function would end the program, so the one from
            // failMaking() is caught here, and one failed movie does not keep the others from
            // being made. The list is shared between workers, hence the lock.
            try {
                jobs[job]();
            } catch (const std::exception& error) {
                const std::lock_guard<std::mutex> guard(failuresLock);
                failures << QString::fromStdString(error.what());
            }
        }
    };
    std::vector<std::thread> threads;
    // At least one worker starts, also for 0 or a negative number.
    for (int i = 0; i < std::max(1, workers); ++i) {
        threads.emplace_back(work);
    }
    // Joined before `failures` is returned: the list is then read without its lock, and the
    // threads use variables of this function by reference.
    for (std::thread& thread : threads) {
        thread.join();
    }
    return failures;
}

QString TestMovies::fixtureDirectory() {
    // The directory comes from the build as a macro. mkpath() also succeeds where it exists, so
    // each caller may ask without checking.
    const QString directory = QStringLiteral(ORSAN_TEST_FIXTURE_DIR);
    QDir().mkpath(directory);
    return directory;
}

// Runs ffmpeg without a shell, so filter graphs with quotes, commas and backslashes arrive as
// written. Gives an empty text on success, otherwise one that names what went wrong; the caller
// decides whether to fail the test.
QString TestMovies::runFfmpeg(const QStringList& arguments) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (program.isEmpty()) {
        return QStringLiteral("the ffmpeg program is not installed (scripts/install-deps)");
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(30000)) {
        return QStringLiteral("ffmpeg did not start: ") + process.errorString();
    }
    if (!process.waitForFinished(10 * 60 * 1000)) {
        // The second wait collects the killed process, so that the QProcess is not destroyed with
        // it still running.
        process.kill();
        process.waitForFinished();
        return QStringLiteral("ffmpeg did not finish within 10 minutes");
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        // Just the last 4000 characters, so that a long output does not flood the test's log while
        // the messages nearest the failure stay.
        const QString output = QString::fromUtf8(process.readAll()).right(4000);
        return QStringLiteral("ffmpeg failed (exit code %1): ffmpeg %2\n%3")
            .arg(process.exitCode())
            .arg(arguments.join(u' '), output);
    }
    return {};
}

QString TestMovies::path(Kind kind) {
    const Description d = description(kind);
    return madeMovie(d.stem, d.extension, recipeFor(kind));
}

// The frames a recipe of uneven times has to produce, worked out from its formulas rather than
// read from the file, so that a test can check a reader against them. Each entry pairs the bar
// code with the start; dropped frames leave no entry. The default branch is the formula of the
// unevenFrames kinds, so a kind with other times needs a case of its own.
std::vector<TestMovies::TimedFrame> TestMovies::unevenlySpacedFrames(Kind kind) {
    const Description d = description(kind);
    std::vector<TimedFrame> frames;
    for (int64_t n = 0; n < d.frameCount; ++n) {
        switch (kind) {
        case Kind::droppedFramesH264Mov:
        case Kind::droppedFramesHevcMov:
            // The same two conditions as in the select filter, on a clock of 30 ticks a second:
            // frame 4 starts at 4/30 s although frame 3 is missing.
            if (n % 7 != 3 && n % 11 != 5) {
                frames.push_back({n, MediaTime(n, 30)});
            }
            break;
        case Kind::jitteredHevcMov:
            // * and % run from left to right: n × 7 mod 5, then × 40, as in the filter. Frame 2
            // gives 6000 + 4 × 40 = 6160.
            frames.push_back({n, MediaTime(n * 3000 + n * 7 % 5 * 40, 90000)});
            break;
        default:
            // Integer division cuts the fraction like the filter's trunc(): frame 7 gives 280 + 2
            // × 10 + 1 × 15 = 315 ms.
            frames.push_back({n, MediaTime(n * 40 + n / 3 * 10 + n / 7 * 15, 1000)});
            break;
        }
    }
    return frames;
}

// Reads the bar code from a picture at its full size; one too small to hold the code gives none.
// The blocks run from the highest bit to the lowest, so white in blocks 13 and 15 alone gives 5.
std::optional<int64_t> TestMovies::frameIndexInPicture(const QImage& picture) {
    if (picture.width() < 1024 || picture.height() < 16) {
        return std::nullopt;
    }
    int64_t index = 0;
    for (int block = 0; block < 16; ++block) {
        // The middle of the block, 32 pixels in and 8 down, is farthest from the borders, where
        // compression may blur black into white.
        const int luma = qGray(picture.pixel(64 * block + 32, 8));
        // Black and white come out near 0 and 255. Anything from 40 to 215 is neither, for example
        // a blend of two frames or another picture, and gives no index instead of a wrong one.
        if (luma >= 40 && luma <= 215) {
            return std::nullopt;
        }
        index = (index << 1) | (luma >= 128 ? 1 : 0);
    }
    return index;
}

namespace {

// The boxes of a QuickTime file this needs: where one lies and how its header reads.
struct Box {
    // The positions are offsets into the bytes the box was read from. They hold while bytes are
    // overwritten in place, but not once anything is inserted or removed before them.
    qsizetype start = 0;   // of the size field
    qsizetype content = 0; // after the header
    qsizetype end = 0;
    QByteArray type;
};

// The caller makes sure that four bytes lie at `at`. The cast to uint8_t matters where char is
// signed: without it a byte of 0xF0 would spread its sign over the bits already read.
uint32_t readBigEndian32(const QByteArray& bytes, qsizetype at) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    }
    return value;
}

uint64_t readBigEndian64(const QByteArray& bytes, qsizetype at) {
    return uint64_t{readBigEndian32(bytes, at)} << 32 | readBigEndian32(bytes, at + 4);
}

// Fills `size` bytes from the last to the first and leaves the array's length alone: 258 in four
// bytes gives 0, 0, 1, 2. Higher bits that do not fit are dropped, so −1 passed as 64 bits gives
// all ones at either size.
void writeBigEndian(QByteArray& bytes, qsizetype at, uint64_t value, int size) {
    for (int i = size - 1; i >= 0; --i) {
        bytes[at + i] = static_cast<char>(value & 0xff);
        value >>= 8;
    }
}

// Lists the boxes that lie side by side between two offsets. It does not go into them; callers do
// that with the content range of one. A list that breaks off at a malformed box keeps the boxes
// before it.
std::vector<Box> boxesIn(const QByteArray& bytes, qsizetype from, qsizetype to) {
    std::vector<Box> boxes;
    while (from + 8 <= to) {
        Box box;
        box.start = from;
        uint64_t size = readBigEndian32(bytes, from);
        box.type = bytes.mid(from + 4, 4);
        box.content = from + 8;
        // A size of 1 means that the real size follows the type as 64 bits, so the content starts
        // 16 bytes in; a size of 0 means the box reaches to the end of the range.
        if (size == 1 && from + 16 <= to) {
            size = readBigEndian64(bytes, from + 8);
            box.content = from + 16;
        } else if (size == 0) {
            size = static_cast<uint64_t>(to - from);
        }
        // A box is at least its header of 8 bytes and cannot reach past the range. This also makes
        // each round move forward, so the loop ends.
        if (size < 8 || size > static_cast<uint64_t>(to - from)) {
            break;
        }
        box.end = from + static_cast<qsizetype>(size);
        boxes.push_back(box);
        from = box.end;
    }
    return boxes;
}

// The first direct child of that type. Deeper boxes are reached step by step, as from "trak" to
// "mdia" to "hdlr".
std::optional<Box> child(const QByteArray& bytes, const Box& parent, const char* type) {
    for (const Box& box : boxesIn(bytes, parent.content, parent.end)) {
        if (box.type == type) {
            return box;
        }
    }
    return std::nullopt;
}

// A full box's duration field: version 0 stores 32 bits after creation and modification times
// (and, in a track header, the track ID and a reserved word), version 1 64 bits.
struct DurationField {
    qsizetype at = 0;
    int size = 4;
};
// Offsets from the start of the content come to 16 for a movie header and 20 for a track header in
// version 0, and to 24 and 28 in version 1, where the two times take 16 bytes and the field is 8
// wide. The leading 4 are the version byte and the flags.
DurationField durationField(const QByteArray& bytes, const Box& box, bool trackHeader) {
    const bool wide = bytes[box.content] == 1;
    const qsizetype times = wide ? 16 : 8;
    const qsizetype afterTimes = box.content + 4 + times;
    // mvhd: timescale, then duration; tkhd: track ID, reserved, then duration.
    return {afterTimes + (trackHeader ? 8 : 4), wide ? 8 : 4};
}

} // namespace

std::expected<MediaTime, QString> TestMovies::copyWithVideoEditShortened(Kind kind, MediaTime by,
                                                                         const QString& copyPath) {
    // Shortens in memory the single edit of the first video track, the track's duration and the
    // movie's, then writes the copy. The numbers keep their width and no box changes its size, so
    // the sample positions stored in the file stay right wherever the movie box lies. Gives the
    // edit's new length, on the movie's clock.
    QFile source(path(kind));
    if (!source.open(QIODevice::ReadOnly)) {
        return std::unexpected(QStringLiteral("cannot read ") + source.fileName());
    }
    QByteArray bytes = source.readAll();
    const std::vector<Box> top = boxesIn(bytes, 0, bytes.size());
    const auto moov =
        std::find_if(top.begin(), top.end(), [](const Box& b) { return b.type == "moov"; });
    if (moov == top.end()) {
        return std::unexpected(QStringLiteral("no movie box"));
    }
    const std::optional<Box> mvhd = child(bytes, *moov, "mvhd");
    if (!mvhd) {
        return std::unexpected(QStringLiteral("no movie header"));
    }
    // The timescale follows version, flags and the two times, which are 4 bytes each in version 0
    // and 8 in version 1.
    const bool wideHeader = bytes[mvhd->content] == 1;
    const uint32_t movieTimescale =
        readBigEndian32(bytes, mvhd->content + 4 + (wideHeader ? 16 : 8));
    const MediaTime inMovieUnits = by.convertedToScale(static_cast<int32_t>(movieTimescale));
    // A trim too short for a single unit of the movie's clock may come out as 0; then there is
    // nothing to take away.
    if (!inMovieUnits.isNumeric() || inMovieUnits.value() <= 0) {
        return std::unexpected(QStringLiteral("nothing to trim"));
    }
    // The field's new value, none where it is not longer than the trim.
    const auto shorten = [&](DurationField field) -> std::optional<uint64_t> {
        const uint64_t value =
            field.size == 8 ? readBigEndian64(bytes, field.at) : readBigEndian32(bytes, field.at);
        const uint64_t trim = static_cast<uint64_t>(inMovieUnits.value());
        // Equal counts as too short, since an edit has to keep some length; below that the
        // unsigned subtraction would wrap round to a huge number.
        if (value <= trim) {
            return std::nullopt;
        }
        writeBigEndian(bytes, field.at, value - trim, field.size);
        return value - trim;
    };
    for (const Box& trak : boxesIn(bytes, moov->content, moov->end)) {
        if (trak.type != "trak") {
            continue;
        }
        const std::optional<Box> mdia = child(bytes, trak, "mdia");
        const std::optional<Box> hdlr = mdia ? child(bytes, *mdia, "hdlr") : std::nullopt;
        // The handler type lies 8 bytes into the box, after version, flags and another four-byte
        // field. Tracks of sound or other kinds are passed over.
        if (!hdlr || bytes.mid(hdlr->content + 8, 4) != "vide") {
            continue;
        }
        const std::optional<Box> tkhd = child(bytes, trak, "tkhd");
        const std::optional<Box> edts = child(bytes, trak, "edts");
        const std::optional<Box> elst = edts ? child(bytes, *edts, "elst") : std::nullopt;
        // With one edit, the end of the edit is the end of the picture; with several, the trim
        // would have to be spread over them.
        if (!tkhd || !elst || readBigEndian32(bytes, elst->content + 4) != 1) {
            return std::unexpected(QStringLiteral("the video track has no single edit"));
        }
        // The one entry: segment duration, media time, rate.
        const DurationField segment{elst->content + 8, bytes[elst->content] == 1 ? 8 : 4};
        // All three fields count in the movie's units, so the same trim fits each. They are
        // changed one after the other in `bytes`; if a later one is too short, nothing has been
        // written to disk yet.
        const std::optional<uint64_t> editEnd = shorten(segment);
        if (!editEnd || !shorten(durationField(bytes, *tkhd, true)) ||
            !shorten(durationField(bytes, *mvhd, false))) {
            return std::unexpected(QStringLiteral("the movie is shorter than the trim"));
        }
        QFile copy(copyPath);
        if (!copy.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            copy.write(bytes) != bytes.size()) {
            return std::unexpected(QStringLiteral("cannot write ") + copyPath);
        }
        return MediaTime(static_cast<int64_t>(*editEnd), static_cast<int32_t>(movieTimescale));
    }
    return std::unexpected(QStringLiteral("no video track"));
}

namespace {

// The size field counts its own header, so a box with 12 bytes of content says 20. The field is 32
// bits wide here, so the content has to stay below 4 GiB.
QByteArray boxOf(const char* type, const QByteArray& content) {
    QByteArray box(8, '\0');
    writeBigEndian(box, 0, static_cast<uint64_t>(content.size() + 8), 4);
    box.replace(4, 4, QByteArray(type, 4));
    return box + content;
}

} // namespace

namespace {

// A .mov/.mp4 read whole, whose movie box is its last box: the box, its header and time scale.
struct MovieAtTheEnd {
    QByteArray bytes;
    Box moov;
    Box mvhd;
    int32_t timescale = 0;
};

// Reads a movie for rebuilding. The movie box has to come last, because the rebuilt one may differ
// in length: with nothing after it, the media data before it keep their place and the sample
// positions in the boxes stay right.
std::expected<MovieAtTheEnd, QString> movieAtTheEnd(const QString& source) {
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::unexpected(QStringLiteral("cannot read ") + source);
    }
    MovieAtTheEnd movie;
    movie.bytes = file.readAll();
    const std::vector<Box> top = boxesIn(movie.bytes, 0, movie.bytes.size());
    if (top.empty() || top.back().type != "moov") {
        return std::unexpected(QStringLiteral("the movie box is not the file's last box"));
    }
    movie.moov = top.back();
    const std::optional<Box> mvhd = child(movie.bytes, movie.moov, "mvhd");
    if (!mvhd) {
        return std::unexpected(QStringLiteral("no movie header"));
    }
    movie.mvhd = *mvhd;
    movie.timescale = static_cast<int32_t>(readBigEndian32(
        movie.bytes, mvhd->content + 4 + (movie.bytes[mvhd->content] == 1 ? 16 : 8)));
    return movie;
}

} // namespace

std::expected<void, QString> TestMovies::copyWithEditLists(const QString& source,
                                                           const std::vector<Edit>& edits,
                                                           const QString& copyPath) {
    // Replaces the edit lists of the picture and sound tracks by the same list of edits. New boxes
    // are put together from the inside out, list, edit box, track and movie, each wrapped by
    // boxOf(), which gives it its new size.
    auto read = movieAtTheEnd(source);
    if (!read) {
        return std::unexpected(read.error());
    }
    QByteArray& bytes = read->bytes;
    const Box moov = read->moov;
    const std::optional<Box> mvhd = read->mvhd;
    const int32_t movieTimescale = read->timescale;
    // Each length is put on the movie's clock by itself, and the total is the sum of these
    // lengths, so that the headers agree with the lists even where converting the sum would give
    // another number.
    std::vector<int64_t> lengths;
    int64_t total = 0;
    for (const Edit& edit : edits) {
        lengths.push_back(edit.duration.convertedToScale(movieTimescale).value());
        total += lengths.back();
    }
    const auto setDuration = [&](DurationField field) {
        writeBigEndian(bytes, field.at, static_cast<uint64_t>(total), field.size);
    };
    // Written into the bytes before the loop, which copies the movie header from them.
    setDuration(durationField(bytes, *mvhd, false));

    QByteArray movie;
    for (const Box& box : boxesIn(bytes, moov.content, moov.end)) {
        const std::optional<Box> mdia =
            box.type == "trak" ? child(bytes, box, "mdia") : std::nullopt;
        const std::optional<Box> hdlr = mdia ? child(bytes, *mdia, "hdlr") : std::nullopt;
        const QByteArray handler = hdlr ? bytes.mid(hdlr->content + 8, 4) : QByteArray();
        // Other tracks, such as a timecode, go over byte for byte with their own edit lists.
        if (handler != "vide" && handler != "soun") {
            movie += bytes.mid(box.start, box.end - box.start);
            continue;
        }
        const std::optional<Box> mdhd = child(bytes, *mdia, "mdhd");
        const std::optional<Box> tkhd = child(bytes, box, "tkhd");
        const std::optional<Box> edts = child(bytes, box, "edts");
        const std::optional<Box> elst = edts ? child(bytes, *edts, "elst") : std::nullopt;
        if (!mdhd || !tkhd || !elst) {
            return std::unexpected(QStringLiteral("a track without edit list"));
        }
        const int32_t mediaTimescale = static_cast<int32_t>(
            readBigEndian32(bytes, mdhd->content + 4 + (bytes[mdhd->content] == 1 ? 16 : 8)));
        // Where the track's first edit begins in its media now.
        const bool wide = bytes[elst->content] == 1;
        // An encoder may start its media later than 0: B-frames delay the first picture, and AAC
        // puts extra samples before the sound. The first edit that is not empty says where the
        // content starts, and the times in `edits` are counted from there. If base is 1024 on a
        // clock of 12 288, an edit from 0.5 s begins at 1024 + 6144 = 7168.
        int64_t base = 0;
        for (uint32_t i = 0, count = readBigEndian32(bytes, elst->content + 4); i < count; ++i) {
            // An entry takes 20 bytes in version 1 and 12 in version 0.
            const qsizetype at = elst->content + 8 + static_cast<qsizetype>(i) * (wide ? 20 : 12);
            // The 32-bit field is signed and goes through int32_t first, so that 0xFFFFFFFF reads
            // as −1, an empty edit, and not as 4 294 967 295.
            const int64_t mediaTime =
                wide ? static_cast<int64_t>(readBigEndian64(bytes, at + 8))
                     : static_cast<int64_t>(static_cast<int32_t>(readBigEndian32(bytes, at + 4)));
            if (mediaTime >= 0) {
                base = mediaTime;
                break;
            }
        }
        // The new list is version 1, whatever the old one was: 64-bit lengths and media times,
        // then a 32-bit rate, which makes the 20 bytes of an entry.
        QByteArray list(8, '\0');
        list[0] = 1;
        writeBigEndian(list, 4, edits.size(), 4);
        for (size_t i = 0; i < edits.size(); ++i) {
            QByteArray entry(20, '\0');
            writeBigEndian(entry, 0, static_cast<uint64_t>(lengths[i]), 8);
            // −1 marks an empty edit, which shows nothing for its length. The start is put on this
            // track's own clock, so one list of edits serves picture and sound.
            const int64_t mediaTime =
                edits[i].from ? base + edits[i].from->convertedToScale(mediaTimescale).value() : -1;
            writeBigEndian(entry, 8, static_cast<uint64_t>(mediaTime), 8);
            writeBigEndian(entry, 16, static_cast<uint32_t>(edits[i].rate), 4);
            list += entry;
        }
        // Again before the copying below, which takes the track header from `bytes`.
        setDuration(durationField(bytes, *tkhd, true));
        QByteArray track;
        for (const Box& part : boxesIn(bytes, box.content, box.end)) {
            track += part.type == "edts" ? boxOf("edts", boxOf("elst", list))
                                         : bytes.mid(part.start, part.end - part.start);
        }
        movie += boxOf("trak", track);
    }
    QFile copy(copyPath);
    // What lies before the movie box is kept as it is, and the new box takes the old one's place
    // at the end.
    const QByteArray out = bytes.left(moov.start) + boxOf("moov", movie);
    if (!copy.open(QIODevice::WriteOnly | QIODevice::Truncate) || copy.write(out) != out.size()) {
        return std::unexpected(QStringLiteral("cannot write ") + copyPath);
    }
    return {};
}

std::expected<void, QString> TestMovies::copyWithTrackIDs(const QString& source,
                                                          const std::vector<uint32_t>& ids,
                                                          const QString& copyPath) {
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::unexpected(QStringLiteral("cannot read ") + source);
    }
    // Overwrites the ID in each track header, in the tracks' order, with one ID for each track;
    // too few or too many is an error, and then nothing is written. The field stays four bytes
    // wide, so no box moves and the movie box may lie anywhere.
    QByteArray bytes = file.readAll();
    const std::vector<Box> top = boxesIn(bytes, 0, bytes.size());
    const auto moov =
        std::find_if(top.begin(), top.end(), [](const Box& b) { return b.type == "moov"; });
    if (moov == top.end()) {
        return std::unexpected(QStringLiteral("no movie box"));
    }
    size_t next = 0;
    for (const Box& trak : boxesIn(bytes, moov->content, moov->end)) {
        if (trak.type != "trak") {
            continue;
        }
        const std::optional<Box> tkhd = child(bytes, trak, "tkhd");
        if (!tkhd || next >= ids.size()) {
            return std::unexpected(QStringLiteral("the tracks and the IDs differ in number"));
        }
        // The ID lies after version, flags and the two times.
        writeBigEndian(bytes, tkhd->content + 4 + (bytes[tkhd->content] == 1 ? 16 : 8), ids[next++],
                       4);
    }
    if (next != ids.size()) {
        return std::unexpected(QStringLiteral("the tracks and the IDs differ in number"));
    }
    QFile copy(copyPath);
    if (!copy.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        copy.write(bytes) != bytes.size()) {
        return std::unexpected(QStringLiteral("cannot write ") + copyPath);
    }
    return {};
}

// ---------------------------------------------------------------- movies placed by edit lists

namespace {

using Edited = TestMovies::EditedMovie;

// Declared here because the readers below call it before its definition farther down, in a later
// block of this same unnamed namespace.
std::expected<QByteArray, QString> toolOutput(const QString& tool, const QStringList& arguments);

// Every twelfth frame of a source has a click at its middle, from frame 6 on.
constexpr int64_t kFirstClickedFrame = 6;
// Clicks fall on frames 6, 18, 30, 42 and 54. At 59.94 fps they are 0.2 s apart, which is enough
// for clicksInSoundMedia(): it counts one click in a tenth of a second.
constexpr int64_t kClickEvery = 12;
// The frames of a source that picture and sound are shifted in, and of one that is cut.
constexpr int64_t kOffsetSourceFrames = 48;
// 48 frames hold the clicks of frames 6 to 42, four of them; with 60, half the movie is left
// behind a cut in frame 30.
constexpr int64_t kCutSourceFrames = 60;
// The frame a cut lies inside, and the first reel's frames of a joined source.
constexpr int64_t kCutFrame = 30;
// 37 of 60 leave 23 for the second reel, so the cut in frame 30 lies in the first reel with the
// join still to come.
constexpr int64_t kFirstReelFrames = 37;

// 17 significant digits give back the same double when they are read again.
QString decimal(double value) {
    return QString::number(value, 'g', 17);
}

QString editedMuxer(const Edited& movie) {
    return movie.container == Edited::Container::mov ? QStringLiteral("mov")
                                                     : QStringLiteral("mp4");
}

int64_t sourceFramesOf(const Edited& movie) {
    return movie.variant == Edited::Variant::cutInsideAFrame ? kCutSourceFrames
                                                             : kOffsetSourceFrames;
}

// Frames `first` to `first + count - 1` of the bar-code picture and, where `audioCodec` is given,
// the sound of those frames with its clicks, encoded by `videoCodec` and muxed into `muxer` with
// `muxing` before the output.
Step barCodeAndClicksStep(const Edited& movie, int64_t first, int64_t count,
                          const QStringList& videoCodec, const QStringList& audioCodec,
                          const QString& pixelFormat, const QStringList& muxing,
                          const QString& muxer) {
    // Draws the 16 bits one pixel each, widens them without smoothing to blocks of 64, and then
    // trims: N counts from the start of the source, so a reel from frame 37 shows codes from 37 on
    // although its times restart at 0. The pixel format is set last, as the codecs here need
    // different ones.
    const QString rate = rateText(movie.rateNumerator, movie.rateDenominator);
    Step step = commonArguments();
    step << "-f"
         << "lavfi"
         << "-i"
         << QStringLiteral("color=c=black:s=16x1:r=%1,format=gray,"
                           R"(geq=lum='255*mod(trunc(N/pow(2\,15-X))\,2)',)"
                           "scale=1024:16:flags=neighbor,"
                           "trim=start_frame=%2:end_frame=%3,setpts=PTS-STARTPTS,format=%4")
                .arg(rate)
                .arg(first)
                .arg(first + count)
                .arg(pixelFormat);
    // Without a codec there is no second input and no -map, and ffmpeg takes the one stream there
    // is.
    if (!audioCodec.isEmpty()) {
        const double period = static_cast<double>(movie.rateDenominator) / movie.rateNumerator;
        // Seconds between clicks, and from the first frame to the first click.
        const double every = kClickEvery * period;
        int64_t firstClick = kFirstClickedFrame;
        // Finds the first clicked frame at or after `first`: for 37 it is 42, and the click then
        // lies 5.5 periods into the reel, at that frame's middle.
        while (firstClick < first) {
            firstClick += kClickEvery;
        }
        const double at = (static_cast<double>(firstClick - first) + 0.5) * period;
        // The time since the last click: 0 at the click itself, rising to `every` just before the
        // next. `every` is added so that the sum is not negative before the first click, which
        // comes at most 11.5 periods in, less than the 12 between clicks.
        const QString sinceClick =
            QStringLiteral(R"(mod(t+%1-%2\,%1))").arg(decimal(every), decimal(at));
        // A burst of 1000 Hz for 3 ms from each click on, and silence between. Its peak of 0.8 is
        // well over the 0.3 that clicksInSoundMedia() looks for.
        step << "-f"
             << "lavfi"
             << "-i"
             << QStringLiteral(R"(aevalsrc=exprs='0.8*sin(2*PI*1000*%1)*lt(%1\,0.003)':s=%2:d=%3)")
                    .arg(sinceClick)
                    .arg(kAudioRate)
                    .arg(decimal(static_cast<double>(count) * period));
        step << "-map"
             << "0:v"
             << "-map"
             << "1:a";
    }
    step << videoCodec << audioCodec << muxing << "-f" << muxer << kOutput;
    return step;
}

// A keyframe every 12 frames and two B-frames between references, fixed by b-adapt=0. The B-frames
// make the stored order differ from the shown one, which leaves a delay at the media's start for
// edit lists to take up. The pixel format comes from the source step instead.
const QStringList kEditedH264 = {"-c:v", "libx264", "-preset", "veryfast",     "-g",
                                 "12",   "-bf",     "2",       "-x264-params", "b-adapt=0"};
const QStringList kEditedProRes = {"-c:v", "prores_ks", "-profile:v", "2"};

// A second sound beside the first input's picture and sound: a 500 Hz tone of `seconds` from
// the next input, marked not to be played, as FFmpeg marks every extra track it writes.
QStringList disabledSecondSound(int seconds) {
    // These arguments go after the -i of the movie before, which makes that input 0 and the tone
    // input 1. Picture and first sound are copied; the tone is encoded as AAC with a disposition
    // of 0.
    return {"-f",
            "lavfi",
            "-i",
            QStringLiteral("sine=frequency=500:sample_rate=%1:duration=%2")
                .arg(kAudioRate)
                .arg(seconds),
            "-map",
            "0:v",
            "-map",
            "0:a",
            "-map",
            "1:a",
            "-c:v",
            "copy",
            "-c:a:0",
            "copy",
            "-c:a:1",
            "aac",
            "-disposition:a:0",
            "default",
            "-disposition:a:1",
            "0"};
}

// A grey picture of two seconds at the movie's rate, as an input.
QStringList greyPicture(const Edited& movie) {
    // Placed before or after the other input, it takes index 0 or 1, and the callers' -map options
    // count on that place.
    return {"-f", "lavfi", "-i",
            QStringLiteral("color=c=0x808080:s=1024x16:r=%1:duration=2")
                .arg(rateText(movie.rateNumerator, movie.rateDenominator))};
}

// `before` holds options of the input, such as -ss or -copyts, and `between` those of the output.
// ffmpeg applies an option to the file named next, so swapping the two would change their meaning.
Step copyStep(const QStringList& before, const QStringList& between, const QString& muxer) {
    Step step = commonArguments();
    step << before << "-i" << kPrevious << between << "-c"
         << "copy"
         << "-f" << muxer << kOutput;
    return step;
}

// Turns a table row into its steps. Rows whose boxes are rewritten here have no recipe: path() has
// to catch them first, as madeMovie() fails on an empty one.
Recipe recipeFor(const Edited& movie) {
    using V = Edited::Variant;
    const QString muxer = editedMuxer(movie);
    const int64_t frames = sourceFramesOf(movie);
    switch (movie.variant) {
    case V::madeTogether:
        return {barCodeAndClicksStep(movie, 0, frames, kEditedH264, kAac, "yuv420p", {}, muxer)};
    case V::severalEdits:
        // A copy of another movie, made by path().
        return {};
    case V::pictureOffset:
    case V::soundOffset: {
        // -itsoffset moves the input after it: the picture's in the one case, the sound's in the
        // other.
        const bool picture = movie.variant == V::pictureOffset;
        // The same file is opened twice; the picture is taken from the first input and the sound
        // from the second. -itsoffset stands in front of one of the two -i, so that this one
        // starts half a second late.
        Step shift = commonArguments();
        if (picture) {
            shift << "-itsoffset"
                  << "0.5";
        }
        shift << "-i" << kPrevious;
        if (!picture) {
            shift << "-itsoffset"
                  << "0.5";
        }
        shift << "-i" << kPrevious << "-map"
              << "0:v"
              << "-map"
              << "1:a"
              << "-c"
              << "copy"
              << "-f" << muxer << kOutput;
        return {barCodeAndClicksStep(movie, 0, frames, kEditedH264, kAac, "yuv420p", {}, "mov"),
                shift};
    }
    case V::transportStreamRemux:
        return {barCodeAndClicksStep(movie, 0, frames, kEditedH264, kAac, "yuv420p", {}, "mpegts"),
                copyStep({}, {}, muxer)};
    // 36 000 s puts the stream's times ten hours in, and -copyts carries them into the remux
    // instead of starting again near 0.
    case V::copytsRemux:
        return {barCodeAndClicksStep(movie, 0, frames, kEditedH264, kAac, "yuv420p",
                                     {"-output_ts_offset", "36000"}, "mpegts"),
                copyStep({"-copyts"}, {}, muxer)};
    // FLV stores milliseconds, and Matroska does by default, so the frames reach the copy with
    // rounded times.
    case V::matroskaRemux:
    case V::flvRemux:
        return {barCodeAndClicksStep(movie, 0, frames, kEditedH264, kAac, "yuv420p", {},
                                     movie.variant == V::matroskaRemux ? QStringLiteral("matroska")
                                                                       : QStringLiteral("flv")),
                copyStep({}, {}, muxer)};
    case V::withoutEditLists:
    case V::withoutEditListsNoSound:
        // The muxer is told to write no edit list, the case in which readPresentation() takes a
        // track's place from its stream's start.
        return {barCodeAndClicksStep(movie, 0, frames, kEditedH264,
                                     movie.variant == V::withoutEditLists ? kAac : QStringList(),
                                     "yuv420p", {"-use_editlist", "0"}, muxer)};
    case V::fragmentedCut: {
        // Both steps write fragments. The cut is given in seconds with six decimals: at 24000/1001
        // it is 14.333 × 1001 ÷ 24 000 = 0.597819. As the copy has to begin at a keyframe, frames
        // 12 and 13 and the start of 14 come before the cut.
        const QStringList fragments = {"-movflags", "+frag_keyframe+empty_moov"};
        // Past the second keyframe (frame 12), a third of a frame into frame 14.
        const QString cut = QString::number(
            (14.0 + 1.0 / 3.0) * movie.rateDenominator / movie.rateNumerator, 'f', 6);
        return {
            barCodeAndClicksStep(movie, 0, frames, kEditedH264, kAac, "yuv420p", fragments, muxer),
            copyStep({"-ss", cut}, fragments, muxer)};
    }
    case V::fragmentedBaseMoof:
        return {barCodeAndClicksStep(movie, 0, frames, kEditedH264, kAac, "yuv420p",
                                     {"-movflags", "+frag_keyframe+empty_moov+default_base_moof"},
                                     muxer)};
    case V::copytsSecondSound:
    case V::copytsSecondPicture:
    case V::copytsChaptersTimecode: {
        // All three start from the same transport stream, ten hours in, and differ by what the
        // remux adds as input 1: a tone, a grey picture or a file of chapters.
        const Step broadcast = barCodeAndClicksStep(movie, 0, frames, kEditedH264, kAac, "yuv420p",
                                                    {"-output_ts_offset", "36000"}, "mpegts");
        Step remux = commonArguments();
        remux << "-copyts"
              << "-i" << kPrevious;
        if (movie.variant == V::copytsSecondSound) {
            remux << disabledSecondSound(3);
        } else if (movie.variant == V::copytsSecondPicture) {
            // The movie before is input 0 and the grey picture input 1. Codecs and dispositions go
            // by each output stream's place among the pictures: v:0 is the copied one and stays
            // the default, v:1 is encoded here and gets no disposition.
            remux << greyPicture(movie) << "-map"
                  << "0:v"
                  << "-map"
                  << "0:a"
                  << "-map"
                  << "1:v"
                  << "-c:v:0"
                  << "copy"
                  << "-c:a"
                  << "copy"
                  << "-c:v:1"
                  << "libx264"
                  << "-preset"
                  << "veryfast"
                  << "-pix_fmt:v:1"
                  << "yuv420p"
                  << "-disposition:v:0"
                  << "default"
                  << "-disposition:v:1"
                  << "0";
        } else {
            // Two chapters from the picture's start (10:00:01.4, where the transport stream
            // begins) to 10:00:06, past the picture's end.
            remux << "-f"
                  << "ffmetadata"
                  << "-i"
                  << kTextFile + QStringLiteral(";FFMETADATA1\n"
                                                "[CHAPTER]\nTIMEBASE=1/1000\nSTART=36001400\n"
                                                "END=36002400\ntitle=One\n"
                                                "[CHAPTER]\nTIMEBASE=1/1000\nSTART=36002400\n"
                                                "END=36006000\ntitle=Two\n@")
                  << "-map"
                  << "0:v"
                  << "-map"
                  << "0:a"
                  << "-map_chapters"
                  << "1"
                  << "-c"
                  << "copy"
                  << "-timecode"
                  << "10:00:01:10";
        }
        remux << "-f" << muxer << kOutput;
        return {broadcast, remux};
    }
    case V::firstPictureDisabled: {
        // Here the grey picture is input 0 and becomes the first track, switched off, while the
        // bar code comes second, switched on and 1.5 s late. A reader that takes the first video
        // track gets grey; readPresentation() takes the first enabled one.
        Step shift = commonArguments();
        shift << greyPicture(movie) << "-itsoffset"
              << "1.5"
              << "-i" << kPrevious << "-map"
              << "0:v"
              << "-map"
              << "1:v"
              << "-map"
              << "1:a"
              << "-c:v:0"
              << "libx264"
              << "-preset"
              << "veryfast"
              << "-pix_fmt:v:0"
              << "yuv420p"
              << "-c:v:1"
              << "copy"
              << "-c:a"
              << "copy"
              << "-disposition:v:0"
              << "0"
              << "-disposition:v:1"
              << "default"
              << "-f" << muxer << kOutput;
        return {barCodeAndClicksStep(movie, 0, frames, kEditedH264, kAac, "yuv420p", {}, "mov"),
                shift};
    }
    case V::offsetSecondSound: {
        // The offset stands before the movie's -i and so moves its picture and sound, but not the
        // tone, which starts at 0 and lasts 5 s.
        Step shift = commonArguments();
        shift << "-itsoffset"
              << "1.5"
              << "-i" << kPrevious << disabledSecondSound(5) << "-f" << muxer << kOutput;
        return {barCodeAndClicksStep(movie, 0, frames, kEditedH264, kAac, "yuv420p", {}, "mov"),
                shift};
    }
    case V::editsAtOtherPaces:
    case V::repeatedTrackID:
    case V::highTrackID:
        // Copies of other movies, made by path().
        return {};
    case V::cutInsideAFrame: {
        // The cut in seconds, a fraction of the way into frame 30: at 24000/1001 and 1/3 it is
        // 30.333 × 1001 ÷ 24 000 = 1.265153. Frame 30 has a click at its middle, so cuts at 1/4
        // and 1/3 come before that click and those at 2/3 after it.
        const double cut = (static_cast<double>(kCutFrame) +
                            static_cast<double>(movie.cutNumerator) / movie.cutDenominator) *
                           movie.rateDenominator / movie.rateNumerator;
        const Step cutStep = copyStep({"-ss", QString::number(cut, 'f', 6)}, {}, muxer);
        switch (movie.source) {
        case Edited::Source::h264:
            return {barCodeAndClicksStep(movie, 0, frames, kEditedH264, kAac, "yuv420p", {}, muxer),
                    cutStep};
        case Edited::Source::proRes:
            return {barCodeAndClicksStep(movie, 0, frames, kEditedProRes, kPcm, "yuv422p10le", {},
                                         muxer),
                    cutStep};
        case Edited::Source::joinedReels: {
            // Steps 0 and 1 are the reels, step 2 joins them and step 3 cuts the join, as
            // kPrevious stands for the output just before. The reels are made without sound, which
            // hasSound() has to know.
            Step join = commonArguments();
            join << "-f"
                 << "concat"
                 << "-safe"
                 << "0"
                 << "-i" << kListOfSteps + QStringLiteral("0,1@") << "-c"
                 << "copy"
                 << "-f" << muxer << kOutput;
            return {barCodeAndClicksStep(movie, 0, kFirstReelFrames, kEditedH264, {}, "yuv420p", {},
                                         muxer),
                    barCodeAndClicksStep(movie, kFirstReelFrames, frames - kFirstReelFrames,
                                         kEditedH264, {}, "yuv420p", {}, muxer),
                    join, cutStep};
        }
        }
        return {};
    }
    }
    return {};
}

QString editedRateName(const Edited& movie) {
    // Five significant digits, with the dot replaced for test names: 24000/1001 gives "23_976" and
    // 60000/1001 gives "59_94".
    if (movie.rateDenominator == 1) {
        return QString::number(movie.rateNumerator);
    }
    return QString::number(static_cast<double>(movie.rateNumerator) / movie.rateDenominator, 'g', 5)
        .replace(u'.', u'_');
}

} // namespace

bool TestMovies::EditedMovie::hasSound() const {
    // Has to agree with the recipes: the joined reels and withoutEditListsNoSound are made without
    // an audio codec.
    return (variant != Variant::cutInsideAFrame || source != Source::joinedReels) &&
           variant != Variant::withoutEditListsNoSound;
}

std::vector<TestMovies::EditedMovie> TestMovies::editedTable() {
    using V = EditedMovie::Variant;
    using S = EditedMovie::Source;
    using C = EditedMovie::Container;
    // The last three parameters matter to cutInsideAFrame alone: what is cut, and how far into
    // frame 30.
    const auto row = [](int32_t numerator, int32_t denominator, C container, V variant,
                        S source = S::h264, int32_t cutNumerator = 0, int32_t cutDenominator = 1) {
        EditedMovie movie;
        movie.rateNumerator = numerator;
        movie.rateDenominator = denominator;
        movie.container = container;
        movie.variant = variant;
        movie.source = source;
        movie.cutNumerator = cutNumerator;
        movie.cutDenominator = cutDenominator;
        return movie;
    };
    // makeEveryMovie() makes each row. testName() names the files too, so no two rows may agree in
    // variant, source, rate, container and cut.
    return {row(24000, 1001, C::mov, V::madeTogether),
            row(24000, 1001, C::mov, V::pictureOffset),
            row(25, 1, C::mp4, V::pictureOffset),
            row(24, 1, C::mov, V::soundOffset),
            row(24000, 1001, C::mp4, V::transportStreamRemux),
            row(25, 1, C::mov, V::transportStreamRemux),
            row(30000, 1001, C::mp4, V::copytsRemux),
            row(24000, 1001, C::mov, V::severalEdits),
            row(25, 1, C::mp4, V::severalEdits),
            row(24000, 1001, C::mov, V::cutInsideAFrame, S::h264, 1, 3),
            row(25, 1, C::mp4, V::cutInsideAFrame, S::h264, 2, 3),
            row(60000, 1001, C::mov, V::cutInsideAFrame, S::h264, 1, 4),
            row(24000, 1001, C::mov, V::cutInsideAFrame, S::proRes, 1, 4),
            row(30000, 1001, C::mov, V::cutInsideAFrame, S::proRes, 2, 3),
            row(50, 1, C::mov, V::cutInsideAFrame, S::proRes, 1, 3),
            row(24000, 1001, C::mp4, V::cutInsideAFrame, S::joinedReels, 2, 3),
            row(24, 1, C::mov, V::cutInsideAFrame, S::joinedReels, 1, 3),
            row(30, 1, C::mp4, V::cutInsideAFrame, S::joinedReels, 1, 4),
            row(24, 1, C::mov, V::matroskaRemux),
            row(30000, 1001, C::mp4, V::matroskaRemux),
            row(25, 1, C::mp4, V::flvRemux),
            row(24, 1, C::mp4, V::withoutEditLists),
            row(25, 1, C::mov, V::withoutEditLists),
            row(30000, 1001, C::mp4, V::withoutEditListsNoSound),
            row(24000, 1001, C::mp4, V::fragmentedCut),
            row(25, 1, C::mp4, V::fragmentedBaseMoof),
            row(30000, 1001, C::mp4, V::copytsSecondSound),
            row(25, 1, C::mov, V::offsetSecondSound),
            row(24, 1, C::mp4, V::copytsSecondPicture),
            row(24000, 1001, C::mov, V::copytsChaptersTimecode),
            row(30000, 1001, C::mov, V::firstPictureDisabled),
            row(25, 1, C::mov, V::editsAtOtherPaces),
            row(24000, 1001, C::mp4, V::editsAtOtherPaces),
            row(24, 1, C::mp4, V::repeatedTrackID),
            row(25, 1, C::mov, V::highTrackID)};
}

QString TestMovies::path(const EditedMovie& movie) {
    using V = EditedMovie::Variant;
    if (movie.variant != V::severalEdits && movie.variant != V::editsAtOtherPaces &&
        movie.variant != V::repeatedTrackID && movie.variant != V::highTrackID) {
        // Made by a recipe: the test name, with hyphens for underscores, becomes the stem.
        return madeMovie(QString::fromStdString(testName(movie)).replace(u'_', u'-'),
                         editedMuxer(movie), recipeFor(movie));
    }
    // A movie made otherwise, its boxes written anew; named after the one it is made of, whose
    // name carries its recipe's hash, and written whole under a temporary name.
    EditedMovie original = movie;
    // The movie to copy. None of these three variants is one whose boxes are rewritten, so the
    // call of path() below goes straight to madeMovie() and does not come back here.
    original.variant = movie.variant == V::repeatedTrackID ? V::pictureOffset
                       : movie.variant == V::highTrackID   ? V::transportStreamRemux
                                                           : V::madeTogether;
    const QString source = path(original);
    // The source's name ends in a hyphen and its hash; section() takes that last part, so when the
    // recipe of the source changes, the name of this copy does too. The edits and IDs below do not
    // count in that hash: after changing them, the copies already made have to be deleted.
    const QString copy =
        fixtureDirectory() + u'/' + QString::fromStdString(testName(movie)).replace(u'_', u'-') +
        u'-' + QFileInfo(source).completeBaseName().section(u'-', -1) + u'.' + editedMuxer(movie);
    if (QFileInfo(copy).isFile()) {
        return copy;
    }
    // Times in twelfths of a frame, so that thirds and quarters of a frame are whole numbers: 15 ×
    // 12 + 8 is 15 2/3 frames, at 25 fps 188/300 s.
    const auto frames = [&](int64_t twelfths) {
        return MediaTime(twelfths * movie.rateDenominator, 12 * movie.rateNumerator);
    };
    const QString partial = QStringLiteral("%1.partial-%2").arg(copy).arg(::getpid());
    std::expected<void, QString> written;
    switch (movie.variant) {
    case V::severalEdits:
        // Empty for 3 frames, then media from 4 1/3 to 20, empty for 2, media from 28 1/4 to 44,
        // and last from 16 to 20 again. So the picture starts late, has a gap, jumps ahead and
        // goes back, with edits that begin inside a frame.
        written = copyWithEditLists(source,
                                    {{frames(3 * 12), std::nullopt},
                                     {frames(15 * 12 + 8), frames(4 * 12 + 4)},
                                     {frames(2 * 12), std::nullopt},
                                     {frames(15 * 12 + 9), frames(28 * 12 + 3)},
                                     {frames(4 * 12), frames(16 * 12)}},
                                    partial);
        break;
    case V::editsAtOtherPaces:
        // The third number is the pace in 16.16 fixed point, 0x10000 being normal. Six frames at
        // twice the pace take the media from 8 1/3 to 20 1/3, where the next edit holds for 4
        // frames; at half the pace 8 frames cover 4, from 21 1/4 to 25 1/4.
        written = copyWithEditLists(source,
                                    {{frames(8 * 12), frames(0)},
                                     {frames(6 * 12), frames(8 * 12 + 4), 0x20000},
                                     {frames(4 * 12), frames(20 * 12 + 4), 0},
                                     {frames(8 * 12), frames(21 * 12 + 3), 0x8000},
                                     {frames(10 * 12), frames(25 * 12)}},
                                    partial);
        break;
    case V::repeatedTrackID:
        // The source has two tracks, picture and sound, and copyWithTrackIDs() wants an ID for
        // each; here both get 1.
        written = copyWithTrackIDs(source, {1, 1}, partial);
        break;
    default:
        // The first track gets the highest number that 32 bits hold.
        written = copyWithTrackIDs(source, {0xFFFFFFFFu, 2}, partial);
        break;
    }
    if (!written) {
        // failMaking() throws, so the temporary file has to go before it is called.
        QFile::remove(partial);
        failMaking(written.error());
    }
    if (::rename(QFile::encodeName(partial).constData(), QFile::encodeName(copy).constData()) !=
        0) {
        QFile::remove(partial);
        failMaking(QStringLiteral("cannot rename %1 into place").arg(copy));
    }
    return copy;
}

// Gives each row a name of its own in the table. path() builds file names from it, so another
// spelling here makes the movies anew under new names.
std::string TestMovies::testName(const EditedMovie& movie) {
    using V = EditedMovie::Variant;
    QString variant;
    switch (movie.variant) {
    case V::madeTogether:
        variant = QStringLiteral("made_together");
        break;
    case V::pictureOffset:
        variant = QStringLiteral("picture_offset");
        break;
    case V::soundOffset:
        variant = QStringLiteral("sound_offset");
        break;
    case V::transportStreamRemux:
        variant = QStringLiteral("ts_remux");
        break;
    case V::copytsRemux:
        variant = QStringLiteral("copyts_remux");
        break;
    case V::severalEdits:
        variant = QStringLiteral("several_edits");
        break;
    case V::matroskaRemux:
        variant = QStringLiteral("mkv_remux");
        break;
    case V::flvRemux:
        variant = QStringLiteral("flv_remux");
        break;
    case V::withoutEditLists:
        variant = QStringLiteral("no_edit_lists");
        break;
    case V::withoutEditListsNoSound:
        variant = QStringLiteral("no_edit_lists_no_sound");
        break;
    case V::fragmentedCut:
        variant = QStringLiteral("fragmented_cut");
        break;
    case V::fragmentedBaseMoof:
        variant = QStringLiteral("fragmented_base_moof");
        break;
    case V::copytsSecondSound:
        variant = QStringLiteral("copyts_second_sound");
        break;
    case V::offsetSecondSound:
        variant = QStringLiteral("offset_second_sound");
        break;
    case V::copytsSecondPicture:
        variant = QStringLiteral("copyts_second_picture");
        break;
    case V::copytsChaptersTimecode:
        variant = QStringLiteral("copyts_chapters_timecode");
        break;
    case V::firstPictureDisabled:
        variant = QStringLiteral("first_picture_disabled");
        break;
    case V::editsAtOtherPaces:
        variant = QStringLiteral("other_paces");
        break;
    case V::repeatedTrackID:
        variant = QStringLiteral("repeated_track_id");
        break;
    case V::highTrackID:
        variant = QStringLiteral("high_track_id");
        break;
    case V::cutInsideAFrame:
        variant = movie.source == EditedMovie::Source::h264     ? QStringLiteral("cut_h264")
                  : movie.source == EditedMovie::Source::proRes ? QStringLiteral("cut_prores")
                                                                : QStringLiteral("cut_joined");
        break;
    }
    QString name = variant + u'_' + editedRateName(movie) + u'_' + editedMuxer(movie);
    // The same source, container and rate could be cut at several places; the fraction keeps them
    // apart, as in "cut_h264_23_976_mov_1_3".
    if (movie.variant == V::cutInsideAFrame) {
        name += QStringLiteral("_%1_%2").arg(movie.cutNumerator).arg(movie.cutDenominator);
    }
    return name.toStdString();
}

namespace {

using Presentation = TestMovies::Presentation;

struct TrackBoxes {
    // Four letters: "vide" for a picture and "soun" for sound.
    QByteArray handler;
    bool isEnabled = false;
    int64_t mediaTimescale = 0;
    struct Entry {
        // On the movie's clock.
        int64_t duration = 0;
        // −1 for an empty edit.
        int64_t mediaTime = 0;
        // 16.16 fixed point: 0x10000 is the normal pace and 0 holds one picture.
        int32_t rate = 0x10000;
    };
    // In order; none where the track has no edit list.
    std::optional<std::vector<Entry>> edits;
};

// The tracks of a QuickTime file as its boxes say, and the movie's timescale.
std::vector<TrackBoxes> tracksOf(const QByteArray& bytes, int64_t* movieTimescale) {
    // Reads the boxes directly rather than through ffprobe, since the edits themselves are needed
    // here and not a reader's view of them. A file without the needed headers fails the test
    // through failMaking().
    std::vector<TrackBoxes> tracks;
    const std::vector<Box> top = boxesIn(bytes, 0, bytes.size());
    const auto moov =
        std::find_if(top.begin(), top.end(), [](const Box& b) { return b.type == "moov"; });
    if (moov == top.end()) {
        failMaking(QStringLiteral("no movie box"));
    }
    const std::optional<Box> mvhd = child(bytes, *moov, "mvhd");
    if (!mvhd) {
        failMaking(QStringLiteral("no movie header"));
    }
    const auto timescaleOf = [&](const Box& header) {
        return static_cast<int64_t>(
            readBigEndian32(bytes, header.content + 4 + (bytes[header.content] == 1 ? 16 : 8)));
    };
    *movieTimescale = timescaleOf(*mvhd);
    for (const Box& trak : boxesIn(bytes, moov->content, moov->end)) {
        if (trak.type != "trak") {
            continue;
        }
        TrackBoxes track;
        const std::optional<Box> mdia = child(bytes, trak, "mdia");
        const std::optional<Box> hdlr = mdia ? child(bytes, *mdia, "hdlr") : std::nullopt;
        const std::optional<Box> mdhd = mdia ? child(bytes, *mdia, "mdhd") : std::nullopt;
        if (!hdlr || !mdhd) {
            failMaking(QStringLiteral("a track without media header"));
        }
        track.handler = bytes.mid(hdlr->content + 8, 4);
        track.mediaTimescale = timescaleOf(*mdhd);
        const std::optional<Box> tkhd = child(bytes, trak, "tkhd");
        // The low 24 bits of this word are the flags, and the lowest of them says that the track
        // is enabled. A track without a header counts as not enabled.
        track.isEnabled = tkhd && (readBigEndian32(bytes, tkhd->content) & 1) != 0;
        const std::optional<Box> edts = child(bytes, trak, "edts");
        if (const std::optional<Box> elst = edts ? child(bytes, *edts, "elst") : std::nullopt) {
            const bool wide = bytes[elst->content] == 1;
            const uint32_t count = readBigEndian32(bytes, elst->content + 4);
            std::vector<TrackBoxes::Entry> edits;
            // `at` walks through the entries: after length and media time it stands at the rate,
            // which is 4 bytes in both versions, so that its reading is shared.
            qsizetype at = elst->content + 8;
            for (uint32_t i = 0; i < count; ++i) {
                TrackBoxes::Entry entry;
                if (wide) {
                    entry.duration = static_cast<int64_t>(readBigEndian64(bytes, at));
                    entry.mediaTime = static_cast<int64_t>(readBigEndian64(bytes, at + 8));
                    at += 16;
                } else {
                    entry.duration = static_cast<int64_t>(readBigEndian32(bytes, at));
                    entry.mediaTime =
                        static_cast<int64_t>(static_cast<int32_t>(readBigEndian32(bytes, at + 4)));
                    at += 8;
                }
                entry.rate = static_cast<int32_t>(readBigEndian32(bytes, at));
                at += 4;
                edits.push_back(entry);
            }
            // A list without entries is kept as an empty vector, which says something other than
            // no list: readPresentation() then finds no stretch for the track, where for no list
            // it uses the stream's start.
            track.edits = std::move(edits);
        }
        tracks.push_back(track);
    }
    return tracks;
}

// Each stream of the file (in the file's order, which is its tracks') with its media's first time
// and its sample rate (0 for a picture), as the ffmpeg tools read it with the edit lists left
// alone.
struct StreamFacts {
    MediaTime start;
    // Where the media end: the end of the last sample.
    MediaTime end;
    int32_t sampleRate = 0;
};
std::vector<StreamFacts> streamFacts(const QString& path) {
    // -ignore_editlist makes FFmpeg's reader give the media's own times, which the edits read from
    // the boxes refer to. compact=p=0 prints a line for each stream, with key=value fields parted
    // by "|".
    const auto probed = toolOutput(QStringLiteral("ffprobe"),
                                   {"-v", "error", "-ignore_editlist", "1", "-show_entries",
                                    "stream=time_base,start_pts,duration_ts,sample_rate", "-of",
                                    "compact=p=0", path});
    if (!probed) {
        failMaking(probed.error());
    }
    std::vector<StreamFacts> streams;
    for (const QByteArray& line : probed->split('\n')) {
        int64_t numerator = 0, denominator = 0, start = 0, duration = 0;
        bool hasStart = false;
        bool hasDuration = false;
        StreamFacts facts;
        // Fields are found by their names, not their order. A value ffprobe does not know is
        // printed as N/A; toLongLong() then reports failure, and hasStart or hasDuration stays
        // false.
        for (const QByteArray& field : line.split('|')) {
            if (field.startsWith("time_base=")) {
                const QList<QByteArray> parts = field.mid(10).split('/');
                numerator = parts.value(0).toLongLong();
                denominator = parts.value(1).toLongLong();
            } else if (field.startsWith("start_pts=")) {
                start = field.mid(10).trimmed().toLongLong(&hasStart);
            } else if (field.startsWith("duration_ts=")) {
                duration = field.mid(12).trimmed().toLongLong(&hasDuration);
            } else if (field.startsWith("sample_rate=")) {
                facts.sampleRate = field.mid(12).trimmed().toInt();
            }
        }
        // Lines without a time base, such as the empty one after the last line break, are no
        // streams.
        if (numerator > 0 && denominator > 0) {
            // A time is ticks × numerator ÷ denominator: a start of 1024 with a base of 1/12288 is
            // 1024/12288 s. An unknown end counts as infinite, so that it cuts nothing off.
            facts.start = hasStart ? MediaTime(start * numerator, static_cast<int32_t>(denominator))
                                   : MediaTime::invalid();
            facts.end = hasStart && hasDuration ? MediaTime((start + duration) * numerator,
                                                            static_cast<int32_t>(denominator))
                                                : MediaTime::positiveInfinity();
            streams.push_back(facts);
        }
    }
    return streams;
}

// Where each click of the file's first sound track begins in its media: the first sample above 0.3
// at least a tenth of a second after the click before, decoded with the edit lists left alone.
// Each decoded frame's samples lie from its own time on, as the file times its samples (a muxer
// may leave a gap or an overlap between them).
std::vector<MediaTime> clicksInSoundMedia(const QString& path, const StreamFacts& sound) {
    // One tool gives the samples as 32-bit floats in one channel, the other the time and the
    // number of samples of each frame. Both are needed to say when a sample sounds.
    const auto decoded = toolOutput(QStringLiteral("ffmpeg"),
                                    {"-nostdin", "-v", "error", "-ignore_editlist", "1", "-i", path,
                                     "-map", "0:a:0", "-ac", "1", "-f", "f32le", "pipe:1"});
    const auto probed = toolOutput(
        QStringLiteral("ffprobe"),
        {"-v", "error", "-ignore_editlist", "1", "-select_streams", "a:0", "-show_entries",
         "stream=time_base:frame=best_effort_timestamp,nb_samples", "-of", "compact=p=0", path});
    if (!decoded || !probed || sound.sampleRate <= 0) {
        failMaking(!decoded  ? decoded.error()
                   : !probed ? probed.error()
                             : QStringLiteral("no sound rate in ") + path);
    }
    // Each frame's first sample and its time (the stream's time base comes after the frames).
    int64_t numerator = 0, denominator = 0;
    std::vector<std::pair<int64_t, int64_t>> starts;
    int64_t samples = 0;
    for (const QByteArray& line : probed->split('\n')) {
        if (line.startsWith("time_base=")) {
            const QList<QByteArray> parts = line.mid(10).split('|').front().split('/');
            numerator = parts.value(0).toLongLong();
            denominator = parts.value(1).toLongLong();
            continue;
        }
        int64_t start = 0;
        int64_t count = 0;
        bool hasStart = false;
        for (const QByteArray& field : line.split('|')) {
            if (field.startsWith("best_effort_timestamp=")) {
                start = field.mid(22).trimmed().toLongLong(&hasStart);
            } else if (field.startsWith("nb_samples=")) {
                count = field.mid(11).trimmed().toLongLong();
            }
        }
        // Lines without samples are passed over. A frame with samples but no time cannot be
        // placed, so that stops the reading.
        if (count > 0) {
            if (!hasStart) {
                failMaking(QStringLiteral("a sound frame of %1 has no time").arg(path));
            }
            starts.emplace_back(samples, start);
            samples += count;
        }
    }
    if (numerator <= 0 || denominator <= 0) {
        failMaking(QStringLiteral("the sound of %1 has no time base").arg(path));
    }
    std::vector<std::pair<int64_t, MediaTime>> frames;
    for (const auto& [sample, start] : starts) {
        frames.emplace_back(sample,
                            MediaTime(start * numerator, static_cast<int32_t>(denominator)));
    }
    // Both tools have to have decoded the same number of samples, or the indexes of one would not
    // fit the data of the other.
    const qsizetype count = decoded->size() / static_cast<qsizetype>(sizeof(float));
    if (frames.empty() || count != samples) {
        failMaking(QStringLiteral("ffprobe and ffmpeg disagree on the sound of %1").arg(path));
    }
    std::vector<MediaTime> clicks;
    std::optional<int64_t> last;
    size_t frame = 0;
    for (qsizetype i = 0; i < count; ++i) {
        // Moves on to the frame that holds sample i: the last whose first sample does not come
        // after it.
        while (frame + 1 < frames.size() && frames[frame + 1].first <= i) {
            ++frame;
        }
        float value = 0;
        // Copied out, as the bytes of the array need not be aligned for a float.
        std::memcpy(&value, decoded->constData() + i * sizeof(float), sizeof value);
        // The burst is a wave and passes 0.3 many times in its 3 ms, 144 samples at 48 000. The
        // pause of 4800 samples keeps these from counting again, and the next click is at least
        // 9609 samples away, 12 frames at 59.94 fps.
        if (std::abs(value) > 0.3f && (!last || i - *last > sound.sampleRate / 10)) {
            last = i;
            // The time of the frame plus the sample's distance from the frame's start, so a gap
            // between two frames also moves the clicks after it.
            clicks.push_back(MediaTime::add(frames[frame].second,
                                            MediaTime(i - frames[frame].first, sound.sampleRate)));
        }
    }
    return clicks;
}

// Works out what is to be seen and heard from three sources: the boxes for the tracks and their
// edits, ffprobe for the media's times, and decoded data for bar codes and clicks. Edit lists are
// switched off in the tools because they are applied here. Disagreement between the sources fails
// the test rather than giving a doubtful expectation.
Presentation readPresentation(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        failMaking(QStringLiteral("cannot read ") + path);
    }
    const QByteArray bytes = file.readAll();
    int64_t movieTimescale = 0;
    const std::vector<TrackBoxes> tracks = tracksOf(bytes, &movieTimescale);
    const std::vector<StreamFacts> streams = streamFacts(path);
    // From here on tracks[i] and streams[i] are taken for the same track, which needs equal
    // numbers of both, in the same order.
    if (streams.size() != tracks.size() || movieTimescale <= 0) {
        failMaking(QStringLiteral("the tools and the boxes disagree on the tracks of ") + path);
    }
    // The picture: the first video track the file enables, else the first; the sound: the first.
    std::optional<size_t> pictureTrack;
    std::optional<size_t> soundTrack;
    // An enabled video track wins over an earlier one that is switched off; the sound is taken
    // whether enabled or not.
    for (size_t i = 0; i < tracks.size(); ++i) {
        if (tracks[i].handler == "vide" && tracks[i].isEnabled && !pictureTrack) {
            pictureTrack = i;
        }
        if (tracks[i].handler == "soun" && !soundTrack) {
            soundTrack = i;
        }
    }
    // Has work to do when no video track is enabled, and stops as soon as one is found.
    for (size_t i = 0; i < tracks.size() && !pictureTrack; ++i) {
        if (tracks[i].handler == "vide") {
            pictureTrack = i;
        }
    }
    // Where a track presents its media on the movie's timeline.
    const auto stretchesOf = [&](size_t i) {
        const TrackBoxes& track = tracks[i];
        std::vector<Presentation::Stretch> stretches;
        if (track.edits) {
            // `at` is the place on the movie's timeline. An empty edit makes no stretch but moves
            // `at` on, which leaves a gap before the next: lengths of 300 empty and 1000 with
            // media give one stretch from 300 to 1300.
            int64_t at = 0;
            for (const TrackBoxes::Entry& entry : *track.edits) {
                if (entry.mediaTime >= 0 && entry.duration > 0) {
                    stretches.push_back(
                        {MediaTime(at, static_cast<int32_t>(movieTimescale)),
                         MediaTime(at + entry.duration, static_cast<int32_t>(movieTimescale)),
                         MediaTime(entry.mediaTime, static_cast<int32_t>(track.mediaTimescale)),
                         entry.rate});
                }
                at += entry.duration;
            }
        } else if (streams[i].start.isNumeric()) {
            // No edit list: the media are shown at their own times, from the stream's start and
            // with no end yet; the step below ends them with the media.
            stretches.push_back(
                {streams[i].start, MediaTime::positiveInfinity(), streams[i].start});
        }
        // A stretch that runs past the end of the media (its length rounded up to the movie's
        // clock) ends with them.
        for (Presentation::Stretch& stretch : stretches) {
            if (!streams[i].end.isNumeric()) {
                continue;
            }
            // The pace counts here: the media's end is turned into a movie time at the stretch's
            // own rate. A held stretch gives infinity and so keeps its length. A media end at or
            // before the stretch's start gives its start, and the stretch is dropped below.
            const MediaTime mediaEnd = stretch.movieTimeOf(streams[i].end);
            if (MediaTime::compare(mediaEnd, stretch.movieEnd) < 0) {
                stretch.movieEnd = mediaEnd;
            }
        }
        // Takes out stretches left without length, so that later code may count on each having
        // some.
        std::erase_if(stretches, [](const Presentation::Stretch& stretch) {
            return MediaTime::compare(stretch.movieEnd, stretch.movieStart) <= 0;
        });
        return stretches;
    };
    Presentation presentation;
    if (pictureTrack) {
        presentation.picture = stretchesOf(*pictureTrack);
    }
    if (presentation.picture.empty()) {
        failMaking(QStringLiteral("no picture in ") + path);
    }
    // Times in the result count from the first picture, not from the movie's start, so sound that
    // begins before the picture gets negative times.
    presentation.origin = presentation.picture.front().movieStart;
    if (soundTrack) {
        // Each stretch presents the clicks of its media, once for every stretch that holds them;
        // a stretch at another pace is silent.
        const std::vector<MediaTime> media = clicksInSoundMedia(path, streams[*soundTrack]);
        for (const Presentation::Stretch& stretch : stretchesOf(*soundTrack)) {
            if (stretch.rate != 0x10000) {
                continue;
            }
            for (const MediaTime& click : media) {
                const MediaTime fromStart = MediaTime::subtract(click, stretch.mediaStart);
                const MediaTime movieTime = MediaTime::add(stretch.movieStart, fromStart);
                // A stretch holds its start but not its end, so a click on the border between two
                // stretches whose media adjoin counts once.
                if (MediaTime::compare(fromStart, MediaTime::zero()) >= 0 &&
                    MediaTime::compare(movieTime, stretch.movieEnd) < 0) {
                    presentation.clicks.push_back(
                        MediaTime::subtract(movieTime, presentation.origin));
                }
            }
        }
    }

    // Every frame of the picture's media, at its own time, with its bar code; the picture's stream
    // is its track's place in the file.
    const QString stream = QString::number(*pictureTrack);
    const auto probed = toolOutput(
        QStringLiteral("ffprobe"),
        {"-v", "error", "-ignore_editlist", "1", "-select_streams", stream, "-show_entries",
         "stream=time_base:frame=best_effort_timestamp", "-of", "compact=p=0", path});
    // The top 16 rows of each frame are averaged down to 16 grey bytes, one for a block of the bar
    // code, so the movie comes as frames × 16 bytes. Passthrough keeps ffmpeg from repeating or
    // dropping frames, which would break the pairing with the times.
    const auto codes =
        toolOutput(QStringLiteral("ffmpeg"),
                   {"-nostdin", "-v", "error", "-ignore_editlist", "1", "-i", path, "-map",
                    "0:" + stream, "-vf", "crop=1024:16:0:0,scale=16:1:flags=area", "-fps_mode",
                    "passthrough", "-f", "rawvideo", "-pix_fmt", "gray", "pipe:1"});
    if (!probed || !codes) {
        failMaking(!probed ? probed.error() : codes.error());
    }
    int64_t numerator = 0, denominator = 0;
    std::vector<int64_t> times;
    for (const QByteArray& line : probed->split('\n')) {
        if (line.startsWith("time_base=")) {
            const QList<QByteArray> parts = line.mid(10).split('|').front().split('/');
            numerator = parts.value(0).toLongLong();
            denominator = parts.value(1).toLongLong();
        } else if (line.startsWith("best_effort_timestamp=")) {
            times.push_back(line.mid(22).split('|').front().trimmed().toLongLong());
        }
    }
    // Sixteen bytes for each time: any other size means that a frame is missing on one side, and
    // from there on the codes would belong to other frames.
    if (numerator <= 0 || denominator <= 0 || times.empty() ||
        codes->size() != static_cast<qsizetype>(times.size()) * 16) {
        failMaking(QStringLiteral("ffprobe and ffmpeg disagree on the frames of %1").arg(path));
    }
    for (size_t i = 0; i < times.size(); ++i) {
        int64_t code = 0;
        // Each byte is the average of a whole block, so a plain threshold at 128 decides its bit,
        // the highest bit first.
        for (int block = 0; block < 16; ++block) {
            code = code << 1 | (static_cast<uint8_t>((*codes)[i * 16 + block]) >= 128 ? 1 : 0);
        }
        presentation.frames.emplace_back(
            MediaTime(times[i] * numerator, static_cast<int32_t>(denominator)), code);
    }
    // codeAt() and frameEndAt() walk the frames by time and stop at the first one too late, so
    // they need them in order. Frames with equal starts keep the order in which they were decoded.
    std::stable_sort(
        presentation.frames.begin(), presentation.frames.end(),
        [](const auto& a, const auto& b) { return MediaTime::compare(a.first, b.first) < 0; });
    return presentation;
}

// Value and timescale are written as they are, so a time comes back exactly; infinity gets a word
// of its own.
QByteArray timeText(MediaTime time) {
    return time.isPositiveInfinity() ? QByteArray("inf")
                                     : QByteArray::number(static_cast<qlonglong>(time.value())) +
                                           '/' + QByteArray::number(time.timescale());
}

// A text that is neither form gives an invalid time; presentation() checks the origin for that and
// then reads the movie again.
MediaTime timeFromText(const QByteArray& text) {
    if (text == "inf") {
        return MediaTime::positiveInfinity();
    }
    const QList<QByteArray> parts = text.split('/');
    return parts.size() == 2 ? MediaTime(parts[0].toLongLong(), parts[1].toInt())
                             : MediaTime::invalid();
}

} // namespace

// `picture` must not be empty here; readPresentation() fails the test rather than give such a
// result. The end counts from the first picture, like the clicks.
MediaTime TestMovies::Presentation::pictureEnd() const {
    return MediaTime::subtract(picture.back().movieEnd, origin);
}

namespace {

// A time times numerator ÷ denominator, exactly: the timescale takes the denominator.
MediaTime scaled(MediaTime time, int64_t numerator, int64_t denominator) {
    // Reducing first keeps the numbers small, which matters as the new timescale has to fit 32
    // bits: 0x8000 over 0x10000 becomes 1/2 and just doubles it. A rate of 0 becomes 0/1, as
    // gcd(0, n) is n, and the result is a time of 0.
    const int64_t common = std::gcd(numerator, denominator);
    numerator /= common;
    denominator /= common;
    return MediaTime(time.value() * numerator,
                     static_cast<int32_t>(int64_t{time.timescale()} * denominator));
}

} // namespace

// The time since the stretch's start times its pace: at 0x20000, 0.5 s into the stretch is 1 s
// into its media. At a pace of 0 the result stays at mediaStart.
MediaTime TestMovies::Presentation::Stretch::mediaAt(MediaTime movieTime) const {
    return MediaTime::add(mediaStart,
                          scaled(MediaTime::subtract(movieTime, movieStart), rate, 0x10000));
}

// The inverse of mediaAt(). Media at or before the stretch's first instant are there from its
// start on. In a held stretch later media do not come at all, which infinity says; testing for 0
// also keeps it from becoming the divisor.
MediaTime TestMovies::Presentation::Stretch::movieTimeOf(MediaTime media) const {
    if (MediaTime::compare(media, mediaStart) <= 0) {
        return movieStart;
    }
    if (rate == 0) {
        return MediaTime::positiveInfinity();
    }
    return MediaTime::add(movieStart,
                          scaled(MediaTime::subtract(media, mediaStart), 0x10000, rate));
}

// The bar code to be seen at a time counted from the first picture. The time is first turned into
// the movie's, then into the media's through the stretch in force, and the last frame that starts
// by then gives the code.
int64_t TestMovies::Presentation::codeAt(MediaTime itemTime) const {
    const MediaTime movieTime = MediaTime::add(origin, itemTime);
    size_t index = 0;
    // Goes to the last stretch that has begun. In a gap that is the one before it, whose last
    // picture stays; a time before the first stretch stays with the first.
    while (index + 1 < picture.size() &&
           MediaTime::compare(picture[index + 1].movieStart, movieTime) <= 0) {
        ++index;
    }
    const Stretch& stretch = picture[index];
    // The media time the stretch presents there; at or past its end, its last instant (a frame
    // that starts before the end, not at it; a stretch that holds, its frame).
    bool atEnd = false;
    MediaTime media = stretch.mediaStart;
    // An end is not part of the stretch: if frames start at 0, 40 and 80 ms and the stretch ends
    // at media time 80, the frame at 40 is the last one shown. A held stretch has the same media
    // time at both ends and keeps the frame that starts there, hence the test for 0.
    if (MediaTime::compare(movieTime, stretch.movieEnd) >= 0) {
        media = stretch.mediaAt(stretch.movieEnd);
        atEnd = stretch.rate != 0;
    } else if (MediaTime::compare(movieTime, stretch.movieStart) > 0) {
        media = stretch.mediaAt(movieTime);
    }
    // A media time before the first frame falls back to that frame's code.
    int64_t code = frames.front().second;
    for (const auto& [start, frameCode] : frames) {
        const int order = MediaTime::compare(start, media);
        if (order > 0 || (atEnd && order == 0)) {
            break;
        }
        code = frameCode;
    }
    return code;
}

// When the picture seen at `itemTime` gives way, counted from the first picture: at the start of
// the next frame in the same stretch, else at the end of the stretch. It picks the stretch as
// codeAt() does, and the two have to stay alike.
MediaTime TestMovies::Presentation::frameEndAt(MediaTime itemTime) const {
    const MediaTime movieTime = MediaTime::add(origin, itemTime);
    size_t index = 0;
    while (index + 1 < picture.size() &&
           MediaTime::compare(picture[index + 1].movieStart, movieTime) <= 0) {
        ++index;
    }
    const Stretch& stretch = picture[index];
    // The next stretch's start rather than this one's end, so that a last picture held through a
    // gap lasts until the gap is over.
    const MediaTime stretchEnd =
        index + 1 < picture.size() ? picture[index + 1].movieStart : stretch.movieEnd;
    if (MediaTime::compare(movieTime, stretch.movieEnd) >= 0) {
        return MediaTime::subtract(stretchEnd, origin);
    }
    const MediaTime media = MediaTime::compare(movieTime, stretch.movieStart) > 0
                                ? stretch.mediaAt(movieTime)
                                : stretch.mediaStart;
    for (const auto& [start, code] : frames) {
        // The first frame that starts later in the media. If its turn would come at or past the
        // stretch's end, the stretch ends first; in a held stretch the turn is at infinity, which
        // leads to the same.
        if (MediaTime::compare(start, media) > 0) {
            const MediaTime next = stretch.movieTimeOf(start);
            if (MediaTime::compare(next, stretch.movieEnd) < 0) {
                return MediaTime::subtract(next, origin);
            }
            break;
        }
    }
    return MediaTime::subtract(stretchEnd, origin);
}

TestMovies::Presentation TestMovies::presentation(const QString& path) {
    // Kept beside the movie; written whole under a temporary name and renamed.
    const QString kept = path + QStringLiteral(".presentation");
    QFile file(kept);
    if (file.open(QIODevice::ReadOnly)) {
        Presentation read;
        // Each line is a word and its values. The number of parts is checked together with the
        // word, so an empty or unknown line is skipped.
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() == 2 && parts[0] == "origin") {
                read.origin = timeFromText(parts[1]);
            } else if (parts.size() == 5 && parts[0] == "stretch") {
                read.picture.push_back({timeFromText(parts[1]), timeFromText(parts[2]),
                                        timeFromText(parts[3]), parts[4].toInt()});
            } else if (parts.size() == 3 && parts[0] == "frame") {
                read.frames.emplace_back(timeFromText(parts[1]), parts[2].toLongLong());
            } else if (parts.size() == 2 && parts[0] == "click") {
                read.clicks.push_back(timeFromText(parts[1]));
            }
        }
        // Origin, stretches and frames have to be there; clicks may be missing, as some movies are
        // silent. Anything less counts as no text, and the movie is read afresh.
        if (read.origin.isNumeric() && !read.picture.empty() && !read.frames.empty()) {
            return read;
        }
    }
    const Presentation presentation = readPresentation(path);
    QByteArray lines = "origin " + timeText(presentation.origin) + '\n';
    for (const Presentation::Stretch& stretch : presentation.picture) {
        lines += "stretch " + timeText(stretch.movieStart) + ' ' + timeText(stretch.movieEnd) +
                 ' ' + timeText(stretch.mediaStart) + ' ' + QByteArray::number(stretch.rate) + '\n';
    }
    for (const auto& [start, code] : presentation.frames) {
        lines += "frame " + timeText(start) + ' ' +
                 QByteArray::number(static_cast<qlonglong>(code)) + '\n';
    }
    for (const MediaTime& click : presentation.clicks) {
        lines += "click " + timeText(click) + '\n';
    }
    const QString partial = QStringLiteral("%1.partial-%2").arg(kept).arg(::getpid());
    QFile out(partial);
    // Renamed after the text has been written and closed. If the writing fails, the result is
    // still returned, and the next call reads the movie once more.
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(lines) == lines.size() &&
        out.flush()) {
        out.close();
        ::rename(QFile::encodeName(partial).constData(), QFile::encodeName(kept).constData());
    }
    // After a successful rename nothing is left under this name, and the removal does nothing.
    QFile::remove(partial);
    return presentation;
}

// ---------------------------------------------------------------- the generated table

namespace {

using Generated = TestMovies::Generated;

// How many ticks a second the mov muxer gives a video track it is told nothing about: the
// stream's own time base (x264's is one frame), doubled until it reaches 10 000.
int32_t ffmpegsOwnClock(const Generated& movie) {
    // For a fraction the numerator is the clock: 24 000 ticks a second at 24000/1001, and 1001 for
    // a frame. For whole rates the doubling takes 24 to 12 288, 25 and 50 to 12 800, and 30 and 60
    // to 15 360.
    if (movie.rateDenominator != 1) {
        return movie.rateNumerator;
    }
    int32_t clock = movie.rateNumerator;
    while (clock < 10000) {
        clock *= 2;
    }
    return clock;
}

// In ticks a second. For ffmpegsOwn it is computed here and not asked of ffmpeg; the recipes that
// set frame times themselves pass this number on as an option, so that times and track agree.
int32_t trackClock(const Generated& movie) {
    switch (movie.clock) {
    case Generated::Clock::ffmpegsOwn:
        return ffmpegsOwnClock(movie);
    case Generated::Clock::hz90000:
        return 90000;
    case Generated::Clock::hz1000:
        return 1000;
    case Generated::Clock::hz600:
        return 600;
    }
    return 0;
}

// The options that put a track on the movie's clock; none for FFmpeg's own.
QStringList clockOptions(const Generated& movie) {
    // Leaving the option out is what lets the muxer choose.
    if (movie.clock == Generated::Clock::ffmpegsOwn) {
        return {};
    }
    return {"-video_track_timescale", QString::number(trackClock(movie))};
}

QString containerMuxer(const Generated& movie) {
    return movie.container == Generated::Container::mov ? QStringLiteral("mov")
                                                        : QStringLiteral("mp4");
}

// About a second of frames at the movie's rate: 24, 25, 30, 50 or 60.
int64_t aSecondOfFrames(const Generated& movie) {
    // Rounded to the nearest whole number by adding half the denominator: (24 000 + 500) ÷ 1001 is
    // 24 and (60 000 + 500) ÷ 1001 is 60.
    return (movie.rateNumerator + movie.rateDenominator / 2) / movie.rateDenominator;
}

// Where a stream copy cuts a head: six frames in, a time every rate writes exactly in decimals.
constexpr int64_t kHeadCutFrames = 6;

// Frames `first` to `first + count - 1` of the bar-code source, by x264 with `encoder`, retimed by
// `retiming` (filters after the picture is made) and muxed with `muxing`, into `muxer`.
// The movie's rate as a person writes it: "23.976", "29.97", "25".
QString writtenRate(const Generated& movie) {
    // Five digits make 24000/1001 into 23.976, slower by one part in a million. Over 1000 frames,
    // 41.7 s, that adds up to 42 µs, almost four ticks of 90 kHz.
    return QString::number(static_cast<double>(movie.rateNumerator) / movie.rateDenominator, 'g',
                           5);
}

// `sourceRate` replaces the exact rate where a movie is made at a written one. `retiming` comes
// after the trim, so its N starts at 0 for each reel, while the bar codes go on from `first`.
Step barCodeStep(const Generated& movie, int64_t first, int64_t count, const QStringList& encoder,
                 const QString& retiming, const QStringList& muxing, const QString& muxer,
                 const QString& sourceRate = {}) {
    const QString rate =
        sourceRate.isEmpty() ? rateText(movie.rateNumerator, movie.rateDenominator) : sourceRate;
    // The 16 bits drawn one pixel each, then widened to their blocks: cheaper than drawing every
    // pixel of the blocks.
    QString graph =
        QStringLiteral("color=c=black:s=16x1:r=%1,format=gray,"
                       R"(geq=lum='255*mod(trunc(N/pow(2\,15-X))\,2)',)"
                       "scale=1024:16:flags=neighbor,"
                       "trim=start_frame=%2:end_frame=%3,setpts=PTS-STARTPTS,format=yuv420p")
            .arg(rate)
            .arg(first)
            .arg(first + count);
    if (!retiming.isEmpty()) {
        graph += u',' + retiming;
    }
    Step step = commonArguments();
    step << "-f"
         << "lavfi"
         << "-i" << graph << encoder << muxing << "-f" << muxer << kOutput;
    return step;
}

// A copy of the step before, cut at its head six frames in.
Step headCutStep(const Generated& movie) {
    // Six frames are 0.250250 s at 24000/1001 and 0.24 s at 25 fps, so six decimals lose nothing
    // and the cut falls on a frame's start. With keyframes 12 apart the copy begins at frame 0,
    // and the edit list hides six frames.
    Step cut = commonArguments();
    cut << "-ss"
        << QString::number(static_cast<double>(kHeadCutFrames) * movie.rateDenominator /
                               movie.rateNumerator,
                           'f', 6)
        << "-i" << kPrevious << "-map"
        << "0:v"
        << "-c"
        << "copy" << clockOptions(movie) << "-f" << containerMuxer(movie) << kOutput;
    return cut;
}

// The steps listed (0 is the first) joined by the concat demuxer with a stream copy.
Step joinStep(const Generated& movie, const QString& steps) {
    // `steps` is text such as "0,1", put between the prefix and the closing "@" that substituted()
    // takes off again.
    Step join = commonArguments();
    join << "-f"
         << "concat"
         << "-safe"
         << "0"
         << "-i" << kListOfSteps + steps + u'@' << "-c"
         << "copy" << clockOptions(movie) << "-f" << containerMuxer(movie) << kOutput;
    return join;
}

int64_t generatedFrameCount(const Generated& movie) {
    // A joined movie has a second of frames for each reel, and the first is longer by
    // reelDifference: 24 + 24 + 2 = 50 frames at 24 fps. 1000 frames give a rate that is a hair
    // off the time to drift. The default is a second and a half, 37 frames at 25 fps.
    const int64_t second = aSecondOfFrames(movie);
    switch (movie.variant) {
    case Generated::Variant::joined:
    case Generated::Variant::cutThenJoined:
    case Generated::Variant::joinCut:
        return 2 * second + movie.reelDifference;
    case Generated::Variant::hairOffRate:
        return 1000;
    case Generated::Variant::tenHoursInMpegTs:
        return 10 * second;
    case Generated::Variant::jittered:
        return 4 * second;
    default:
        return second + second / 2;
    }
}

Recipe recipeFor(const Generated& movie) {
    using V = Generated::Variant;
    const QStringList withTwoBFrames = {"-c:v",         "libx264",   "-preset",  "veryfast",
                                        "-g",           "12",        "-bf",      "2",
                                        "-x264-params", "b-adapt=0", "-pix_fmt", "yuv420p"};
    const QStringList muxing = clockOptions(movie);
    const QString muxer = containerMuxer(movie);
    const int64_t second = aSecondOfFrames(movie);
    const int64_t frames = generatedFrameCount(movie);
    // The first reel of a join is longer than the second by the difference. Each lasts a second:
    // long enough for a rate whose period a coarse clock cannot hold (23.976 on 600 Hz, 25.025
    // ticks) to show in the steps of each.
    const int64_t secondReel = second;
    const int64_t firstReel = frames - secondReel;
    switch (movie.variant) {
    // The plain case: no B-frames, so stored and shown order are the same.
    case V::asMade:
        return {barCodeStep(movie, 0, frames,
                            {"-c:v", "libx264", "-preset", "veryfast", "-g", "12", "-bf", "0",
                             "-pix_fmt", "yuv420p"},
                            {}, muxing, muxer)};
    // x264 decides on the B-frames here, as neither -bf nor b-adapt is given.
    case V::bFrames:
        return {barCodeStep(
            movie, 0, frames,
            {"-c:v", "libx264", "-preset", "veryfast", "-g", "12", "-pix_fmt", "yuv420p"}, {},
            muxing, muxer)};
    case V::matroskaRemux: {
        // The clock options go to this copy and not to the Matroska file, so the track's clock
        // receives times that were already rounded to Matroska's.
        Step remux = commonArguments();
        remux << "-i" << kPrevious << "-map"
              << "0:v"
              << "-c"
              << "copy" << muxing << "-f" << muxer << kOutput;
        return {barCodeStep(movie, 0, frames, withTwoBFrames, {}, {}, QStringLiteral("matroska")),
                remux};
    }
    // The second reel's codes go on where the first one's end, so the joined movie counts from 0
    // to frames − 1 without a break.
    case V::joined:
        return {barCodeStep(movie, 0, firstReel, withTwoBFrames, {}, muxing, muxer),
                barCodeStep(movie, firstReel, secondReel, withTwoBFrames, {}, muxing, muxer),
                joinStep(movie, QStringLiteral("0,1"))};
    // Step 0 makes the first reel with six frames too many at its head, step 1 cuts them off, step
    // 2 makes the second reel, and the join takes steps 1 and 2. The second reel starts at code
    // kHeadCutFrames + firstReel, to follow on from the longer first one.
    case V::cutThenJoined:
        return {
            barCodeStep(movie, 0, kHeadCutFrames + firstReel, withTwoBFrames, {}, muxing, muxer),
            headCutStep(movie),
            barCodeStep(movie, kHeadCutFrames + firstReel, secondReel, withTwoBFrames, {}, muxing,
                        muxer),
            joinStep(movie, QStringLiteral("1,2"))};
    // The same reels in the other order of work: they are joined first, and the head of the result
    // is cut after that.
    case V::joinCut:
        return {
            barCodeStep(movie, 0, kHeadCutFrames + firstReel, withTwoBFrames, {}, muxing, muxer),
            barCodeStep(movie, kHeadCutFrames + firstReel, secondReel, withTwoBFrames, {}, muxing,
                        muxer),
            joinStep(movie, QStringLiteral("0,1")), headCutStep(movie)};
    case V::hairOffRate:
        // Made at the rate as written, such as "23.976", and not at the exact fraction, so the
        // frames drift slowly away from the exact rate's grid.
        return {
            barCodeStep(movie, 0, frames, withTwoBFrames, {}, muxing, muxer, writtenRate(movie))};
    case V::tenHoursInMpegTs: {
        // Ten hours are 36 000 s, or 3 240 000 000 ticks of MPEG-TS's 90 kHz, more than a signed
        // 32-bit number holds. -copyts in the next step brings these times into the copy.
        Step broadcast = barCodeStep(movie, 0, frames, withTwoBFrames, {},
                                     {"-r", writtenRate(movie), "-output_ts_offset", "36000"},
                                     QStringLiteral("mpegts"));
        Step remux = commonArguments();
        remux << "-copyts"
              << "-i" << kPrevious << "-map"
              << "0:v"
              << "-c"
              << "copy" << muxing << "-f" << muxer << kOutput;
        return {broadcast, remux};
    }
    case V::jittered: {
        // Late by up to the lateness, spread over the frames as the remainders of N × 7919 ÷ 13.
        const int32_t clock = trackClock(movie);
        // Each frame goes to its place on the clock plus a share of the lateness, in twelfths. As
        // 7919 is 2 more than a multiple of 13, the shares run 0, 2, 4, 6, 8, 10, 12, 1, 3 and so
        // on. At 30 fps on 600 Hz with 2000 µs, 1.2 ticks, frame 6 lands on round(120 + 1.2) =
        // 121.
        const QString retiming =
            QStringLiteral(R"(settb=1/%1,setpts='round(N*%1*%2/%3+%4*mod(N*7919\,13)/12)')")
                .arg(clock)
                .arg(movie.rateDenominator)
                .arg(movie.rateNumerator)
                .arg(static_cast<double>(clock) * movie.latenessMicroseconds / 1e6, 0, 'g', 12);
        return {barCodeStep(movie, 0, frames, withTwoBFrames, retiming,
                            QStringList{"-fps_mode", "passthrough", "-enc_time_base",
                                        QStringLiteral("1/%1").arg(clock), "-video_track_timescale",
                                        QString::number(clock)},
                            muxer)};
    }
    case V::lateByTick:
    case V::lateByThird:
    case V::movedHalfAPeriod:
    case V::repeated:
    case V::dropped: {
        // Every frame at its place on the track's clock, rounded to the nearest tick as muxers
        // round, but the one in the middle.
        const int32_t clock = trackClock(movie);
        // The frame that is moved, repeated or left out has neighbours on both sides to be
        // compared with: it is frame 18 of 36 at 24 fps.
        const int64_t middle = frames / 2;
        const QString place = QStringLiteral("round(N*%1*%2/%3)")
                                  .arg(clock)
                                  .arg(movie.rateDenominator)
                                  .arg(movie.rateNumerator);
        // The quote before the expression is still open at the end of this text; each branch below
        // adds its own ending and closes it.
        QString retiming = QStringLiteral("settb=1/%1,setpts='%2").arg(clock).arg(place);
        if (movie.variant == V::dropped) {
            // The expression ends unchanged, and a select filter after it drops the frame. One
            // frame more is made below, so that the movie still comes out with `frames` of them.
            retiming += QStringLiteral(R"(',select='not(eq(n\,%1))')").arg(middle);
        } else if (movie.variant == V::repeated) {
            // Moves the frame back by one period, onto the start of the frame before: at 30 fps on
            // 600 Hz, frame 22 goes from tick 440 to 420, where frame 21 starts.
            retiming += QStringLiteral(R"(-if(eq(N\,%1)\,round(%2*%3/%4)\,0)')")
                            .arg(middle)
                            .arg(clock)
                            .arg(movie.rateDenominator)
                            .arg(movie.rateNumerator);
        } else {
            // A tick, a third of a period or half of one, to the nearest tick.
            const int64_t parts = movie.variant == V::lateByThird ? 3 : 2;
            // Integer division that rounds to nearest, by adding half the divisor first. At 30 fps
            // on FFmpeg's own 15 360 Hz a frame is 512 ticks and half of it 256; at 23.976 on 600
            // Hz a frame is 25.025 ticks and a third of it comes to 8.
            const int64_t late =
                movie.variant == V::lateByTick
                    ? 1
                    : (int64_t{clock} * movie.rateDenominator + parts * movie.rateNumerator / 2) /
                          (parts * int64_t{movie.rateNumerator});
            retiming += QStringLiteral(R"(+if(eq(N\,%1)\,%2\,0)')").arg(middle).arg(late);
        }
        // The encoder's time base and the track's timescale are both set to the clock the times
        // were computed on, so the ticks pass through without being rounded a second time.
        return {barCodeStep(movie, 0, movie.variant == V::dropped ? frames + 1 : frames,
                            withTwoBFrames, retiming,
                            QStringList{"-fps_mode", "passthrough", "-enc_time_base",
                                        QStringLiteral("1/%1").arg(clock), "-video_track_timescale",
                                        QString::number(clock)},
                            muxer)};
    }
    }
    return {};
}

QString rateName(const Generated& movie) {
    if (movie.rateDenominator == 1) {
        return QString::number(movie.rateNumerator);
    }
    return QString::number(static_cast<double>(movie.rateNumerator) / movie.rateDenominator, 'g', 5)
        .replace(u'.', u'_');
}

QString variantName(Generated::Variant variant) {
    using V = Generated::Variant;
    // These words become part of file names and test names, so each variant needs one of its own;
    // changing one makes its movies anew.
    switch (variant) {
    case V::asMade:
        return QStringLiteral("as_made");
    case V::matroskaRemux:
        return QStringLiteral("matroska_remux");
    case V::joined:
        return QStringLiteral("joined");
    case V::cutThenJoined:
        return QStringLiteral("cut_then_joined");
    case V::joinCut:
        return QStringLiteral("join_cut");
    case V::bFrames:
        return QStringLiteral("b_frames");
    case V::lateByTick:
        return QStringLiteral("late_by_a_tick");
    case V::lateByThird:
        return QStringLiteral("late_by_a_third");
    case V::dropped:
        return QStringLiteral("dropped");
    case V::hairOffRate:
        return QStringLiteral("hair_off_rate");
    case V::tenHoursInMpegTs:
        return QStringLiteral("ten_hours_in_mpegts");
    case V::jittered:
        return QStringLiteral("jittered");
    case V::movedHalfAPeriod:
        return QStringLiteral("moved_half_a_period");
    case V::repeated:
        return QStringLiteral("repeated");
    }
    return {};
}

QString clockName(const Generated& movie) {
    // The clock's number is in both forms, and "own" tells FFmpeg's choice from a clock set by
    // option: "own24000" and "90000hz".
    return movie.clock == Generated::Clock::ffmpegsOwn
               ? QStringLiteral("own%1").arg(trackClock(movie))
               : QStringLiteral("%1hz").arg(trackClock(movie));
}

} // namespace

bool TestMovies::Generated::keepsItsRate() const {
    // False for the variants that put a frame off the even grid or leave one out. Joins and cuts
    // count as keeping the rate, as does a rate written with few digits. A new variant is taken to
    // keep its rate unless it is added here.
    return variant != Variant::lateByTick && variant != Variant::lateByThird &&
           variant != Variant::dropped && variant != Variant::jittered &&
           variant != Variant::movedHalfAPeriod && variant != Variant::repeated;
}

std::vector<TestMovies::Generated> TestMovies::generatedTable(int turn) {
    using V = Generated::Variant;
    using C = Generated::Clock;
    const std::pair<int32_t, int32_t> rates[] = {
        {24000, 1001}, {24, 1}, {25, 1}, {30000, 1001}, {30, 1}, {50, 1}, {60000, 1001}, {60, 1}};
    const V variants[] = {V::asMade,        V::matroskaRemux, V::joined,
                          V::cutThenJoined, V::joinCut,       V::bFrames,
                          V::lateByTick,    V::lateByThird,   V::dropped};
    const C clocks[] = {C::ffmpegsOwn, C::hz90000, C::hz1000, C::hz600};
    std::vector<Generated> table;
    // Nine variants, four clocks and two containers give 72 rows, each with one rate, instead of
    // the 576 of all combinations.
    for (int v = 0; v < 9; ++v) {
        for (int c = 0; c < 4; ++c) {
            for (int k = 0; k < 2; ++k) {
                // For one variant the eight clock and container pairs take the eight rates; for
                // one clock and container the nine variants take every rate at least once.
                const int r = (2 * c + k + v) % 8;
                Generated movie;
                movie.rateNumerator = rates[r].first;
                movie.rateDenominator = rates[r].second;
                movie.container = k == 0 ? Generated::Container::mov : Generated::Container::mp4;
                movie.clock = clocks[c];
                movie.variant = variants[v];
                // The difference runs from 1 to 5 over the rows, so that the joins fall at
                // different places.
                if (movie.variant == V::joined || movie.variant == V::cutThenJoined ||
                    movie.variant == V::joinCut) {
                    movie.reelDifference = 1 + (v + 2 * c + k) % 5;
                }
                table.push_back(movie);
            }
        }
    }
    // The cases of the second reel placed a fraction of a millisecond late that a square over the
    // rates leaves out: reels joined at 24, 30 and 60 fps on FFmpeg's own clocks (12288 and
    // 15360 Hz), and a head-cut reel joined at 23.976 on 90 kHz and on FFmpeg's own clock.
    const auto add = [&](int r, int c, V variant, int64_t reelDifference) {
        Generated movie;
        movie.rateNumerator = rates[r].first;
        movie.rateDenominator = rates[r].second;
        movie.container = (r + c) % 2 == 0 ? Generated::Container::mov : Generated::Container::mp4;
        movie.clock = clocks[c];
        movie.variant = variant;
        movie.reelDifference = reelDifference;
        // Adds a row unless variant, clock and rate are there already; the container is not
        // compared. With the loops above as they stand, none of the five is listed yet, so the
        // table has 77 rows.
        const bool listed = std::any_of(table.begin(), table.end(), [&](const Generated& row) {
            return row.variant == variant && row.clock == movie.clock &&
                   row.rateNumerator == movie.rateNumerator &&
                   row.rateDenominator == movie.rateDenominator;
        });
        if (!listed) {
            table.push_back(movie);
        }
    };
    add(1, 0, V::joined, 2);
    add(4, 0, V::joined, 5);
    add(7, 0, V::joined, 3);
    add(0, 0, V::cutThenJoined, 1);
    add(0, 1, V::cutThenJoined, 2);
    // Each turn starts the table a third of its length further on, so that runs that stop early
    // see different rows: turn 0 begins at row 0, turn 1 at 25 and turn 2 at 51 of 77. The double
    // remainder brings negative turns into range, −1 becoming 2.
    std::rotate(table.begin(),
                table.begin() +
                    static_cast<std::ptrdiff_t>(table.size() * ((turn % 3 + 3) % 3) / 3),
                table.end());
    return table;
}

std::vector<TestMovies::Generated> TestMovies::timingTable() {
    using V = Generated::Variant;
    using C = Generated::Clock;
    using K = Generated::Container;
    // The last two parameters serve a few variants: the reels' difference the joined ones, and the
    // lateness, in microseconds, the jittered ones.
    const auto row = [](int32_t numerator, int32_t denominator, K container, C clock, V variant,
                        int64_t reelDifference = 0, int64_t latenessMicroseconds = 0) {
        Generated movie;
        movie.rateNumerator = numerator;
        movie.rateDenominator = denominator;
        movie.container = container;
        movie.clock = clock;
        movie.variant = variant;
        movie.reelDifference = reelDifference;
        movie.latenessMicroseconds = latenessMicroseconds;
        return movie;
    };
    return {
        row(24000, 1001, K::mov, C::hz90000, V::hairOffRate),
        row(30000, 1001, K::mp4, C::hz90000, V::hairOffRate),
        row(60000, 1001, K::mov, C::hz90000, V::hairOffRate),
        row(30000, 1001, K::mp4, C::hz90000, V::tenHoursInMpegTs),
        row(24000, 1001, K::mov, C::hz90000, V::tenHoursInMpegTs),
        row(30000, 1001, K::mp4, C::hz90000, V::lateByTick),
        // The second reel placed 28.5 ticks after its place: one step of 1530 ticks.
        row(60000, 1001, K::mov, C::hz90000, V::joinCut, 1),
        row(30, 1, K::mov, C::hz600, V::jittered, 0, 2000),
        // Steps of 17 to 23 ticks: the shortest one 35.29 fps.
        row(30, 1, K::mp4, C::hz600, V::jittered, 0, 5000),
        row(25, 1, K::mp4, C::hz1000, V::jittered, 0, 2000),
        row(30000, 1001, K::mov, C::hz90000, V::jittered, 0, 3000),
        row(25, 1, K::mov, C::hz90000, V::jittered, 0, 33),
        row(30, 1, K::mov, C::ffmpegsOwn, V::movedHalfAPeriod),
        row(25, 1, K::mp4, C::ffmpegsOwn, V::movedHalfAPeriod),
        row(30000, 1001, K::mov, C::ffmpegsOwn, V::movedHalfAPeriod),
        row(30, 1, K::mov, C::hz600, V::repeated),
        row(24000, 1001, K::mp4, C::hz90000, V::repeated),
        row(25, 1, K::mov, C::hz1000, V::dropped),
    };
}

QString TestMovies::path(const Generated& movie) {
    // The name covers what the recipe depends on, so a row found in both generated tables stands
    // for one and the same file.
    return madeMovie(QString::fromStdString(testName(movie)).replace(u'_', u'-'),
                     movie.container == Generated::Container::mov ? QStringLiteral("mov")
                                                                  : QStringLiteral("mp4"),
                     recipeFor(movie));
}

std::string TestMovies::testName(const Generated& movie) {
    // For example "jittered_30_mov_600hz_2000us"; a difference or a lateness of 0 is left out.
    QString name = variantName(movie.variant) + u'_' + rateName(movie) + u'_' +
                   containerMuxer(movie) + u'_' + clockName(movie);
    if (movie.reelDifference != 0) {
        name += QStringLiteral("_d%1").arg(movie.reelDifference);
    }
    if (movie.latenessMicroseconds != 0) {
        name += QStringLiteral("_%1us").arg(movie.latenessMicroseconds);
    }
    return name.toStdString();
}

std::expected<void, QString> TestMovies::copyWithSampleStarts(const QString& source,
                                                              int32_t timescale,
                                                              const std::vector<int64_t>& starts,
                                                              int64_t lastDuration,
                                                              const QString& copyPath) {
    // The frames need an order, and the last needs a length, since no start follows to give it
    // one. Equal starts pass the check, and the earlier of the two then lasts 0 ticks.
    if (starts.empty() || timescale <= 0 || lastDuration <= 0 ||
        !std::is_sorted(starts.begin(), starts.end())) {
        return std::unexpected(QStringLiteral("starts must increase, and last a while"));
    }
    // Gives the video track of a copy the times in `starts`. The coded pictures stay where they
    // are in the file; the table of durations, the lengths in the headers and the media's clock
    // are replaced, and the movie box is rebuilt around them.
    auto read = movieAtTheEnd(source);
    if (!read) {
        return std::unexpected(read.error());
    }
    const QByteArray& bytes = read->bytes;
    const Box moov = read->moov;
    const uint32_t movieTimescale = static_cast<uint32_t>(read->timescale);
    const int64_t total = starts.back() - starts.front() + lastDuration;
    // Rounded up, so the movie is not shorter than its frames: 1001 ticks of 24 000 are 41.7 units
    // of 1000 and become 42. 128 bits have room for any product of the two numbers.
    const uint64_t inMovieUnits = static_cast<uint64_t>(
        (static_cast<__int128>(total) * movieTimescale + timescale - 1) / timescale);
    // The samples' durations, run by run.
    std::vector<int64_t> deltas;
    // Each frame lasts until the next one starts: starts of 0, 1000, 2000 and 3020 with a last
    // duration of 1000 give 1000, 1000, 1020, 1000.
    for (size_t k = 0; k < starts.size(); ++k) {
        deltas.push_back(k + 1 < starts.size() ? starts[k + 1] - starts[k] : lastDuration);
    }
    // The content of the table of durations: version and flags, then the number of entries, which
    // is filled in once the runs are counted.
    QByteArray timeToSample(8, '\0');
    uint32_t entries = 0;
    // Frames of equal length in a row share an entry of count and duration: 1000, 1000, 1020, 1000
    // become (2, 1000), (1, 1020), (1, 1000).
    for (size_t k = 0; k < deltas.size();) {
        size_t run = 1;
        while (k + run < deltas.size() && deltas[k + run] == deltas[k]) {
            ++run;
        }
        QByteArray entry(8, '\0');
        writeBigEndian(entry, 0, run, 4);
        writeBigEndian(entry, 4, static_cast<uint64_t>(deltas[k]), 4);
        timeToSample += entry;
        ++entries;
        k += run;
    }
    writeBigEndian(timeToSample, 4, entries, 4);

    // Set by the lambda below, which gives bytes and has no other way to report an error. It is
    // checked once the whole box has been rebuilt, before anything is written.
    QString failure;
    // The box rebuilt with `replace` applied to each box within it: none keeps a box, an empty
    // text drops it, any other text is its new content.
    std::function<QByteArray(const Box&)> rebuild = [&](const Box& box) -> QByteArray {
        // The boxes to go into, on the way from the movie down to the sample tables. Any other box
        // is changed by a case below, left out or copied whole.
        static const QList<QByteArray> containers = {"moov", "trak", "mdia", "minf", "stbl"};
        QByteArray content;
        bool video = false;
        if (box.type == "trak") {
            const std::optional<Box> mdia = child(bytes, box, "mdia");
            const std::optional<Box> hdlr = mdia ? child(bytes, *mdia, "hdlr") : std::nullopt;
            video = hdlr && bytes.mid(hdlr->content + 8, 4) == "vide";
            // Sound and other tracks keep their bytes, edit lists included.
            if (!video) {
                return bytes.mid(box.start, box.end - box.start);
            }
        }
        for (const Box& part : boxesIn(bytes, box.content, box.end)) {
            // The edit list is left out, so the picture starts with its first sample. Composition
            // offsets would shift the frames away from `starts`, so a movie that has them is
            // refused.
            if (part.type == "edts" || part.type == "ctts") {
                if (part.type == "ctts") {
                    failure = QStringLiteral("the video track has composition offsets");
                }
                continue;
            }
            QByteArray copy = bytes.mid(part.start, part.end - part.start);
            // `copy` begins at the box's header, while durationField() counts in the file's bytes
            // and other fields are counted from the content; hence `offset` here and the
            // subtraction of part.start below.
            const qsizetype offset = part.content - part.start;
            const bool wide = bytes[part.content] == 1;
            if (part.type == "tkhd") {
                const DurationField field = durationField(bytes, part, true);
                writeBigEndian(copy, field.at - part.start, inMovieUnits, field.size);
            } else if (part.type == "mvhd") {
                const DurationField field = durationField(bytes, part, false);
                writeBigEndian(copy, field.at - part.start, inMovieUnits, field.size);
            } else if (part.type == "mdhd") {
                // In a media header the timescale comes after the two times and the duration right
                // after it, here in the media's own ticks and not in the movie's units.
                const qsizetype scaleAt = offset + 4 + (wide ? 16 : 8);
                writeBigEndian(copy, scaleAt, static_cast<uint64_t>(timescale), 4);
                writeBigEndian(copy, scaleAt + 4, static_cast<uint64_t>(total), wide ? 8 : 4);
            } else if (part.type == "stts") {
                copy = boxOf("stts", timeToSample);
            } else if (part.type == "stsz") {
                // The number of samples lies after version, flags and a four-byte sample size. It
                // has to match `starts`, or the new durations would cover too few or too many
                // frames.
                const uint32_t count = readBigEndian32(bytes, part.content + 8);
                if (count != starts.size()) {
                    failure = QStringLiteral("the video track has %1 samples, not %2")
                                  .arg(count)
                                  .arg(starts.size());
                }
            } else if (containers.contains(part.type)) {
                // Goes down a level; boxOf() works out the new sizes on the way back up.
                copy = rebuild(part);
            }
            content += copy;
        }
        return boxOf(box.type.constData(), content);
    };
    const QByteArray movie = rebuild(moov);
    if (!failure.isEmpty()) {
        return std::unexpected(failure);
    }
    QFile copy(copyPath);
    const QByteArray out = bytes.left(moov.start) + movie;
    if (!copy.open(QIODevice::WriteOnly | QIODevice::Truncate) || copy.write(out) != out.size()) {
        return std::unexpected(QStringLiteral("cannot write ") + copyPath);
    }
    return {};
}

namespace {

// Runs a tool of FFmpeg's with the arguments (never through a shell) and gives what it wrote to
// standard output, or why it failed.
std::expected<QByteArray, QString> toolOutput(const QString& tool, const QStringList& arguments) {
    // Unlike runFfmpeg(), this keeps standard output and standard error apart, since the output is
    // data, partly binary, and a message mixed into it would spoil it.
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty()) {
        return std::unexpected(tool + QStringLiteral(" is not installed (scripts/install-deps)"));
    }
    QProcess process;
    process.start(program, arguments);
    // A program that did not start and one that took over ten minutes both end here, told apart by
    // the error text of the process.
    if (!process.waitForStarted(30000) || !process.waitForFinished(10 * 60 * 1000)) {
        process.kill();
        process.waitForFinished();
        return std::unexpected(tool + QStringLiteral(" did not run: ") + process.errorString());
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return std::unexpected(QStringLiteral("%1 %2 failed: %3")
                                   .arg(tool, arguments.join(u' '),
                                        QString::fromUtf8(process.readAllStandardError())));
    }
    return process.readAllStandardOutput();
}

// Reads the movie as FFmpeg itself presents it: edit lists are applied here, where
// readPresentation() has them ignored. Times and bar codes come from two runs over the same stream
// and are paired by their order.
std::vector<TestMovies::ShownFrame> readShownFrames(const QString& path) {
    // Where each frame the decoder gives starts, on the stream's clock.
    const auto probed =
        toolOutput(QStringLiteral("ffprobe"),
                   {"-v", "error", "-select_streams", "v:0", "-show_entries",
                    "stream=time_base:frame=best_effort_timestamp", "-of", "compact=p=0", path});
    if (!probed) {
        failMaking(probed.error());
    }
    int64_t tickNumerator = 0;
    int64_t tickDenominator = 0;
    std::vector<int64_t> starts;
    for (const QByteArray& line : probed->split('\n')) {
        // The frames and the stream's time base come as lines of their own, told apart by how they
        // begin. The ticks are turned into times after the loop, as the base may follow the
        // frames.
        if (line.startsWith("time_base=")) {
            const QList<QByteArray> parts = line.mid(10).split('|').front().split('/');
            if (parts.size() == 2) {
                tickNumerator = parts[0].toLongLong();
                tickDenominator = parts[1].toLongLong();
            }
        } else if (line.startsWith("best_effort_timestamp=")) {
            bool number = false;
            const int64_t start = line.mid(22).split('|').front().trimmed().toLongLong(&number);
            // A code without a time is of no use to a test, so the movie is refused rather than a
            // time guessed.
            if (!number) {
                failMaking(QStringLiteral("a frame of %1 has no time").arg(path));
            }
            starts.push_back(start);
        }
    }
    // The bar code of each frame, in the same order: its 16 blocks averaged to 16 grey pixels.
    const auto codes = toolOutput(QStringLiteral("ffmpeg"),
                                  {"-nostdin", "-v", "error", "-i", path, "-map", "0:v:0", "-vf",
                                   "crop=1024:16:0:0,scale=16:1:flags=area", "-fps_mode",
                                   "passthrough", "-f", "rawvideo", "-pix_fmt", "gray", "pipe:1"});
    if (!codes) {
        failMaking(codes.error());
    }
    // Each frame has to have its 16 bytes; a frame too many or too few in either run would give
    // the codes after it to the wrong times.
    if (tickNumerator <= 0 || tickDenominator <= 0 || starts.empty() ||
        codes->size() != static_cast<qsizetype>(starts.size()) * 16) {
        failMaking(QStringLiteral("ffprobe and ffmpeg disagree on the frames of %1").arg(path));
    }
    std::vector<TestMovies::ShownFrame> frames;
    for (size_t i = 0; i < starts.size(); ++i) {
        int64_t code = 0;
        for (int block = 0; block < 16; ++block) {
            code = code << 1 | (static_cast<uint8_t>((*codes)[i * 16 + block]) >= 128 ? 1 : 0);
        }
        // Counted from the first frame the tool lists, so a movie whose picture starts late still
        // begins at 0 here.
        frames.push_back({MediaTime((starts[i] - starts.front()) * tickNumerator,
                                    static_cast<int32_t>(tickDenominator)),
                          code});
    }
    // codeShownAt() searches by halves and needs the frames in order of time.
    std::stable_sort(frames.begin(), frames.end(), [](const auto& a, const auto& b) {
        return MediaTime::compare(a.start, b.start) < 0;
    });
    return frames;
}

} // namespace

std::vector<TestMovies::ShownFrame> TestMovies::shownFrames(const QString& path) {
    // Kept beside the movie as lines of "value/timescale code"; read once under an exclusive lock
    // of its own, so that programs asking at the same time decode it once, and written whole
    // under a temporary name and renamed, so that a reader never sees half of it.
    const QString kept = path + QStringLiteral(".frames");
    // Lines that do not have the expected form are skipped. An empty result stands for no kept
    // text, which is clear enough, since a movie read without failure has at least one frame.
    const auto readKept = [&] {
        std::vector<ShownFrame> frames;
        QFile file(kept);
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : file.readAll().split('\n')) {
                const QList<QByteArray> parts = line.split(' ');
                const QList<QByteArray> time = parts.value(0).split('/');
                if (parts.size() == 2 && time.size() == 2) {
                    frames.push_back(
                        {MediaTime(time[0].toLongLong(), time[1].toInt()), parts[1].toLongLong()});
                }
            }
        }
        return frames;
    };
    if (std::vector<ShownFrame> frames = readKept(); !frames.empty()) {
        return frames;
    }
    // Taken after the first look, so that a text already there costs no waiting.
    FileLock lock(kept + QStringLiteral(".lock"));
    if (!lock.isLocked()) {
        failMaking(
            QStringLiteral("cannot lock %1.lock: %2").arg(kept, SystemErrorText::localized(errno)));
    }
    // Looked up again: while this call waited, the holder of the lock may have written the text.
    if (std::vector<ShownFrame> frames = readKept(); !frames.empty()) {
        return frames;
    }
    const std::vector<ShownFrame> frames = readShownFrames(path);
    QByteArray lines;
    for (const ShownFrame& frame : frames) {
        lines += QByteArray::number(static_cast<qlonglong>(frame.start.value())) + '/' +
                 QByteArray::number(frame.start.timescale()) + ' ' +
                 QByteArray::number(static_cast<qlonglong>(frame.code)) + '\n';
    }
    const QString partial = QStringLiteral("%1.partial-%2").arg(kept).arg(::getpid());
    QFile out(partial);
    // If the text cannot be written, the frames are still returned, and a later call decodes the
    // movie again.
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(lines) == lines.size() &&
        out.flush()) {
        out.close();
        ::rename(QFile::encodeName(partial).constData(), QFile::encodeName(kept).constData());
    }
    QFile::remove(partial);
    return frames;
}

// The frame in view at `time` is the last one that starts at or before it: with starts at 0, 40
// and 80 ms, both 40 and 79 give the second. A time before the first frame gives the first frame's
// code. `frames` has to be in order of time and must not be empty.
int64_t TestMovies::codeShownAt(const std::vector<ShownFrame>& frames, MediaTime time) {
    const auto after =
        std::upper_bound(frames.begin(), frames.end(), time, [](MediaTime t, const auto& frame) {
            return MediaTime::compare(t, frame.start) < 0;
        });
    return after == frames.begin() ? frames.front().code : std::prev(after)->code;
}
