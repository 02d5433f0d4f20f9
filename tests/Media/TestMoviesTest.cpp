#include "support/TestMovies.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The bar code of the test movies is what player tests read decoded frames by; this checks it
// through an independent decoder (the ffmpeg program) on a long-GOP and an intra-only movie,
// around a keyframe and at both ends.
TEST(TestMoviesTest, FrameIndexBarCodeReadsBackFromDecodedFrames) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (TestMovies::Kind kind :
         {TestMovies::Kind::h264Mp4_29_97, TestMovies::Kind::proResMov23_976}) {
        const TestMovies::Description d = TestMovies::description(kind);
        for (int64_t frame : {int64_t{0}, int64_t{1}, int64_t{49}, int64_t{50}, d.frameCount - 1}) {
            const QString picture = folder.filePath(QStringLiteral("frame-%1.png").arg(frame));
            const QString error = TestMovies::runFfmpeg(
                {"-nostdin", "-v", "error", "-y", "-i", TestMovies::path(kind), "-vf",
                 QStringLiteral("select=eq(n\\,%1)").arg(frame), "-frames:v", "1", picture});
            ASSERT_TRUE(error.isEmpty()) << error.toStdString();
            const QImage image(picture);
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(TestMovies::frameIndexInPicture(image), std::optional<int64_t>(frame))
                << TestMovies::testName(kind) << " frame " << frame;
        }
    }
    // A picture without the code, and one too small to hold it, give none.
    QImage grey(1920, 1080, QImage::Format_RGB32);
    grey.fill(QColor(0x40, 0x40, 0x40));
    EXPECT_EQ(TestMovies::frameIndexInPicture(grey), std::nullopt);
    EXPECT_EQ(TestMovies::frameIndexInPicture(QImage(640, 360, QImage::Format_RGB32)),
              std::nullopt);
}
