/*
 * Stores an overlay kind as its raw integer, so renumbering the enumeration would change the
 * meaning of saved data.
 */
#include "Overlay/OverlayKind.h"

#include "Platform/JsonDecodeError.h"

#include <nlohmann/json.hpp>

void to_json(nlohmann::json& json, const OverlayKind& kind) {
    json = static_cast<int>(kind);
}

void from_json(const nlohmann::json& json, OverlayKind& kind) {
    // Rejects 1.0, true and "1" alike, since none of them is a JSON integer.
    if (!json.is_number_integer()) {
        throw JsonDecodeError("overlay kind: expected an integer");
    }
    // Read at 64 bits so the range check sees the full number; narrowed to 32 bits first,
    // 4294967296 would become 0 and pass as imageWatermark.
    const int64_t raw = json.get<int64_t>();
    if (raw < 0 || raw > 2) {
        throw JsonDecodeError("overlay kind: unknown value " + std::to_string(raw));
    }
    kind = static_cast<OverlayKind>(raw);
}
