/*
 * Serialises and hashes a font source, which is either a system font name or a file bookmark. The
 * JSON key itself tells which case is stored, so reading first settles that exactly one key is
 * there and only then decodes its payload.
 */
#include "Overlay/OverlayFontSource.h"

#include "Platform/JsonDecodeError.h"
#include "Platform/JsonFields.h"

#include <QHashFunctions>
#include <nlohmann/json.hpp>

void to_json(nlohmann::json& json, const OverlayFontSource& source) {
    json = nlohmann::json::object();
    if (const OverlayFontSource::System* system = source.asSystem()) {
        // The double braces matter: nlohmann::json turns a list of string-and-value pairs into an
        // object, while single braces would give a two-element array.
        json["system"] = {{"postScriptName", JsonFields::text(system->postScriptName)}};
    } else if (const OverlayFontSource::File* file = source.asFile()) {
        json["file"] = {{"bookmark", JsonFields::base64(file->bookmark)}};
    }
}

void from_json(const nlohmann::json& json, OverlayFontSource& source) {
    JsonFields::object(json, "font source");
    const auto system = json.find("system");
    const auto file = json.find("file");
    // Counts keys, not usable values: {"system": null, "file": {...}} gives 2 and is rejected, as
    // is an object with neither key.
    const int count = (system != json.end() ? 1 : 0) + (file != json.end() ? 1 : 0);
    if (count != 1) {
        throw JsonDecodeError("Invalid number of keys found, expected one.");
    }
    if (system != json.end()) {
        JsonFields::object(*system, "system font source");
        source =
            OverlayFontSource::system(JsonFields::required<QString>(*system, "postScriptName"));
    } else {
        JsonFields::object(*file, "file font source");
        source = OverlayFontSource::file(JsonFields::required<QByteArray>(*file, "bookmark"));
    }
}

// The case index goes into the seed: a system name is hashed with seed 1, a bookmark with
// 0x9e3779b97f4a7c16.
size_t std::hash<OverlayFontSource>::operator()(const OverlayFontSource& source) const noexcept {
    const size_t index = source.source.index();
    if (const OverlayFontSource::System* system = source.asSystem()) {
        return qHash(system->postScriptName, index * 0x9e3779b97f4a7c15ULL + 1);
    }
    return qHash(source.asFile()->bookmark, index * 0x9e3779b97f4a7c15ULL + 1);
}
