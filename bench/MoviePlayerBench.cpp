// Exact-seek latency, sequential scrub and timed playback of the FFmpeg movie player
// on 1080p25 H.264 (GOP 50) and ProRes 422, with harvid serving the same files and
// frames in the same run for comparison, timed playback idle and beside busy processes
// (with the decode threads raised in priority and without), and the cost of the per-frame
// colour filter.
//
// Movies are made once with the ffmpeg command-line tool into bench-fixtures/ beside
// the program. harvid (Debian package "harvid") is started on 127.0.0.1; without it
// the comparison benchmarks are skipped.

#include "BenchFixtures.h"
#include "Platform/HostClock.h"
#include "Platform/Movie/FFmpegMoviePlayer.h"
#include "Platform/Movie/MovieDecoder.h"
#include "Platform/PictureColorFilter.h"
#include "Platform/ThreadPriority.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <csignal>
#include <map>
#include <netinet/in.h>
#include <random>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Measures how quickly pictures come out of the movie decoder and player, and puts the results
// into benchmark counters instead of relying on the library's own timing. The seek benchmarks time
// each request themselves, reduce the times to a Summary and publish it through report().
// BM_ExactSeek also leaves its Summary in g_ourSeeks, where BM_HarvidExactSeek looks for it to
// work out ratios, so for each codec the first has to run before the second. Timed playback drives
// a whole player against the host clock under a chosen Load, and restores core affinity and thread
// priority afterwards for the benchmarks that follow.
constexpr int kRate = kBenchMovieRate;
constexpr int kFrames = kBenchMovieFrames;

enum class Codec { h264, proRes };

// Whatever is not h264 falls to ProRes, so a third codec needs its own case here.
BenchMovie benchMovieOf(Codec codec) {
    return codec == Codec::h264 ? BenchMovie::h264Gop50 : BenchMovie::proRes422;
}

// The bare name, without a directory: harvid is started on the fixture directory and is asked for
// files by name within it.
QString movieName(Codec codec) {
    return benchMovieFileName(benchMovieOf(codec));
}

QString movie(Codec codec) {
    return requiredBenchMovie(benchMovieOf(codec));
}

// The seed is fixed, so within one build both exact-seek benchmarks ask for the same hundred
// frames in the same order, which makes their figures comparable. Frame 0 is left out and a frame
// may come up twice.
std::vector<int64_t> randomFrames() {
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int64_t> any(1, kFrames - 1);
    std::vector<int64_t> frames;
    for (int i = 0; i < 100; ++i) {
        frames.push_back(any(random));
    }
    return frames;
}

struct Summary {
    double median = 0;
    double p95 = 0;
    double max = 0;
};

// Takes its own copy, so sorting leaves the caller's order alone. The figures are picked from the
// sorted values, not interpolated: of 100 values, the median is at index 50, the 95th percentile
// at index 95 and the maximum at index 99. With an even count the median is the upper of the two
// middle values. No values give all zeros.
Summary summarize(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    Summary s;
    if (values.empty()) {
        return s;
    }
    s.median = values[values.size() / 2];
    s.p95 = values[std::min(values.size() - 1, (values.size() * 95) / 100)];
    s.max = values.back();
    return s;
}

void report(benchmark::State& state, const Summary& s) {
    state.counters["median_ms"] = s.median;
    state.counters["p95_ms"] = s.p95;
    state.counters["max_ms"] = s.max;
}

// Written by BM_ExactSeek and read by BM_HarvidExactSeek. A codec has no entry until its exact
// seeks have run through, and a later run replaces the entry.
std::map<Codec, Summary> g_ourSeeks;

MediaTime frameTime(int64_t frame) {
    return MediaTime(frame, kRate);
}

