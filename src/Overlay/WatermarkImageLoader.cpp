#include "Overlay/WatermarkImageLoader.h"

#include "Platform/ImageDecoder.h"

#include <QColorSpace>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace {

static_assert(std::endian::native == std::endian::little,
              "pixels are read as 32-bit words with red in the low byte");

constexpr uint32_t alphaMask = 0xFF000000U;

uint32_t pixelAt(const uint8_t* bytes, int64_t index) {
    uint32_t word = 0;
    std::memcpy(&word, bytes + index * 4, sizeof word);
    return word;
}

bool validPixels(std::span<const uint8_t> rgba, int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= INT64_MAX / 4 / height &&
           static_cast<int64_t>(rgba.size()) >= width * height * 4;
}

// The bounding box of the pixels for which `content` gives a non-zero value. It reads the top
// and bottom margin rows whole, and of every other row only the columns left of the box found
// so far and right of it: never more than one pass over the pixels.
template <typename Content>
std::optional<QRectF> contentBounds(const uint8_t* pixels, int64_t width, int64_t height,
                                    Content content) {
    const auto rowHasContent = [&](int64_t row) {
        const uint8_t* start = pixels + row * width * 4;
        uint32_t any = 0;
        for (int64_t x = 0; x < width; ++x) {
            any |= content(pixelAt(start, x));
        }
        return any != 0;
    };
    int64_t top = 0;
    while (top < height && !rowHasContent(top)) {
        ++top;
    }
    if (top == height) {
        return std::nullopt;
    }
    int64_t bottom = height - 1;
    while (!rowHasContent(bottom)) {
        --bottom;
    }
    int64_t left = width;
    int64_t right = -1;
    for (int64_t row = top; row <= bottom; ++row) {
        const uint8_t* start = pixels + row * width * 4;
        for (int64_t x = 0; x < left; ++x) {
            if (content(pixelAt(start, x)) != 0) {
                left = x;
                break;
            }
        }
        for (int64_t x = width - 1; x > right; --x) {
            if (content(pixelAt(start, x)) != 0) {
                right = x;
                break;
            }
        }
    }
    return QRectF(static_cast<double>(left), static_cast<double>(top),
                  static_cast<double>(right - left + 1), static_cast<double>(bottom - top + 1));
}

// Whether some alpha is below 255. Words are combined in blocks so that the loop vectorises;
// the scan still stops at the first block holding such a pixel.
bool hasTransparentPixel(const uint8_t* pixels, int64_t count) {
    constexpr int64_t block = 256;
    int64_t index = 0;
    for (; index + block <= count; index += block) {
        uint32_t all = alphaMask;
        for (int64_t offset = 0; offset < block; ++offset) {
            all &= pixelAt(pixels, index + offset);
        }
        if ((all & alphaMask) != alphaMask) {
            return true;
        }
    }
    for (; index < count; ++index) {
        if ((pixelAt(pixels, index) & alphaMask) != alphaMask) {
            return true;
        }
    }
    return false;
}

int channel(uint32_t pixel, int shift) {
    return static_cast<int>((pixel >> shift) & 0xFFU);
}

bool withinTolerance(uint32_t a, uint32_t b) {
    for (const int shift : {0, 8, 16}) {
        if (std::abs(channel(a, shift) - channel(b, shift)) >
            WatermarkImageLoader::colorTolerance) {
            return false;
        }
    }
    return true;
}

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
    return analyze(*decoded, identity(data));
}

QString WatermarkImageLoader::identity(const QByteArray& data) {
    constexpr uint64_t offsetBasis = 0xcbf29ce484222325ULL;
    constexpr uint64_t prime = 0x100000001b3ULL;
    const qsizetype count = data.size();
    const qsizetype n = std::min<qsizetype>(count, 4096);
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
    uint64_t hash = offsetBasis;
    for (qsizetype i = 0; i < n; ++i) {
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
        converted = image;
        if (converted.colorSpace().isValid() &&
            converted.colorSpace() != QColorSpace(QColorSpace::SRgb)) {
            converted.convertTo(QImage::Format_RGBA8888);
            converted.convertToColorSpace(QColorSpace::SRgb);
        }
        converted.convertTo(QImage::Format_RGBA8888_Premultiplied);
        if (converted.isNull() || converted.bytesPerLine() != width * 4) {
            return std::unexpected(WatermarkImageError::unreadable());
        }
    }
    const QImage& bitmap = readsInPlace ? image : converted;
    const uint8_t* pixels = bitmap.constBits();
    const std::span<const uint8_t> rgba(pixels, static_cast<size_t>(width * height * 4));

    if (hasTransparentPixel(pixels, width * height)) {
        const std::optional<QRectF> bounds = alphaBounds(rgba, width, height);
        if (!bounds) {
            return std::unexpected(WatermarkImageError::fullyTransparent());
        }
        return LoadedWatermarkImage{image, true, *bounds, true, identity};
    }
    const QRectF whole(0, 0, static_cast<double>(width), static_cast<double>(height));
    const std::optional<RGBColor> corner = uniformCornerColor(rgba, width, height);
    if (!corner) {
        return LoadedWatermarkImage{image, false, whole, false, identity};
    }
    const auto reference = static_cast<uint32_t>(corner->red) |
                           (static_cast<uint32_t>(corner->green) << 8) |
                           (static_cast<uint32_t>(corner->blue) << 16);
    const std::optional<QRectF> box =
        contentBounds(pixels, width, height, [reference](uint32_t pixel) -> uint32_t {
            return withinTolerance(pixel, reference) ? 0U : 1U;
        });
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
    return contentBounds(rgba.data(), width, height,
                         [](uint32_t pixel) -> uint32_t { return pixel & alphaMask; });
}

std::optional<WatermarkImageLoader::RGBColor>
WatermarkImageLoader::uniformCornerColor(std::span<const uint8_t> rgba, int64_t width,
                                         int64_t height) {
    if (!validPixels(rgba, width, height)) {
        return std::nullopt;
    }
    const uint8_t* pixels = rgba.data();
    const uint32_t first = pixelAt(pixels, 0);
    for (const int64_t index : {width - 1, (height - 1) * width, height * width - 1}) {
        if (!withinTolerance(pixelAt(pixels, index), first)) {
            return std::nullopt;
        }
    }
    return RGBColor{channel(first, 0), channel(first, 8), channel(first, 16)};
}
