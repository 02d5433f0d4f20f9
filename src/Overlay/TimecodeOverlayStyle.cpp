/*
 * Reads, writes and hashes an overlay style through the one table of case names, so JSON and hash
 * both rest on the same text.
 */
#include "Overlay/TimecodeOverlayStyle.h"

#include <QHashFunctions>

void to_json(nlohmann::json& json, const TimecodeOverlayStyle& style) {
    TimecodeOverlayStyles::texts.write(json, style);
}

void from_json(const nlohmann::json& json, TimecodeOverlayStyle& style) {
    style = TimecodeOverlayStyles::texts.read(json);
}

size_t std::hash<TimecodeOverlayStyle>::operator()(TimecodeOverlayStyle style) const noexcept {
    return qHash(TimecodeOverlayStyles::texts.text(style));
}