// One exact seek = the frame found and rendered to RGB, as the surface gets it; asked as a park
// asks, for the picture at the middle of the DAW's frame.
double timedSeek(MovieDecoder& decoder, int64_t frame) {
    QElapsedTimer timer;
    timer.start();
    // Half a frame is added to the frame's start. At 25 fps, frame 10 starts at 0.40 s and is
    // asked for at 0.42 s, well away from either neighbour's edge, so rounding in the file's
    // timestamps cannot tip the choice.
    auto picture = decoder.pictureAt(MediaTime::add(frameTime(frame), MediaTime(1, 2 * kRate)));
    auto rendered = picture ? decoder.render(*picture) : nullptr;
    // Without this the compiler could treat the rendered picture as unused and drop work that is
    // meant to be timed.
    benchmark::DoNotOptimize(rendered);
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

void BM_ExactSeek(benchmark::State& state, Codec codec) {
    const QString path = movie(codec);
    for (auto _ : state) {
        // Opening lies outside the timed seeks. One decoder serves all hundred of them, so each
        // seek starts from the state the one before it left behind.
        auto decoder = MovieDecoder::open(path);
        if (!decoder) {
            state.SkipWithError(decoder.error().toStdString().c_str());
            return;
        }
        std::vector<double> latencies;
        for (int64_t frame : randomFrames()) {
            latencies.push_back(timedSeek(**decoder, frame));
        }
        g_ourSeeks[codec] = summarize(latencies);
    }
    report(state, g_ourSeeks[codec]);
}

// Jogging: 40 frames forwards one by one, then 40 backwards, from the middle of a GOP.
void BM_SequentialScrub(benchmark::State& state, Codec codec) {
    const QString path = movie(codec);
    Summary summary;
    for (auto _ : state) {
        auto decoder = MovieDecoder::open(path);
        if (!decoder) {
            state.SkipWithError(decoder.error().toStdString().c_str());
            return;
        }
        std::vector<double> latencies;
        // With a GOP of 50, frame 525 lies halfway between the keyframes at 500 and 550.
        const int64_t start = 525;
        // Not recorded: it puts the decoder in place, so that the first recorded time is a step of
        // one frame and not a long seek.
        timedSeek(**decoder, start);
        for (int64_t f = start + 1; f <= start + 40; ++f) {
            latencies.push_back(timedSeek(**decoder, f));
        }
        // Backwards from further away than the kept frames reach.
        for (int64_t f = start + 140; f > start + 100; --f) {
            // These are frames 665 down to 626, so the first is a jump of 100 frames from 565,
            // where the forward run ended. It is recorded with the rest, making 80 values in all.
            latencies.push_back(timedSeek(**decoder, f));
        }
        summary = summarize(latencies);
    }
    report(state, summary);
}

// ---------------------------------------------------------------- harvid

class Harvid {
public:
    // Starts the server and waits until it answers. Each early return leaves m_ready false, so
    // callers must ask isReady() before fetching.
    Harvid() {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("harvid"));
        if (program.isEmpty()) {
            return;
        }
        // The port is chosen first because it goes to harvid on its command line and is used again
        // by each later connection.
        m_port = freePort();
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program,
                        {QStringLiteral("-q"), QStringLiteral("-P"), QStringLiteral("127.0.0.1"),
                         QStringLiteral("-p"), QString::number(m_port),
                         benchFixtureDirectory() + QLatin1Char('/')});
        if (!m_process.waitForStarted(5000)) {
            return;
        }
        // A started process may not be listening yet, so a connection is tried up to 100 times
        // with 50 ms between tries, about five seconds in all.
        for (int i = 0; i < 100 && !m_ready; ++i) {
            m_ready = canConnect();
            if (!m_ready) {
                QThread::msleep(50);
            }
        }
    }
    // Asks the process to end, and kills it if it is still there after three seconds. A harvid
    // that never started is in the NotRunning state and is passed over.
    ~Harvid() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(3000)) {
                m_process.kill();
                m_process.waitForFinished(3000);
            }
        }
    }
    bool isReady() const { return m_ready; }

    // Bytes of the raw RGB frame, or -1.
    qint64 fetch(const QString& file, int64_t frame) const {
        const int fd = connectSocket();
        if (fd < 0) {
            return -1;
        }
        // The request is HTTP/1.0 without keep-alive, so the server closes the connection after
        // its answer. The reading loop below relies on that to find the end and does not parse a
        // length.
        const QByteArray request = QStringLiteral("GET /?file=%1&frame=%2&w=1920&h=1080&format=rgb "
                                                  "HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n")
                                       .arg(file)
                                       .arg(frame)
                                       .toLatin1();
        ::send(fd, request.constData(), static_cast<size_t>(request.size()), MSG_NOSIGNAL);
        // Counts everything received, the response's header lines as well as the pixels. The data
        // itself is thrown away, as only its size and the time it took matter.
        qint64 total = 0;
        std::vector<char> buffer(1 << 20);
        for (;;) {
            const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
            // Zero means that the server closed the connection, a negative value that reading
            // failed. Both end the loop with the count so far.
            if (got <= 0) {
                break;
            }
            total += got;
        }
        ::close(fd);
        return total;
    }

