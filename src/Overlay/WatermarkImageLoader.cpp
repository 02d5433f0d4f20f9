/*
 * Checks, decodes and measures a watermark image. Control goes from the extension check through
 * the decoder to analyze, which settles on one pixel layout and then picks one of two searches: by
 * alpha when some pixel is not opaque, else by distance from the corner colour. Both searches run
 * through contentBounds, which is handed a small type that tests single pixels and runs of them.
 * An image without content is an error, while an opaque one whose corners do not match is kept
 * whole.
 */
#include "Overlay/WatermarkImageLoader.h"

#include "Platform/ImageDecoder.h"

#include <QColorSpace>
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Alpha has to land in bits 24 to 31 with the colours below it; in the other byte order alphaMask
// and the shifts given to channel would pick the wrong bytes.
static_assert(std::endian::native == std::endian::little,
              "pixels are read as 32-bit words with red in the low byte");

constexpr uint32_t alphaMask = 0xFF000000U;

[[gnu::always_inline]] inline uint32_t pixelAt(const uint8_t* bytes, int64_t index) {
    uint32_t word = 0;
    // Copying the four bytes works at every address, where reading through a cast pointer would
    // break the alignment and aliasing rules.
    std::memcpy(&word, bytes + index * 4, sizeof word);
    return word;
}

bool validPixels(std::span<const uint8_t> rgba, int64_t width, int64_t height) {
    // The limit is tested by division because width * height * 4 could itself overflow, and the
    // positive tests come first so that height is never a zero divisor.
    return width > 0 && height > 0 && width <= INT64_MAX / 4 / height &&
           static_cast<int64_t>(rgba.size()) >= width * height * 4;
}

// The bounding box of the content pixels. `Content` tells one pixel (`in`) and a run of
// pixels (`anyIn`, which may use vector instructions). Top and bottom margin rows are read
// whole; of every other row only the columns left of the box found so far and right of it, in
// blocks: never more than one pass over the pixels.
template <typename Content>
std::optional<QRectF> contentBounds(const uint8_t* pixels, int64_t width, int64_t height,
                                    const Content& content) {
    constexpr int64_t block = 16;
    const auto rowStart = [&](int64_t row) { return pixels + row * width * 4; };
    int64_t top = 0;
    while (top < height && !content.anyIn(rowStart(top), width)) {
        ++top;
    }
    if (top == height) {
        return std::nullopt;
    }
    int64_t bottom = height - 1;
    // No lower limit is needed: the row at top holds content, so the loop stops there at the
    // latest.
    while (!content.anyIn(rowStart(bottom), width)) {
        --bottom;
    }
    // These start values describe an empty box, so the first row is searched from both ends. That
    // row has content, so both are real columns before the next row is read.
    int64_t left = width;
    int64_t right = -1;
    for (int64_t row = top; row <= bottom; ++row) {
        const uint8_t* start = rowStart(row);
        // Only columns that could move left outward are read. With left at 20 the blocks are
        // columns 0 to 15 and 16 to 19; a hit in a block is then narrowed to its first content
        // pixel.
        for (int64_t from = 0; from < left; from += block) {
            const int64_t count = std::min(block, left - from);
            if (content.anyIn(start + from * 4, count)) {
                for (int64_t x = from; x < from + count; ++x) {
                    if (content.in(pixelAt(start, x))) {
                        left = x;
                        break;
                    }
                }
                break;
            }
        }
        // Blocks run inward from the right edge and end just after right. With width 40 and right
        // 29 the single block is columns 30 to 39.
        for (int64_t to = width; to > right + 1; to -= block) {
            const int64_t from = std::max(right + 1, to - block);
            if (content.anyIn(start + from * 4, to - from)) {
                for (int64_t x = to - 1; x >= from; --x) {
                    if (content.in(pixelAt(start, x))) {
                        right = x;
                        break;
                    }
                }
                break;
            }
        }
    }
    // Both ends are inclusive, hence the added 1: columns 3 to 7 give a width of 5.
    return QRectF(static_cast<double>(left), static_cast<double>(top),
                  static_cast<double>(right - left + 1), static_cast<double>(bottom - top + 1));
}

