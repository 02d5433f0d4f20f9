#pragma once

#include <QString>
#include <array>
#include <cstddef>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>

// The six glyph styles of the timecode burn-in, in the order of every per-style loop.
enum class TimecodeOverlayStyle { classic, mono, led, burnIn, nixie, custom };

namespace TimecodeOverlayStyles {

constexpr std::array<TimecodeOverlayStyle, 6> allCases = {
    TimecodeOverlayStyle::classic, TimecodeOverlayStyle::mono,  TimecodeOverlayStyle::led,
    TimecodeOverlayStyle::burnIn,  TimecodeOverlayStyle::nixie, TimecodeOverlayStyle::custom};

// "classic", "mono", "led", "burnIn", "nixie", "custom".
QString rawValue(TimecodeOverlayStyle style);
std::optional<TimecodeOverlayStyle> fromRawValue(const QString& text);

} // namespace TimecodeOverlayStyles

void to_json(nlohmann::json& json, const TimecodeOverlayStyle& style);
void from_json(const nlohmann::json& json, TimecodeOverlayStyle& style);

template <>
struct std::hash<TimecodeOverlayStyle> {
    size_t operator()(TimecodeOverlayStyle style) const noexcept;
};
