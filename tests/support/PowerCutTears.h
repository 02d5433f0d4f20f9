#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <algorithm>
#include <gtest/gtest.h>

// What a power cut may leave of a file being written in place from old to new content: the
// sectors of the new content that reached the disk, the others as they were (past the old end,
// zeros), at the length the file system recorded last, the old or the new one.
namespace PowerCutTears {

// The unit a disk writes whole: a power cut leaves each one as it was or as it was to become.
constexpr qsizetype sectorBytes = 512;

struct Tear {
    const char* name;
    // Whether the sector at index of count reached the disk.
    bool (*reached)(qsizetype index, qsizetype count);
    bool newLength;
};

inline const Tear tears[] = {
    {"the first sector written, at the old length", [](qsizetype i, qsizetype) { return i == 0; },
     false},
    {"the first sector written, at the new length", [](qsizetype i, qsizetype) { return i == 0; },
     true},
    {"all but the first sector written, at the old length",
     [](qsizetype i, qsizetype) { return i != 0; }, false},
    {"all but the last sector written, at the new length",
     [](qsizetype i, qsizetype count) { return i + 1 != count; }, true},
    {"every sector written, at the old length", [](qsizetype, qsizetype) { return true; }, false},
};

inline QByteArray torn(const QByteArray& before, const QByteArray& after, const Tear& tear) {
    const qsizetype length = tear.newLength ? after.size() : before.size();
    QByteArray bytes = before.leftJustified(length, '\0', /*truncate=*/true);
    const qsizetype count = (after.size() + sectorBytes - 1) / sectorBytes;
    for (qsizetype sector = 0; sector < count; ++sector) {
        const qsizetype start = sector * sectorBytes;
        if (!tear.reached(sector, count) || start >= length) {
            continue;
        }
        const qsizetype size = std::min({sectorBytes, after.size() - start, length - start});
        bytes.replace(start, size, after.mid(start, size));
    }
    return bytes;
}

// Writes the bytes into the file as it is, every name of it seeing them, its owner and mode
// kept.
inline void writeInPlace(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
    ASSERT_TRUE(file.resize(bytes.size()));
}

} // namespace PowerCutTears