struct NonZeroAlpha {
    static bool in(uint32_t pixel) { return (pixel & alphaMask) != 0; }
    static bool anyIn(const uint8_t* start, int64_t count) {
        // Whole words are combined without an early exit, and the colour bits gathered along the
        // way are masked off once at the end.
        uint32_t any = 0;
        for (int64_t x = 0; x < count; ++x) {
            any |= pixelAt(start, x);
        }
        return (any & alphaMask) != 0;
    }
};

// Whether some alpha is below 255. Words are combined in blocks so that the loop vectorises;
// the scan still stops at the first block holding such a pixel.
bool hasTransparentPixel(const uint8_t* pixels, int64_t count) {
    constexpr int64_t block = 256;
    int64_t index = 0;
    for (; index + block <= count; index += block) {
        // A bit survives the AND only if it is set in every pixel, so one alpha of 254 among 255s
        // leaves 254 and fails the comparison below.
        uint32_t all = alphaMask;
        for (int64_t offset = 0; offset < block; ++offset) {
            all &= pixelAt(pixels, index + offset);
        }
        if ((all & alphaMask) != alphaMask) {
            return true;
        }
    }
    // The last pixels, fewer than a full block, are tested one by one.
    for (; index < count; ++index) {
        if ((pixelAt(pixels, index) & alphaMask) != alphaMask) {
            return true;
        }
    }
    return false;
}

[[gnu::always_inline]] inline int channel(uint32_t pixel, int shift) {
    return static_cast<int>((pixel >> shift) & 0xFFU);
}

// Non-zero when some colour channel is more than the tolerance away. Branch-free, so that the
// row scans vectorise: d + 12 lies outside 0 ... 24 exactly when |d| > 12.
[[gnu::always_inline]] inline uint32_t differsInColor(uint32_t a, uint32_t b) {
    constexpr int tolerance = WatermarkImageLoader::colorTolerance;
    constexpr auto span = static_cast<uint32_t>(2 * tolerance);
    const int red = channel(a, 0) - channel(b, 0) + tolerance;
    const int green = channel(a, 8) - channel(b, 8) + tolerance;
    const int blue = channel(a, 16) - channel(b, 16) + tolerance;
    // The unsigned cast turns a negative sum into a huge number, so one comparison covers both
    // sides. Channels 10 and 30 give -8 and differ; 10 and 22 give 0, 30 and 18 give 24, and both
    // pairs still match. Alpha takes no part.
    return static_cast<uint32_t>(static_cast<uint32_t>(red) > span) |
           static_cast<uint32_t>(static_cast<uint32_t>(green) > span) |
           static_cast<uint32_t>(static_cast<uint32_t>(blue) > span);
}

bool withinTolerance(uint32_t a, uint32_t b) {
    return differsInColor(a, b) == 0;
}

// Pixels whose colour is more than the tolerance away from a reference colour.
struct ColorAway {
    // Packed as pixelAt reads a pixel; its alpha bits are ignored by both tests.
    uint32_t reference = 0;

