#include "OrsanJackRun.h"
#include "support/HuiPeer.h"
#include "support/JackServerGuard.h"
#include "support/MachineStallWatch.h"
#include "support/PrivateHome.h"
#include "support/TestMovies.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <optional>
#include <thread>

namespace {

constexpr const char* debugImport = "send:F0,7D,4F,44,03,F7";
constexpr const char* debugPhotograph = "send:F0,7D,4F,44,07,F7";
// Rolls tried before the test gives up on finding the machine running steadily.
constexpr int maximumRolls = 5;
// A stall of every thread this long delays the DAW's displays by half a frame at 25 fps.
constexpr std::chrono::milliseconds excusableStall{20};

// The movie's frame that the main window's picture shows. The picture is the lit area (the
// movie's background is dark grey) around the middle of its right edge, between black bars;
// it is cut out of the window's photograph and scaled back to the movie's size.
std::optional<int64_t> frameInShot(const QString& path) {
    const QImage shot = QImage(path).convertToFormat(QImage::Format_RGB32);
    if (shot.isNull()) {
        return std::nullopt;
    }
    const auto lit = [&](int x, int y) { return qGray(shot.pixel(x, y)) > 24; };
    const int edge = shot.width() - 4;
    int bottom = shot.height() - 1;
    while (bottom >= 0 && !lit(edge, bottom)) {
        --bottom;
    }
    int top = bottom;
    while (top > 0 && lit(edge, top - 1)) {
        --top;
    }
    if (bottom - top < 16) {
        return std::nullopt;
    }
    const int middle = (top + bottom) / 2;
    int left = shot.width() / 2;
    while (left > 0 && lit(left - 1, middle)) {
        --left;
    }
    int right = shot.width() / 2;
    while (right + 1 < shot.width() && lit(right + 1, middle)) {
        ++right;
    }
    const QImage picture = shot.copy(QRect(QPoint(left, top), QPoint(right, bottom)))
                               .scaled(1920, 1080, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return TestMovies::frameIndexInPicture(picture);
}

// Photographs the windows until the picture shows the frame: the picture follows a landed
// seek at the next display tick, which a busy machine may hold back a little.
std::optional<int64_t> photographUntilShown(OrsanRun& run, int64_t frame) {
    std::optional<int64_t> shown;
    QElapsedTimer timer;
    timer.start();
    do {
        QFile::remove(run.shotPath());
        const qsizetype from = run.messages().size();
        const HuiPeer::Run photograph = runPeer({debugPhotograph});
        if (photograph.exitCode != 0 || !run.waitForPrefix("windows photographed count=", from)) {
            return std::nullopt;
        }
        shown = frameInShot(run.shotPath());
    } while (shown != frame && timer.elapsed() < 10000);
    return shown;
}

double fieldFrames(const QString& line, const QString& key) {
    const QRegularExpression pattern(QStringLiteral("\\b%1=([-+0-9.]+)fr\\b").arg(key));
    const QRegularExpressionMatch match = pattern.match(line);
    return match.hasMatch() ? match.captured(1).toDouble() : -1.0;
}

// A whole number a log line gives for the key; -1 when it gives none.
int fieldInteger(const QString& line, const QString& key) {
    const QRegularExpression pattern(QStringLiteral("\\b%1=(\\d+)\\b").arg(key));
    const QRegularExpressionMatch match = pattern.match(line);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

} // namespace

// The whole road from a DAW to the picture: the built program, a 25 fps movie imported by the
// debug command, a peer that locates and rolls like a DAW over a real JACK server, and the
// window's photographs read back by the movie's frame code.
TEST(MainOverJackTest, ADAWLocatesRollsAndStopsThePictureOfAnImportedMovie) {
    JackServerGuard jack;
    ASSERT_TRUE(jack.isRunning()) << jack.errorText().toStdString();

    const TestMovies::Kind kind = TestMovies::Kind::h264Mov25;
    ASSERT_EQ(TestMovies::description(kind).frameCount, 125);
    QTemporaryDir listFolder;
    const QString importList = listFolder.filePath(QStringLiteral("import.txt"));
    {
        QFile list(importList);
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write(TestMovies::path(kind).toUtf8() + '\n');
    }

    OrsanRun run(jack, importList);
    ASSERT_TRUE(run.settingsWritten());
    ASSERT_TRUE(run.started()) << run.report();
    ASSERT_TRUE(run.waitForPrefix("virtual MIDI device created")) << run.report();

    // One file on an empty timeline: one slot at 01:00:00:00, without the planner.
    const HuiPeer::Run import = runPeer({debugImport});
    ASSERT_EQ(import.exitCode, 0) << import.errorOutput.toStdString();
    const auto inspected = run.waitForPrefix("media inspection file=");
    ASSERT_TRUE(inspected) << run.report();
    ASSERT_TRUE(
        run.waitForPrefix("sync configured fps=25 items=1 timeline_start=01:00:00:00", *inspected))
        << run.report();

    // Located at 01:00:00:10: the picture shows the movie's frame 10.
    qsizetype from = run.messages().size();
    const HuiPeer::Run locate = runPeer({QStringLiteral("display:01:00:00:10")});
    ASSERT_EQ(locate.exitCode, 0) << locate.errorOutput.toStdString();
    ASSERT_TRUE(run.waitForPrefix("seek completion frame=10 finished=true", from)) << run.report();
    EXPECT_EQ(photographUntilShown(run, 10), 10) << run.report();

    // Rolled for 4 s from the next frame and stopped: the DAW's last timecode is 01:00:04:10,
    // frame 110 (11 + 100 − 1) of the movie, and the drift stayed within half a frame for 95 %
    // of the displays without a hard resync.
    //
    // A virtual machine whose host holds it back stops the DAW, JACK and the program together,
    // and the displays due meanwhile arrive late by the whole stall: a stall of half a frame or
    // more can alone make a roll miss the mark. Such a roll is rolled again; a roll that misses
    // on a machine that ran steadily fails.
    QString summary;
    QStringList excused;
    int lastStopFrame = -1;
    int judgedStopFrame = -1;
    for (int attempt = 0; attempt < maximumRolls && summary.isEmpty(); ++attempt) {
        if (attempt > 0) {
            from = run.messages().size();
            ASSERT_EQ(runPeer({QStringLiteral("display:01:00:00:10")}).exitCode, 0);
            ASSERT_TRUE(run.waitForPrefix("seek completion frame=10 finished=true", from))
                << run.report();
        }
        from = run.messages().size();
        MachineStallWatch watch;
        const HuiPeer::Run roll = runPeer({QStringLiteral("roll:01:00:00:11,100,25")});
        ASSERT_EQ(roll.exitCode, 0) << roll.errorOutput.toStdString();
        ASSERT_TRUE(run.waitForPrefix("play start ", from)) << run.report();
        const auto summaryIndex = run.waitForPrefix("playback summary reason=stop ", from);
        ASSERT_TRUE(summaryIndex) << run.report();
        // The stop puts the picture on the last display that arrived: the DAW's last, 110,
        // unless a stall of the whole machine lost it on the way (JACK drops the events of a
        // cycle its client misses).
        const auto stopSeek = run.waitForPrefix("seek completion frame=", *summaryIndex);
        ASSERT_TRUE(stopSeek) << run.report();
        const QString stopLine = run.messages().at(*stopSeek);
        ASSERT_TRUE(stopLine.contains(QStringLiteral(" finished=true"))) << stopLine.toStdString();
        lastStopFrame = fieldInteger(stopLine, QStringLiteral("frame"));
        const std::chrono::milliseconds longestStall = watch.stop();
        const QString rolled = run.messages().at(*summaryIndex);
        const QString note =
            QStringLiteral("roll %1: longest stall of the machine %2 ms, DAW %3, %4")
                .arg(attempt + 1)
                .arg(longestStall.count())
                .arg(roll.notes.join(u' '), rolled);
        std::cout << note.toStdString() << std::endl;
        const double p95 = fieldFrames(rolled, QStringLiteral("p95_abs"));
        const bool kept = p95 >= 0.0 && p95 <= 0.5 &&
                          rolled.contains(QStringLiteral(" hard_resyncs=0 ")) &&
                          lastStopFrame == 110;
        // A display the DAW itself sent late shows the frame of its due time at a later host
        // time: the program is measured against a late clock, however steady it ran.
        const int dawLateUs = fieldInteger(roll.notes.join(u' '), QStringLiteral("late_max_us"));
        const bool steady = longestStall < excusableStall && dawLateUs >= 0 &&
                            std::chrono::microseconds(dawLateUs) < excusableStall;
        if (kept || steady) {
            summary = rolled;
            judgedStopFrame = lastStopFrame;
        } else {
            excused << note;
        }
    }
    EXPECT_EQ(photographUntilShown(run, lastStopFrame), lastStopFrame) << run.report();
    if (summary.isEmpty()) {
        // Nothing a program does keeps time while the machine runs none of its threads; the
        // rest of the road was checked all the same.
        GTEST_SKIP() << "the drift was not judged: the machine stalled during every roll:\n"
                     << excused.join(u'\n').toStdString();
    }
    EXPECT_EQ(judgedStopFrame, 110) << summary.toStdString();
    const double p95 = fieldFrames(summary, QStringLiteral("p95_abs"));
    EXPECT_GE(p95, 0.0) << summary.toStdString();
    EXPECT_LE(p95, 0.5) << summary.toStdString() << "\n" << excused.join(u'\n').toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral(" hard_resyncs=0 "))) << summary.toStdString();
}

