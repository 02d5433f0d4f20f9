#include "Platform/SetAsideFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

} // namespace

// Damaged files set aside one after the other each keep their own name; a name already taken,
// by anything, is passed over and left as it is.
TEST(SetAsideFileTest, EachFileSetAsideKeepsANameOfItsOwn) {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.plist");
    ASSERT_TRUE(QDir(dir.path()).mkdir("settings.plist.unreadable-3"));

    const QStringList expected{path + ".unreadable", path + ".unreadable-2",
                               path + ".unreadable-4"};
    for (int round = 0; round < 3; ++round) {
        writeFile(path, "damaged " + QByteArray::number(round));
        EXPECT_EQ(SetAsideFile::moveAside(path), expected[round]);
        EXPECT_FALSE(QFile::exists(path));
    }
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(contents(expected[round]), "damaged " + QByteArray::number(round));
    }
    EXPECT_TRUE(QFileInfo(path + ".unreadable-3").isDir());

    EXPECT_EQ(SetAsideFile::moveAside(dir.filePath("missing.plist")), std::nullopt);
}
