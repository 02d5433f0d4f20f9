#include "support/TestMovies.h"
#include "support/XvfbServerGuard.h"

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Photograph {
    QImage image;
    uint64_t targetHostNanos = 0;
    bool duringBlock = false;
};

// The last column of the band's middle row that shows a bar: where the movie's sound ends.
int soundEnd(const QImage& band) {
    const int middle = band.height() / 2;
    for (int x = band.width() - 1; x >= 0; --x) {
        if (qGray(band.pixel(x, middle)) > 60) {
            return x;
        }
    }
    return -1;
}

} // namespace

// The band of a rolling, analysed movie is drawn on a render thread of its own: while the main
// thread sleeps for 600 ms, two photographs read back from the band's framebuffer 200 ms apart
// show the end of the movie's sound (its last second, right of the playhead) moved left by the
// distance the clock ran between the two frames. A band painted by the main thread would show
// the same picture twice.
TEST(WaveformBandOnARealDisplay, BandScrollsOnWhileTheMainThreadSleeps) {
    XvfbServerGuard display;
    ASSERT_TRUE(display.isRunning()) << display.errorText().toStdString();
    QTemporaryDir folder;
    QProcess tool;
    tool.setProcessEnvironment(display.environment());
    tool.setProcessChannelMode(QProcess::SeparateChannels);
    tool.start(QStringLiteral(ORSAN_TEST_TOOL_DIR "/waveform_band_window"),
               {TestMovies::path(TestMovies::Kind::h264Mov25), folder.path()});
    ASSERT_TRUE(tool.waitForFinished(180000));
    const QString output = QString::fromLocal8Bit(tool.readAllStandardOutput());
    const std::string context =
        (output + QString::fromLocal8Bit(tool.readAllStandardError())).toStdString();
    ASSERT_EQ(tool.exitCode(), 0) << context;

    std::vector<Photograph> photographs;
    static const QRegularExpression photographLine(
        QStringLiteral("^photograph (\\S+) (\\d+) (\\d)$"), QRegularExpression::MultilineOption);
    for (auto it = photographLine.globalMatch(output); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        photographs.push_back(Photograph{QImage(match.captured(1)), match.captured(2).toULongLong(),
                                         match.captured(3) == QLatin1String("1")});
    }
    const QRegularExpressionMatch band =
        QRegularExpression(QStringLiteral("band pixels_per_second=(\\S+) scale=(\\S+)"))
            .match(output);
    ASSERT_EQ(photographs.size(), 2u) << context;
    ASSERT_TRUE(band.hasMatch()) << context;
    const double devicePixelsPerSecond = band.captured(1).toDouble() * band.captured(2).toDouble();

    for (const Photograph& photograph : photographs) {
        ASSERT_FALSE(photograph.image.isNull()) << context;
        EXPECT_TRUE(photograph.duringBlock);
    }
    const int firstEnd = soundEnd(photographs[0].image);
    const int secondEnd = soundEnd(photographs[1].image);
    // At 1.5 s and later the sound's end (5 s) stands 3.5 s or less right of the playhead.
    ASSERT_GT(firstEnd, photographs[0].image.width() / 2) << context;
    ASSERT_GT(secondEnd, photographs[1].image.width() / 2) << context;
    const double seconds =
        static_cast<double>(photographs[1].targetHostNanos - photographs[0].targetHostNanos) / 1e9;
    EXPECT_GT(seconds, 0.15);
    EXPECT_LT(seconds, 0.4);
    // 110 points a second at the window's density: about 22 pixels in 0.2 s at scale 1.
    EXPECT_NEAR(firstEnd - secondEnd, seconds * devicePixelsPerSecond, 2.0)
        << "first " << firstEnd << " second " << secondEnd << " after " << seconds << " s";
}
