#pragma once

#include "Overlay/ImageWatermarkSettings.h"
#include "Overlay/TextWatermarkSettings.h"
#include "Overlay/TimecodeOverlaySettings.h"
#include "Platform/JSONValue.h"

#include <optional>

// The settings a preset carries or produces; an absent field leaves that part alone. The
// waveform and picture sections stay trees: the model merges and decodes them itself.
struct OverlayPresetPayload {
    std::optional<TimecodeOverlaySettings> timecode;
    std::optional<ImageWatermarkSettings> imageWatermark;
    std::optional<TextWatermarkSettings> textWatermark;
    std::optional<JSONValue> waveform;
    std::optional<JSONValue> picture;

    bool operator==(const OverlayPresetPayload&) const = default;
};
