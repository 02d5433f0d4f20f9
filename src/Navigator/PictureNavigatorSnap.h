#pragma once

#include "Platform/EnumTextTable.h"
#include "Timecode/FrameRate.h"

#include <cstdint>
#include <nlohmann/json_fwd.hpp>

// The grid a dragged slot card snaps to, which also sets how dense the navigator
// ruler's ticks are. Stored as "oneMinute", "tenMinutes", "oneHour".
enum class PictureNavigatorSnap { oneMinute, tenMinutes, oneHour };

namespace PictureNavigatorSnaps {

// Reading takes exactly one of the three texts.
inline constexpr auto texts = enumTextTable<PictureNavigatorSnap>(
    "navigator snap", {{PictureNavigatorSnap::oneMinute, "oneMinute"},
                       {PictureNavigatorSnap::tenMinutes, "tenMinutes"},
                       {PictureNavigatorSnap::oneHour, "oneHour"}});
inline constexpr auto allCases = texts.cases();

// What applies where user defaults hold no value or an unknown text.
constexpr PictureNavigatorSnap fallback = PictureNavigatorSnap::tenMinutes;

// 60, 600 or 3600 timecode seconds.
int64_t stepSeconds(PictureNavigatorSnap snap);

// The frame rounded to the grid of whole timecode minutes, ten minutes or hours
// (counted in frames of the rate's timecode base, not in real time); a negative frame
// counts as 0 and an exact half step rounds up. A rate whose timecode base gives no
// step returns the frame unchanged.
int64_t snap(PictureNavigatorSnap snap, int64_t frame, const FrameRate& frameRate);

} // namespace PictureNavigatorSnaps

// The bare raw text; any other text fails.
void to_json(nlohmann::json& json, const PictureNavigatorSnap& snap);
void from_json(const nlohmann::json& json, PictureNavigatorSnap& snap);
