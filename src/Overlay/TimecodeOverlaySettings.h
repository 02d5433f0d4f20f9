#pragma once

#include "Overlay/BurnInStyleSettings.h"
#include "Overlay/ClassicStyleSettings.h"
#include "Overlay/CustomStyleSettings.h"
#include "Overlay/LEDStyleSettings.h"
#include "Overlay/MonoStyleSettings.h"
#include "Overlay/NixieStyleSettings.h"
#include "Overlay/OverlayPosition.h"
#include "Overlay/TimecodeOverlayStyle.h"
#include "Platform/UserDefaults.h"

#include <QByteArray>
#include <cstddef>
#include <map>
#include <nlohmann/json_fwd.hpp>

// The timecode burn-in: whether it shows, its glyph style, size, opacity and anchor,
// and one parameter block per style. All six blocks are kept at all times so that
// switching styles back and forth never loses a style's tuning.
struct TimecodeOverlaySettings {
    bool isEnabled = true;
    TimecodeOverlayStyle style = TimecodeOverlayStyle::classic;
    // Points; normalised to 18 ... 84.
    double fontSize = 36;
    // Normalised to 0.25 ... 1.
    double opacity = 0.9;
    OverlayPosition position = OverlayPosition::bottomRight;
    ClassicStyleSettings classic;
    MonoStyleSettings mono;
    LEDStyleSettings led;
    BurnInStyleSettings burnIn;
    NixieStyleSettings nixie;
    CustomStyleSettings custom;

    static TimecodeOverlaySettings standard() { return {}; }
    // Every number clamped to its range; flags, choices and colours unchanged.
    TimecodeOverlaySettings normalized() const;

    // Each style's block as compact JSON, in style order; a block that cannot be
    // written (a number that is not finite) is left out.
    std::map<TimecodeOverlayStyle, QByteArray> styleParameterBlobs() const;
    // The settings from the five plain values and the per-style blobs. A missing blob,
    // or one that does not decode, gives that style's standard block without touching
    // the others. fontSize and opacity are clamped here; the blocks are taken as read.
    static TimecodeOverlaySettings
    make(bool isEnabled, TimecodeOverlayStyle style, double fontSize, double opacity,
         OverlayPosition position,
         const std::map<TimecodeOverlayStyle, QByteArray>& styleParameterBlobs);

    // The user-defaults form: "TCOverlayEnabled", "TCOverlayStyle", "TCOverlayFontSize",
    // "TCOverlayOpacity", "TCOverlayPosition" and one JSON blob per style under
    // "TCOverlayStyleParams.<style>". An absent key or an unknown raw value takes that
    // field's standard value; a Boolean or number stored as another type gets its plain
    // reading.
    static TimecodeOverlaySettings fromUserDefaults(const UserDefaults& defaults);
    // Stores the five fields and every blob; true when every write succeeded.
    bool writeToUserDefaults(UserDefaults& defaults,
                             UserDefaults::FileWrite write = UserDefaults::FileWrite::now) const;

    // A hash of one style's block only: it changes when a field of that block changes
    // and not when another style's block does. Stable within one run only.
    size_t styleParametersHash(TimecodeOverlayStyle forStyle) const;

    bool operator==(const TimecodeOverlaySettings&) const = default;
};

// All eleven members are required when reading (strict); unknown members are
// ignored; reading does not clamp.
void to_json(nlohmann::json& json, const TimecodeOverlaySettings& settings);
void from_json(const nlohmann::json& json, TimecodeOverlaySettings& settings);
