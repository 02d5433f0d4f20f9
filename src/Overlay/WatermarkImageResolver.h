#pragma once

#include "Overlay/LoadedWatermarkImage.h"
#include "Overlay/WatermarkImageError.h"
#include "Overlay/WatermarkImageSource.h"
#include "Platform/FileBookmark.h"

#include <QString>
#include <expected>
#include <optional>

// Finds the bytes of a watermark image source and loads them: the embedded bytes, a file of
// that name beside a preset, the stored path, then the bookmark; the first that gives an
// image wins. Only regular files are read.
namespace WatermarkImageResolver {

std::expected<LoadedWatermarkImage, WatermarkImageError>
resolve(const WatermarkImageSource& source, const std::optional<QString>& presetDirectory,
        const FileBookmark::Calls& bookmarks = FileBookmark::system());

// Whether a display name may be looked up in a preset's folder: a single file name, not "."
// or "..", without "/" or "\" or control characters, so that a shared preset cannot reach
// outside its own folder.
bool isPlainFileName(const QString& displayName);

// The extension the embedded bytes are read with: the display name's, else "png".
QString embeddedDataExtension(const QString& displayName);

} // namespace WatermarkImageResolver