private:
    // Binding to port 0 makes the kernel pick an unused port, and getsockname reads back which
    // one. The socket is closed again so that harvid can bind that port itself.
    static int freePort() {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        const int port = ntohs(address.sin_port);
        ::close(fd);
        return port;
    }
    // The caller owns the returned descriptor and must close it. On a refused connection it is
    // closed here and -1 is returned.
    int connectSocket() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(m_port));
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    // Connects and hangs up without sending a request: an accepted connection is enough to show
    // that harvid is listening.
    bool canConnect() const {
        const int fd = connectSocket();
        if (fd < 0) {
            return false;
        }
        ::close(fd);
        return true;
    }

    QProcess m_process;
    int m_port = 0;
    bool m_ready = false;
};

void BM_HarvidExactSeek(benchmark::State& state, Codec codec) {
    // The path is not needed here; the call is there so that the movie exists before harvid is
    // asked for it.
    movie(codec);
    Harvid harvid;
    if (!harvid.isReady()) {
        state.SkipWithError("harvid is not installed or did not start");
        return;
    }
    Summary summary;
    for (auto _ : state) {
        // The first request opens and indexes the file; not a seek.
        harvid.fetch(movieName(codec), 0);
        std::vector<double> latencies;
        for (int64_t frame : randomFrames()) {
            QElapsedTimer timer;
            timer.start();
            const qint64 bytes = harvid.fetch(movieName(codec), frame);
            latencies.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
            // A 1920×1080 frame at three bytes a pixel is 6,220,800 bytes. A shorter answer, or
            // the -1 of a failed connection, ends the benchmark as skipped.
            if (bytes < 1920 * 1080 * 3) {
                state.SkipWithError("harvid returned no frame");
                return;
            }
        }
        summary = summarize(latencies);
    }
    report(state, summary);
    // The ratios appear only when BM_ExactSeek has already run for this codec in the same process.
    // A median of 10 ms against harvid's 20 ms gives 0.5, so below 1 means that our decoder was
    // quicker. The 95th percentile is never below the median, so checking the median guards both
    // divisions.
    if (auto ours = g_ourSeeks.find(codec); ours != g_ourSeeks.end() && summary.median > 0) {
        state.counters["ours_over_harvid_median"] = ours->second.median / summary.median;
        state.counters["ours_over_harvid_p95"] = ours->second.p95 / summary.p95;
    }
}

// ---------------------------------------------------------------- playback

// What else runs on the machine while the movie plays.
enum class Load {
    none,
    // One busy process per core the program may use.
    busyPerCore,
    // The program and two busy processes confined to cores 0 and 1.
    twoCoresTwoBusy,
    // The program alone on cores 0 and 1.
    twoCoresIdle,
};

// Busy processes that spin until the object goes; with `confine`, they share cores 0 and 1.
class BusyProcesses {
public:
    BusyProcesses(int count, bool confine) {
        for (int i = 0; i < count; ++i) {
            const pid_t child = ::fork();
            // The child stays in this branch until it is killed. It must not fall out of it, or it
            // would go on to run the benchmark a second time.
            if (child == 0) {
                if (confine) {
                    cpu_set_t cores;
                    CPU_ZERO(&cores);
                    CPU_SET(0, &cores);
                    CPU_SET(1, &cores);
                    sched_setaffinity(0, sizeof cores, &cores);
                }
                for (;;) {
                    // Gives the endless loop an effect the compiler must keep, so that it really
                    // spins.
                    benchmark::DoNotOptimize(m_children);
                }
            }
            // Only the parent gets here. A failed fork returns -1 and is not recorded, which
            // matters because kill() with -1 would signal every process it may reach.
            if (child > 0) {
                m_children.push_back(child);
            }
        }
    }
    ~BusyProcesses() {
        // The children never end by themselves, so they are killed outright, and waitpid then
        // collects each one so that no zombie is left.
        for (pid_t child : m_children) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
    }

private:
    std::vector<pid_t> m_children;
};

