#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstdint>
#include <expected>

// Turns the bytes of an image file into its first image as premultiplied RGBA8888 in sRGB.
// The decoder is chosen by content, never by file name: an ISO-BMFF file whose "ftyp" box
// names a HEIF brand goes to libheif (the primary image, its colour profile honoured),
// everything else to Qt's image readers (image 0 only).
//
// Both reading and decoding are bounded so that a hostile or broken file cannot make the
// process allocate without limit: the sizes are checked before any full buffer exists.
class ImageDecoder {
public:
    static constexpr int64_t maximumFileBytes = int64_t{512} * 1024 * 1024;
    static constexpr int maximumSide = 16384;
    static constexpr int64_t maximumDecodedBytes = int64_t{512} * 1024 * 1024;

    enum class DecodeError { unreadable };
    enum class ReadError {
        // Missing, a folder, a device, a pipe or anything else that is not a regular file.
        notRegularFile,
        tooLarge,
        readFailed,
    };

    // The first image, or unreadable for bytes no decoder takes, bytes over the file bound,
    // an image over maximumSide on a side or over maximumDecodedBytes as 4 bytes a pixel.
    static std::expected<QImage, DecodeError> decode(const QByteArray& data);

    // Whether the bytes begin with an "ftyp" box whose major or compatible brands name a
    // HEIF (or AVIF) image.
    static bool isHeif(const QByteArray& data);

    // Whether a width × height image lies within the decode bounds.
    static bool fitsDecodeBounds(int64_t width, int64_t height);

    // The whole content of a regular file (links followed), at most maximumFileBytes.
    static std::expected<QByteArray, ReadError> readFile(const QString& path);
};
