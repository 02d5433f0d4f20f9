#pragma once

#include "Overlay/WatermarkImageError.h"

#include <optional>

// The outcome of the image watermark's last load, as the settings window shows it: the error's
// message, a hint when the image has no transparency and one when its margins cannot be trimmed.
struct ImageWatermarkStatus {
    enum class Kind {
        // An image is loaded.
        ready,
        // A source is set but could not be loaded.
        failed,
        // No source is set.
        noImage,
    };

    Kind kind = Kind::noImage;
    // With ready: the image's flag of that name.
    bool hasTransparency = false;
    // With ready: the image's uniform-background flag.
    bool canTrim = false;
    // With failed.
    std::optional<WatermarkImageError> error;

    static ImageWatermarkStatus ready(bool hasTransparency, bool canTrim) {
        return {Kind::ready, hasTransparency, canTrim, std::nullopt};
    }
    static ImageWatermarkStatus failed(const WatermarkImageError& error) {
        return {Kind::failed, false, false, error};
    }
    static ImageWatermarkStatus noImage() { return {}; }

    bool operator==(const ImageWatermarkStatus&) const = default;
};