    bool in(uint32_t pixel) const { return differsInColor(pixel, reference) != 0; }
    bool anyIn(const uint8_t* start, int64_t count) const {
        int64_t x = 0;
        uint32_t any = 0;
#ifdef __SSE2__
        // |a − b| per byte as the larger of the two saturating differences, less the
        // tolerance: non-zero in a colour byte exactly when that channel is too far away.
        const __m128i referenceWords = _mm_set1_epi32(static_cast<int>(reference));
        const __m128i tolerance = _mm_set1_epi8(WatermarkImageLoader::colorTolerance);
        // Leaves alpha out: analyze passes a reference with zero alpha, so an opaque pixel would
        // otherwise keep 255 - 12 = 243 and always count as away.
        const __m128i colorBytes = _mm_set1_epi32(0x00FFFFFF);
        __m128i found = _mm_setzero_si128();
        for (; x + 4 <= count; x += 4) {
            const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(start + x * 4));
            const __m128i distance = _mm_or_si128(_mm_subs_epu8(words, referenceWords),
                                                  _mm_subs_epu8(referenceWords, words));
            // The subtraction stops at 0 instead of wrapping: bytes 200 and 185 are 15 apart and
            // leave 3, while 200 and 188 are 12 apart and leave 0.
            found =
                _mm_or_si128(found, _mm_and_si128(_mm_subs_epu8(distance, tolerance), colorBytes));
        }
        // A zero byte compares as 0xFF, so the mask is 0xFFFF only when none of the 16 bytes
        // recorded a difference.
        any = _mm_movemask_epi8(_mm_cmpeq_epi8(found, _mm_setzero_si128())) != 0xFFFF ? 1U : 0U;
#endif
        // Takes the 0 to 3 pixels the vector loop leaves, or the whole run without SSE2. Both ways
        // must agree with in, since contentBounds looks for the exact column after a hit.
        for (; x < count; ++x) {
            any |= differsInColor(pixelAt(start, x), reference);
        }
        return any != 0;
    }
};

} // namespace

const QSet<QString>& WatermarkImageLoader::supportedExtensions() {
    static const QSet<QString> extensions = {QStringLiteral("png"),  QStringLiteral("jpg"),
                                             QStringLiteral("jpeg"), QStringLiteral("tif"),
                                             QStringLiteral("tiff"), QStringLiteral("heic"),
                                             QStringLiteral("heif")};
    return extensions;
}

bool WatermarkImageLoader::isSupportedExtension(const QString& fileExtension) {
    return supportedExtensions().contains(fileExtension.toLower());
}

std::expected<LoadedWatermarkImage, WatermarkImageError>
WatermarkImageLoader::load(const QByteArray& data, const QString& fileExtension) {
    if (!isSupportedExtension(fileExtension)) {
        return std::unexpected(WatermarkImageError::unsupportedFormat(fileExtension));
    }
    std::expected<QImage, ImageDecoder::DecodeError> decoded = ImageDecoder::decode(data);
    if (!decoded) {
        return std::unexpected(WatermarkImageError::unreadable());
    }
    // The identity comes from the file's bytes, not from the decoded pixels.
    return analyze(*decoded, identity(data));
}

QString WatermarkImageLoader::identity(const QByteArray& data) {
    constexpr uint64_t offsetBasis = 0xcbf29ce484222325ULL;
    constexpr uint64_t prime = 0x100000001b3ULL;
    const qsizetype count = data.size();
    // For a file of up to 4096 bytes n is the full length, so the second loop hashes the whole
    // file again. With 5000 bytes the loops cover 0 to 4095 and 904 to 4999.
    const qsizetype n = std::min<qsizetype>(count, 4096);
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
    uint64_t hash = offsetBasis;
    for (qsizetype i = 0; i < n; ++i) {
        // The product wraps modulo 2^64, which unsigned arithmetic defines and this hash relies
        // on.
        hash = (hash ^ bytes[i]) * prime;
    }
    for (qsizetype i = count - n; i < count; ++i) {
        hash = (hash ^ bytes[i]) * prime;
    }
    return QStringLiteral("img-") + QString::number(count) + u'-' + QString::number(hash, 16);
}

