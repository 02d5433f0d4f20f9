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

// The tool's standard output, or a failure with everything it printed.
struct ToolRun {
    QString output;
    std::string context;
    int exitCode = -1;
};

ToolRun runTool(const XvfbServerGuard& display, const QString& folder,
                const QList<std::pair<QString, QString>>& settings = {}) {
    QProcessEnvironment environment = display.environment();
    for (const auto& [name, value] : settings) {
        environment.insert(name, value);
    }
    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.setProcessChannelMode(QProcess::SeparateChannels);
    tool.start(QStringLiteral(ORSAN_TEST_TOOL_DIR "/waveform_band_window"),
               {TestMovies::path(TestMovies::Kind::h264Mov25), folder});
    if (!tool.waitForFinished(180000)) {
        tool.kill();
        tool.waitForFinished();
        return {
            {},
            "the tool did not finish; it printed:\n" +
                QString::fromLocal8Bit(tool.readAllStandardOutput() + tool.readAllStandardError())
                    .toStdString(),
            -1};
    }
    ToolRun run;
    run.output = QString::fromLocal8Bit(tool.readAllStandardOutput());
    run.context = (run.output + QString::fromLocal8Bit(tool.readAllStandardError())).toStdString();
    run.exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    return run;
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
    const ToolRun run = runTool(display, folder.path());
    const QString& output = run.output;
    const std::string& context = run.context;
    ASSERT_EQ(run.exitCode, 0) << context;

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

// The backdrop darkens what lies beneath the band by its opacity, drawn by the render thread in
// the same pass as the picture beneath: over a picture of mid green, a backdrop of one half leaves
// a quarter green where the band shows no sound. Lost, the green stays mid; drawn twice, it goes
// darker still. The picture runs from orange at its top to azure at its bottom, so the band's top
// rows are redder and its bottom rows bluer than each other: the picture beneath turned upside
// down would swap them.
TEST(WaveformBandOnARealDisplay, TheBackdropVeilsWhatLiesBeneathTheBand) {
    XvfbServerGuard display;
    ASSERT_TRUE(display.isRunning()) << display.errorText().toStdString();
    QTemporaryDir folder;
    const ToolRun run =
        runTool(display, folder.path(),
                {{QStringLiteral("ORSAN_BAND_BACKDROP"), QStringLiteral("0.5")},
                 {QStringLiteral("ORSAN_BAND_GROUND"),
                  QStringLiteral("qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgb(255, 128, 0), "
                                 "stop:1 rgb(0, 128, 255))")}});
    ASSERT_EQ(run.exitCode, 0) << run.context;
    const QImage band(folder.filePath(QStringLiteral("second.png")));
    ASSERT_FALSE(band.isNull()) << run.context;
    // The corners: no sound, no playhead.
    const int bottom = band.height() - 3;
    for (const int x : {2, band.width() - 3}) {
        const QRgb top = band.pixel(x, 2);
        const QRgb low = band.pixel(x, bottom);
        EXPECT_NEAR(qGreen(top), 64, 2) << x;
        EXPECT_NEAR(qGreen(low), 64, 2) << x;
        EXPECT_GT(qRed(top), qRed(low) + 8) << x;
        EXPECT_LT(qBlue(top) + 8, qBlue(low)) << x;
        EXPECT_LE(qRed(top) + qBlue(top), 130) << x;
    }
}
