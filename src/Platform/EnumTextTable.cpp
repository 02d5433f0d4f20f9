/*
 * Holds the JSON half of the enumeration tables, where both refusals throw JsonDecodeError
 * prefixed with the value's name.
 */
#include "Platform/EnumTextTable.h"

#include "Platform/JsonDecodeError.h"

#include <nlohmann/json.hpp>
#include <string>

namespace EnumTextJson {

void write(nlohmann::json& json, std::string_view text) {
    json = std::string(text);
}

std::string_view text(const nlohmann::json& json, const char* what) {
    if (!json.is_string()) {
        throw JsonDecodeError(std::string(what) + ": expected a string");
    }
    // The view points into the JSON value's own string, so it must not outlive or survive changes
    // to it.
    return json.get_ref<const std::string&>();
}

void refuseUnknown(const char* what, std::string_view text) {
    throw JsonDecodeError(std::string(what) + ": unknown value \"" + std::string(text) + "\"");
}

} // namespace EnumTextJson