// A display tick at 60 Hz asks the player for the frame of the host clock for `seconds`
// seconds. A tick is late when the frame shown does not cover the clock's item time, more
// than a frame late when it shows a frame two or more before the one due; lateness counts
// after the first second, once the start is behind it. The picture is asked for at each
// tick's planned time even when the display thread itself comes late to it, so that only
// the decoding is measured. With `raisePriority` false, the decode threads keep the nice
// value of the process, as before they asked for more.
void BM_TimedPlayback(benchmark::State& state, Codec codec, Load load, bool raisePriority) {
    const QString path = movie(codec);
    cpu_set_t previous;
    // Kept for two purposes: to restore the affinity at the end, and to count the cores available
    // before any confinement.
    sched_getaffinity(0, sizeof previous, &previous);
    const bool confined = load == Load::twoCoresTwoBusy || load == Load::twoCoresIdle;
    if (confined) {
        cpu_set_t limited;
        CPU_ZERO(&limited);
        CPU_SET(0, &limited);
        CPU_SET(1, &limited);
        // Has to come before the busy processes and the player are made: on Linux, threads and
        // processes inherit the affinity of the thread that creates them.
        sched_setaffinity(0, sizeof limited, &limited);
    }
    ThreadPriority::setEnabled(raisePriority);
    const int busy = load == Load::busyPerCore       ? CPU_COUNT(&previous)
                     : load == Load::twoCoresTwoBusy ? 2
                                                     : 0;
    BusyProcesses busyProcesses(busy, confined);

    const double seconds = static_cast<double>(state.range(0));
    constexpr uint64_t framePeriod = 1'000'000'000 / kRate;
    int64_t ticks = 0;
    int64_t late = 0;
    int64_t moreThanAFrameLate = 0;
    int64_t worstLatenessFrames = 0;
    int64_t skipped = 0;
    QString priorityLine;
    for (auto _ : state) {
        FFmpegMoviePlayer player;
        player.setDiagnosticLog([&](const QString& line) {
            if (line.contains(QStringLiteral("priority"))) {
                priorityLine = line;
            }
        });
        player.load(path);
        // The event loop is run while waiting, so that work the player posts to this thread can be
        // delivered.
        while (player.status() == MoviePlayer::Status::unknown) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        bool landed = false;
        // Playback starts from a picture already landed on, frame 2, so the seek's own latency
        // does not count as lateness.
        player.seek(MediaTime(2, kRate), [&](bool f) { landed = f; });
        while (!landed) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        // Item time 2/25 s is tied to a host time 40 ms ahead, which gives the player one frame's
        // length to get going before the first tick.
        const uint64_t start = HostClock::nowNanoseconds() + 40'000'000;
        player.setRate(1.0, MediaTime(2, kRate), start);
        int64_t lastIndex = -1;
        const uint64_t end = start + static_cast<uint64_t>(seconds * 1e9);
        // Ticks are planned from the start time and not from when the last one ran, so delays do
        // not add up. Sixty seconds make 3600 ticks.
        for (uint64_t tick = start; tick < end; tick += 16'666'667) {
            while (HostClock::nowNanoseconds() < tick) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
                const uint64_t now = HostClock::nowNanoseconds();
                // Sleeps only when more than 2 ms remain, and wakes about 1 ms early: with 10 ms
                // left it sleeps 9 ms. The last stretch is spent polling events, since a sleep may
                // overrun. The test also keeps the unsigned subtraction from wrapping.
                if (tick > now + 2'000'000) {
                    QThread::usleep(static_cast<unsigned long>((tick - now - 1'000'000) / 1000));
                }
            }
            auto frame = player.frameAtHostTime(tick);
            ++ticks;
            // At 25 fps a frame lasts 40 ms, so ticks 16.7 ms apart are due frames 2, 2, 2, 3, 3,
            // 4, 4, 4, 5, 5 and so on.
            const int64_t due = 2 + static_cast<int64_t>((tick - start) / framePeriod);
            // A tick without any picture gets -1000, so it counts as late and pushes the worst
            // lateness above 1000, which tells it apart from a picture that is merely old.
            const int64_t index =
                frame ? frame->time.convertedToScale(kRate).value() : int64_t{-1000};
            // Counted from the very first tick, and a frame ahead of the one due counts too. Only
            // the two measures below leave out the first second.
            if (index != due) {
                ++late;
            }
            if (tick >= start + 1'000'000'000) {
                // With frame 30 due, showing 28 counts and showing 29 does not.
                moreThanAFrameLate += due - index >= 2 ? 1 : 0;
                worstLatenessFrames = std::max(worstLatenessFrames, due - index);
            }
            if (frame) {
                // Going from frame 10 straight to 13 adds two skipped frames. The first picture
                // adds none, as there is nothing before it to compare with.
                if (lastIndex >= 0 && index > lastIndex + 1) {
                    skipped += index - lastIndex - 1;
                }
                // Keeps the highest frame shown, so a step back does not make the same frames
                // count as skipped again.
                lastIndex = std::max(lastIndex, index);
            }
        }
        player.pause();
    }
    // Both settings outlive this function, so they are put back for the benchmarks after it. The
    // busy processes go when the function returns.
    ThreadPriority::setEnabled(true);
    sched_setaffinity(0, sizeof previous, &previous);
    state.counters["ticks"] = static_cast<double>(ticks);
    state.counters["late_ticks"] = static_cast<double>(late);
    state.counters["over_1fr_late"] = static_cast<double>(moreThanAFrameLate);
    state.counters["worst_late_fr"] = static_cast<double>(worstLatenessFrames);
    state.counters["skipped_frames"] = static_cast<double>(skipped);
    state.SetLabel(priorityLine.toStdString());
}

