#pragma once

#include "Overlay/OverlayFontSource.h"
#include "Overlay/OverlayFontWeight.h"
#include "Overlay/OverlayPosition.h"
#include "Overlay/RGBAColor.h"
#include "Overlay/TextWatermarkScaleMode.h"

#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

// The text watermark drawn over the picture: a line or lines of text, which may hold
// the tokens "{filename}" and "{date}". The same JSON form is kept in user defaults
// ("OverlayTextWatermark"), in projects and in presets.
struct TextWatermarkSettings {
    bool isEnabled = false;
    // Normalised to its first maximumTextLength user-perceived characters.
    QString text;
    // None: the system font at `weight`.
    std::optional<OverlayFontSource> fontSource;
    OverlayFontWeight weight = OverlayFontWeight::semibold;
    TextWatermarkScaleMode scaleMode = TextWatermarkScaleMode::manual;
    // Normalised to 1 ... 15.
    double sizePercent = 3;
    RGBAColor color{1, 1, 1, 1};
    bool hasOutline = true;
    RGBAColor outlineColor{0, 0, 0, 1};
    // Normalised to 0 ... 5.
    double outlineWidth = 1.5;
    // Normalised to 0.05 ... 1.
    double opacity = 0.6;
    OverlayPosition position = OverlayPosition::bottomRight;
    // Normalised to 0 ... 10.
    double marginPercent = 2.6;

    static constexpr int maximumTextLength = 200;

    static TextWatermarkSettings standard() { return {}; }
    // Numbers clamped, the text cut to 200 grapheme clusters (never trimmed); colours
    // stay as given.
    TextWatermarkSettings normalized() const;
    // Enabled, and the raw text (before token substitution) is not blank.
    bool drawsAnything() const;

    bool operator==(const TextWatermarkSettings&) const = default;
};

// Lenient reading as for the image watermark; "fontSource" is left out when absent.
void to_json(nlohmann::json& json, const TextWatermarkSettings& settings);
void from_json(const nlohmann::json& json, TextWatermarkSettings& settings);
