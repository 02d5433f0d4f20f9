#pragma once

#include "Overlay/LoadedWatermarkImage.h"
#include "Overlay/WatermarkImageError.h"

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSet>
#include <QString>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>

// Accepts or rejects a watermark image file by its extension, decodes its first image,
// names its bytes, and finds its content rectangle (the image without transparent margins or
// margins of one colour). Stateless.
namespace WatermarkImageLoader {

// A red, green, blue triple, each 0 ... 255.
struct RGBColor {
    int red = 0;
    int green = 0;
    int blue = 0;
    bool operator==(const RGBColor&) const = default;
};

// Colours closer than this in every channel count as the same.
inline constexpr int colorTolerance = 12;

// {"png", "jpg", "jpeg", "tif", "tiff", "heic", "heif"}, in lower case.
const QSet<QString>& supportedExtensions();
// Lower-cases the extension before looking it up.
bool isSupportedExtension(const QString& fileExtension);

// Rejects an unsupported extension (carrying it as given), decodes image 0 by content, and
// analyses it.
std::expected<LoadedWatermarkImage, WatermarkImageError> load(const QByteArray& data,
                                                              const QString& fileExtension);

// "img-<byte count>-<hex>": FNV-1a 64 over the first and the last 4096 bytes (overlapping in
// small files), so it costs the same for any size.
QString identity(const QByteArray& data);

std::expected<LoadedWatermarkImage, WatermarkImageError> analyze(const QImage& image,
                                                                 const QString& identity);

// The smallest rectangle holding every pixel whose alpha is not 0; none without one. The
// pixels are RGBA, 4 bytes each, rows of exactly width × 4 bytes, the top row first.
std::optional<QRectF> alphaBounds(std::span<const uint8_t> rgba, int64_t width, int64_t height);

// The top-left corner's colour when the other three corners are within the tolerance of it.
std::optional<RGBColor> uniformCornerColor(std::span<const uint8_t> rgba, int64_t width,
                                           int64_t height);

} // namespace WatermarkImageLoader