// ---------------------------------------------------------------- filter

void BM_ColorFilter(benchmark::State& state, PictureColorFilter::Controls controls) {
    QImage image(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                 QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so they are given a known colour before timing.
    image.fill(qRgb(120, 90, 60));
    for (auto _ : state) {
        PictureColorFilter::apply(image, controls);
        benchmark::DoNotOptimize(image.constBits());
    }
}

} // namespace

BENCHMARK_CAPTURE(BM_ExactSeek, h264, Codec::h264)->Iterations(1)->Unit(benchmark::kMillisecond);
// Must stay registered after the exact seeks of the same codec, whose summary it compares itself
// with.
BENCHMARK_CAPTURE(BM_HarvidExactSeek, h264, Codec::h264)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExactSeek, proRes, Codec::proRes)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HarvidExactSeek, proRes, Codec::proRes)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SequentialScrub, h264, Codec::h264)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SequentialScrub, proRes, Codec::proRes)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
// The argument is the seconds of playback. One iteration is enough, since the result lies in the
// counters over thousands of ticks.
BENCHMARK_CAPTURE(BM_TimedPlayback, proRes, Codec::proRes, Load::none, true)
    ->Arg(60)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_TimedPlayback, h264, Codec::h264, Load::none, true)
    ->Arg(60)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
// The reference for the twoCoresTwoBusy runs: the same two cores without competition, so a
// difference comes from the load and not from having fewer cores.
BENCHMARK_CAPTURE(BM_TimedPlayback, h264_twoCores, Codec::h264, Load::twoCoresIdle, true)
    ->Arg(60)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
// Each raised run has an unchanged twin that differs only in the last argument, so comparing the
// two shows what the raised priority brings.
BENCHMARK_CAPTURE(BM_TimedPlayback, proRes_busyPerCore_raised, Codec::proRes, Load::busyPerCore,
                  true)
    ->Arg(60)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_TimedPlayback, proRes_busyPerCore_unchanged, Codec::proRes, Load::busyPerCore,
                  false)
    ->Arg(60)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_TimedPlayback, proRes_twoCoresTwoBusy_raised, Codec::proRes,
                  Load::twoCoresTwoBusy, true)
    ->Arg(60)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_TimedPlayback, proRes_twoCoresTwoBusy_unchanged, Codec::proRes,
                  Load::twoCoresTwoBusy, false)
    ->Arg(60)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_TimedPlayback, h264_busyPerCore_raised, Codec::h264, Load::busyPerCore, true)
    ->Arg(60)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_TimedPlayback, h264_busyPerCore_unchanged, Codec::h264, Load::busyPerCore,
                  false)
    ->Arg(60)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_TimedPlayback, h264_twoCoresTwoBusy_raised, Codec::h264, Load::twoCoresTwoBusy,
                  true)
    ->Arg(60)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_TimedPlayback, h264_twoCoresTwoBusy_unchanged, Codec::h264,
                  Load::twoCoresTwoBusy, false)
    ->Arg(60)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
// The arguments are width and height. The second size has four times the pixels of the first,
// which shows how the cost grows with the picture.
BENCHMARK_CAPTURE(BM_ColorFilter, identity, PictureColorFilter::Controls{})
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ColorFilter, adjusted, (PictureColorFilter::Controls{0.1, 1.2, 0.8}))
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond);
