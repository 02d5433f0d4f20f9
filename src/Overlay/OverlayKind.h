#pragma once

#include <array>
#include <nlohmann/json_fwd.hpp>

// What an overlay is. The raw values order the overlays inside one anchor: the
// image watermark sits nearest the edge, the timecode farthest from it.
enum class OverlayKind { imageWatermark = 0, textWatermark = 1, timecode = 2 };

namespace OverlayKinds {
constexpr std::array<OverlayKind, 3> allCases = {OverlayKind::imageWatermark,
                                                 OverlayKind::textWatermark, OverlayKind::timecode};
} // namespace OverlayKinds

// Written as its integer; any other integer fails.
void to_json(nlohmann::json& json, const OverlayKind& kind);
void from_json(const nlohmann::json& json, OverlayKind& kind);