namespace {

// A photograph of the windows taken now; null when the program took none.
QImage photograph(OrsanRun& run) {
    QFile::remove(run.shotPath());
    const qsizetype from = run.messages().size();
    const HuiPeer::Run shot = runPeer({debugPhotograph});
    if (shot.exitCode != 0 || !run.waitForPrefix("windows photographed count=", from)) {
        return {};
    }
    return QImage(run.shotPath()).convertToFormat(QImage::Format_RGB32);
}

// Bar colour over the grey picture: the waveform band's, as the picture itself has no hue.
bool coloured(const QImage& image, int x, int y) {
    const QColor c = image.pixelColor(x, y);
    return std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 24;
}

// The last coloured column of the row, searching from the right: where the movie's sound ends.
int lastColouredColumn(const QImage& image, int y) {
    for (int x = image.width() - 1; x >= 0; --x) {
        if (coloured(image, x, y)) {
            return x;
        }
    }
    return -1;
}

} // namespace

// The waveform band of the built program: the imported movie's tone is analysed, and during a
// DAW's roll the window's photographs show its bars on both sides of the playhead, the end of
// the sound (the movie's end) coming closer from one photograph to the next.
TEST(MainOverJackTest, TheWaveformBandScrollsTheMoviesToneUnderThePlayheadDuringARoll) {
    JackServerGuard jack;
    ASSERT_TRUE(jack.isRunning()) << jack.errorText().toStdString();
    QTemporaryDir listFolder;
    const QString importList = listFolder.filePath(QStringLiteral("import.txt"));
    {
        QFile list(importList);
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write(TestMovies::path(TestMovies::Kind::h264Mov25).toUtf8() + '\n');
    }
    OrsanRun run(jack, importList);
    ASSERT_TRUE(run.started()) << run.report();
    ASSERT_TRUE(run.waitForPrefix("virtual MIDI device created")) << run.report();
    ASSERT_EQ(runPeer({debugImport}).exitCode, 0);
    ASSERT_TRUE(run.waitForPrefix("waveform ready")) << run.report();
    qsizetype from = run.messages().size();
    ASSERT_EQ(runPeer({QStringLiteral("display:01:00:00:10")}).exitCode, 0);
    ASSERT_TRUE(run.waitForPrefix("seek completion frame=10 finished=true", from)) << run.report();

    from = run.messages().size();
    HuiPeer::Run roll;
    std::thread daw([&] { roll = runPeer({QStringLiteral("roll:01:00:00:11,100,25")}); });
    const bool started = run.waitForPrefix("play start ", from).has_value();
    const QImage first = started ? photograph(run) : QImage();
    QThread::msleep(600);
    const QImage second = started ? photograph(run) : QImage();
    daw.join();
    ASSERT_TRUE(started) << run.report();
    ASSERT_EQ(roll.exitCode, 0) << roll.errorOutput.toStdString();
    ASSERT_FALSE(first.isNull()) << run.report();
    ASSERT_FALSE(second.isNull()) << run.report();

    // The playhead is the middle column; the bars (a steady tone, a few pixels high) are
    // found on the band's centre line, the most coloured row beside the playhead.
    const int playhead = first.width() / 2;
    int middle = 0;
    for (int y = 0; y < first.height(); ++y) {
        const auto hue = [&](int row) {
            const QColor c = first.pixelColor(playhead + 40, row);
            return std::max({c.red(), c.green(), c.blue()}) -
                   std::min({c.red(), c.green(), c.blue()});
        };
        if (hue(y) > hue(middle)) {
            middle = y;
        }
    }
    EXPECT_NEAR(middle, first.height() / 2, first.height() / 10);
    EXPECT_TRUE(coloured(first, playhead - 8, middle));
    EXPECT_TRUE(coloured(first, playhead + 40, middle));
    const int firstEnd = lastColouredColumn(first, middle);
    const int secondEnd = lastColouredColumn(second, middle);
    EXPECT_GT(firstEnd, playhead + 40);
    EXPECT_LT(secondEnd, firstEnd) << firstEnd << " then " << secondEnd;
}
