/*
 * Checks that a URL counts as a movie only when it is a local file whose extension, in any case,
 * is allowed.
 */
#include "Playback/VideoFileSupport.h"

#include <gtest/gtest.h>

TEST(VideoFileSupportTest, FileUrlsWithMovieExtensionsInAnyCase) {
    EXPECT_EQ(VideoFileSupport::allowedExtensions(),
              (QSet<QString>{QStringLiteral("mov"), QStringLiteral("mp4")}));
    // Only the last extension counts: cut.v2.mov passes, reel.mov.part does not. A file named mov
    // has no extension, and the https URL fails despite ending in .mov.
    const std::vector<std::pair<QUrl, bool>> cases{
        {QUrl::fromLocalFile(QStringLiteral("/films/reel 1.mov")), true},
        {QUrl::fromLocalFile(QStringLiteral("/films/reel.MOV")), true},
        {QUrl::fromLocalFile(QStringLiteral("/films/reel.Mp4")), true},
        {QUrl::fromLocalFile(QStringLiteral("/films/cut.v2.mov")), true},
        {QUrl::fromLocalFile(QStringLiteral("/films/reel.m4v")), false},
        {QUrl::fromLocalFile(QStringLiteral("/films/reel.mxf")), false},
        {QUrl::fromLocalFile(QStringLiteral("/films/reel.mov.part")), false},
        {QUrl::fromLocalFile(QStringLiteral("/films/mov")), false},
        {QUrl(QStringLiteral("https://example.com/reel.mov")), false},
    };
    for (const auto& [url, expected] : cases) {
        EXPECT_EQ(VideoFileSupport::isMovieFile(url), expected) << url.toString().toStdString();
    }
}
