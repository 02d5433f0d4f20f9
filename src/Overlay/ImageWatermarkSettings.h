#pragma once

#include "Overlay/OverlayBlendMode.h"
#include "Overlay/OverlayPosition.h"
#include "Overlay/WatermarkImageSource.h"
#include "Overlay/WatermarkScaleMode.h"

#include <nlohmann/json_fwd.hpp>
#include <optional>

// The image watermark (typically a logo) drawn over the picture. The same JSON form
// is kept in user defaults ("OverlayImageWatermark"), in projects and in presets.
struct ImageWatermarkSettings {
    bool isEnabled = false;
    // Nothing is drawn without a source.
    std::optional<WatermarkImageSource> source;
    // Cut the image to its content before sizing it.
    bool trimsEdges = true;
    OverlayBlendMode blendMode = OverlayBlendMode::normal;
    WatermarkScaleMode scaleMode = WatermarkScaleMode::manual;
    // Manual mode: drawn width in percent of the picture width; normalised to 2 ... 50.
    double sizePercent = 12;
    // Normalised to 0.05 ... 1.
    double opacity = 0.6;
    OverlayPosition position = OverlayPosition::bottomLeft;
    // Percent of the picture's shorter side; normalised to 0 ... 10.
    double marginPercent = 2.6;
    // Set once the user chose the opacity by hand; until then switching to fit or fill
    // lowers the opacity.
    bool hasCustomOpacity = false;

    static ImageWatermarkSettings standard() { return {}; }
    ImageWatermarkSettings normalized() const;

    bool operator==(const ImageWatermarkSettings&) const = default;
};

// Lenient reading: every key is optional and a missing or null key keeps the standard
// value; unknown keys are ignored; a present key of the wrong type, an unknown
// enumeration text or bad Base64 fails the whole record. Reading does not clamp.
// "source" is left out when absent.
void to_json(nlohmann::json& json, const ImageWatermarkSettings& settings);
void from_json(const nlohmann::json& json, ImageWatermarkSettings& settings);
