#pragma once

#include <nlohmann/json_fwd.hpp>

// Brightness, contrast and saturation of the picture, for instance to lift a dark
// reference movie. Kept in user defaults and in every project.
struct PictureAdjustments {
    // −0.5 ... 0.5; identity 0.
    double brightness = 0.0;
    // 0.25 ... 2; identity 1.
    double contrast = 1.0;
    // 0 ... 2; identity 1.
    double saturation = 1.0;

    static constexpr double minimumBrightness = -0.5;
    static constexpr double maximumBrightness = 0.5;
    static constexpr double minimumContrast = 0.25;
    static constexpr double maximumContrast = 2.0;
    static constexpr double minimumSaturation = 0.0;
    static constexpr double maximumSaturation = 2.0;

    // The identity adjustments, the default everywhere.
    static PictureAdjustments standard() { return {}; }
    // Exactly 0, 1 and 1: the picture passes untouched and no filter is installed.
    bool isIdentity() const { return brightness == 0.0 && contrast == 1.0 && saturation == 1.0; }
    // Each value brought into its range.
    PictureAdjustments normalized() const;

    bool operator==(const PictureAdjustments&) const = default;
};

// All three keys are written and required; decoded values are not clamped.
void to_json(nlohmann::json& json, const PictureAdjustments& adjustments);
void from_json(const nlohmann::json& json, PictureAdjustments& adjustments);
