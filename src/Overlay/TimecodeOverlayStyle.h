#pragma once

#include "Platform/EnumTextTable.h"

#include <cstddef>
#include <functional>
#include <nlohmann/json_fwd.hpp>

// The six glyph styles of the timecode burn-in, in the order of every per-style loop.
enum class TimecodeOverlayStyle { classic, mono, led, burnIn, nixie, custom };

namespace TimecodeOverlayStyles {

// The case names themselves, in declaration order.
inline constexpr auto texts = enumTextTable<TimecodeOverlayStyle>(
    "timecode overlay style", {{TimecodeOverlayStyle::classic, "classic"},
                               {TimecodeOverlayStyle::mono, "mono"},
                               {TimecodeOverlayStyle::led, "led"},
                               {TimecodeOverlayStyle::burnIn, "burnIn"},
                               {TimecodeOverlayStyle::nixie, "nixie"},
                               {TimecodeOverlayStyle::custom, "custom"}});
inline constexpr auto allCases = texts.cases();

} // namespace TimecodeOverlayStyles

void to_json(nlohmann::json& json, const TimecodeOverlayStyle& style);
void from_json(const nlohmann::json& json, TimecodeOverlayStyle& style);

template <>
struct std::hash<TimecodeOverlayStyle> {
    size_t operator()(TimecodeOverlayStyle style) const noexcept;
};
