#include "Platform/RegularFile.h"
#include "support/NonRegularFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using NonRegularFiles::Kind;

TEST(RegularFileTest, APipeAFolderOrADeviceFailsAtOnceAsNotARegularFile) {
    for (const Kind kind : NonRegularFiles::all()) {
        SCOPED_TRACE(NonRegularFiles::name(kind));
        QTemporaryDir folder;
        const QString path = folder.filePath("thing");
        NonRegularFiles::make(kind, path);
        const NonRegularFiles::PipeRelease release(path);
        const auto bytes = RegularFile::read(path, 1024);
        EXPECT_FALSE(release.released()) << "the read waited on the pipe";
        ASSERT_FALSE(bytes.has_value());
        EXPECT_EQ(bytes.error(), RegularFile::Error::notRegularFile);
        EXPECT_EQ(RegularFile::description(bytes.error(), path),
                  QStringLiteral("\u201Cthing\u201D is not a regular file."));
    }
}

TEST(RegularFileTest, ARegularFileReadsWholeWithinItsBoundAndAMissingOneIsNoFile) {
    QTemporaryDir folder;
    const QString path = folder.filePath("data");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("twelve bytes");
    }
    EXPECT_EQ(RegularFile::read(path, 12), QByteArray("twelve bytes"));
    EXPECT_EQ(RegularFile::read(path, 11).error(), RegularFile::Error::tooLarge);
    EXPECT_EQ(RegularFile::read(folder.filePath("missing"), 12).error(),
              RegularFile::Error::notRegularFile);
    const auto opened = RegularFile::open(path);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->size(), 12);
}
