/*
 * Converts a watermark image source to and from JSON and hashes it. The three optional fields keep
 * absent apart from present but empty in both directions of that work: a key is written, and a
 * value hashed, whenever the field is set.
 */
#include "Overlay/WatermarkImageSource.h"

#include "Platform/HashCombine.h"
#include "Platform/JsonFields.h"

#include <QHashFunctions>
#include <nlohmann/json.hpp>

void to_json(nlohmann::json& json, const WatermarkImageSource& source) {
    // Replaces whatever the value held before, so no old keys remain.
    json = nlohmann::json::object();
    json["displayName"] = JsonFields::text(source.displayName);
    if (source.path) {
        json["path"] = JsonFields::text(*source.path);
    }
    if (source.bookmark) {
        json["bookmark"] = JsonFields::base64(*source.bookmark);
    }
    if (source.embeddedData) {
        json["embeddedData"] = JsonFields::base64(*source.embeddedData);
    }
}

void from_json(const nlohmann::json& json, WatermarkImageSource& source) {
    JsonFields::object(json, "watermark image source");
    // Fields are gathered in a local and assigned last, so an exception on the way leaves source
    // as it was.
    WatermarkImageSource decoded;
    decoded.displayName = JsonFields::required<QString>(json, "displayName");
    decoded.path = JsonFields::optional<QString>(json, "path");
    decoded.bookmark = JsonFields::optional<QByteArray>(json, "bookmark");
    decoded.embeddedData = JsonFields::optional<QByteArray>(json, "embeddedData");
    source = decoded;
}

size_t
std::hash<WatermarkImageSource>::operator()(const WatermarkImageSource& source) const noexcept {
    size_t seed = qHash(source.displayName);
    // The marker makes an absent path and an empty one feed different input to the seed.
    HashCombine::add(seed, source.path.has_value());
    if (source.path) {
        HashCombine::add(seed, static_cast<size_t>(qHash(*source.path)));
    }
    HashCombine::add(seed, source.bookmark.has_value());
    if (source.bookmark) {
        HashCombine::add(seed, static_cast<size_t>(qHash(*source.bookmark)));
    }
    HashCombine::add(seed, source.embeddedData.has_value());
    if (source.embeddedData) {
        HashCombine::add(seed, static_cast<size_t>(qHash(*source.embeddedData)));
    }
    return seed;
}
