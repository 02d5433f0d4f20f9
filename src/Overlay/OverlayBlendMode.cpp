#include "Overlay/OverlayBlendMode.h"

#include "Platform/JsonDecodeError.h"

#include <nlohmann/json.hpp>

namespace OverlayBlendModes {

QString rawValue(OverlayBlendMode value) {
    switch (value) {
    case OverlayBlendMode::normal:
        return QStringLiteral("normal");
    case OverlayBlendMode::multiply:
        return QStringLiteral("multiply");
    case OverlayBlendMode::screen:
        return QStringLiteral("screen");
    }
    return {};
}

std::optional<OverlayBlendMode> fromRawValue(const QString& text) {
    for (OverlayBlendMode value : allCases) {
        if (rawValue(value) == text) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace OverlayBlendModes

void to_json(nlohmann::json& json, const OverlayBlendMode& value) {
    json = OverlayBlendModes::rawValue(value).toStdString();
}

void from_json(const nlohmann::json& json, OverlayBlendMode& value) {
    if (!json.is_string()) {
        throw JsonDecodeError("blend mode: expected a string");
    }
    const std::string& text = json.get_ref<const std::string&>();
    const auto decoded = OverlayBlendModes::fromRawValue(QString::fromStdString(text));
    if (!decoded) {
        throw JsonDecodeError("blend mode: unknown value \"" + text + "\"");
    }
    value = *decoded;
}