std::expected<LoadedWatermarkImage, WatermarkImageError>
WatermarkImageLoader::analyze(const QImage& image, const QString& identity) {
    const int64_t width = image.width();
    const int64_t height = image.height();
    // A null image has zero width and height and ends here. The division again keeps the byte
    // count computed below from overflowing.
    if (width < 1 || height < 1 || width > INT64_MAX / 4 / height) {
        return std::unexpected(WatermarkImageError::unreadable());
    }
    // The decoder already gives premultiplied sRGB RGBA with rows of exactly width × 4 bytes;
    // such an image is read in place. Anything else is drawn into a bitmap of that form,
    // which lives only until the analysis ends.
    const bool readsInPlace =
        image.format() == QImage::Format_RGBA8888_Premultiplied &&
        image.bytesPerLine() == width * 4 &&
        (!image.colorSpace().isValid() || image.colorSpace() == QColorSpace(QColorSpace::SRgb));
    QImage converted;
    if (!readsInPlace) {
        // This shares the caller's pixels until the first conversion detaches it, so the image
        // passed in stays unchanged.
        converted = image;
        if (converted.colorSpace().isValid() &&
            converted.colorSpace() != QColorSpace(QColorSpace::SRgb)) {
            // The colour space is converted on straight alpha and premultiplying comes last, so
            // alpha scales the sRGB values and not those of the old space.
            converted.convertTo(QImage::Format_RGBA8888);
            converted.convertToColorSpace(QColorSpace::SRgb);
        }
        converted.convertTo(QImage::Format_RGBA8888_Premultiplied);
        // A failed conversion leaves a null image. The row length matters because the scans step
        // by width * 4 bytes and would drift on padded rows.
        if (converted.isNull() || converted.bytesPerLine() != width * 4) {
            return std::unexpected(WatermarkImageError::unreadable());
        }
    }
    const QImage& bitmap = readsInPlace ? image : converted;
    const uint8_t* pixels = bitmap.constBits();
    const std::span<const uint8_t> rgba(pixels, static_cast<size_t>(width * height * 4));

    // A single pixel that is not opaque decides for the alpha search; margins of one colour are
    // then not looked for.
    if (hasTransparentPixel(pixels, width * height)) {
        const std::optional<QRectF> bounds = alphaBounds(rgba, width, height);
        // The dimensions have already passed, so no bounds can only mean that every alpha is 0.
        if (!bounds) {
            return std::unexpected(WatermarkImageError::fullyTransparent());
        }
        return LoadedWatermarkImage{image, true, *bounds, true, identity};
    }
    const QRectF whole(0, 0, static_cast<double>(width), static_cast<double>(height));
    const std::optional<RGBColor> corner = uniformCornerColor(rgba, width, height);
    // Corners that do not match are no error: there is no margin colour to trim, so the whole
    // image is the content.
    if (!corner) {
        return LoadedWatermarkImage{image, false, whole, false, identity};
    }
    // Puts the channels back in pixelAt's order: red 16, green 32 and blue 48 give 0x00302010.
    const auto reference = static_cast<uint32_t>(corner->red) |
                           (static_cast<uint32_t>(corner->green) << 8) |
                           (static_cast<uint32_t>(corner->blue) << 16);
    const std::optional<QRectF> box = contentBounds(pixels, width, height, ColorAway{reference});
    // Every pixel lies within the tolerance of the corner colour, so nothing stands out from the
    // margin.
    if (!box) {
        return std::unexpected(WatermarkImageError::uniformColor());
    }
    return LoadedWatermarkImage{image, false, *box, true, identity};
}

std::optional<QRectF> WatermarkImageLoader::alphaBounds(std::span<const uint8_t> rgba,
                                                        int64_t width, int64_t height) {
    if (!validPixels(rgba, width, height)) {
        return std::nullopt;
    }
    return contentBounds(rgba.data(), width, height, NonZeroAlpha{});
}

std::optional<WatermarkImageLoader::RGBColor>
WatermarkImageLoader::uniformCornerColor(std::span<const uint8_t> rgba, int64_t width,
                                         int64_t height) {
    if (!validPixels(rgba, width, height)) {
        return std::nullopt;
    }
    const uint8_t* pixels = rgba.data();
    const uint32_t first = pixelAt(pixels, 0);
    // For 100 × 50 pixels these are 99, 4900 and 4999. Each is compared with the first corner and
    // not with the others, so reds of 88 and 112 both pass against 100. In an image one pixel wide
    // or high some corners coincide.
    for (const int64_t index : {width - 1, (height - 1) * width, height * width - 1}) {
        if (!withinTolerance(pixelAt(pixels, index), first)) {
            return std::nullopt;
        }
    }
    return RGBColor{channel(first, 0), channel(first, 8), channel(first, 16)};
}
