#include "Overlay/WatermarkScaleMode.h"

#include "Platform/JsonDecodeError.h"

#include <nlohmann/json.hpp>

namespace WatermarkScaleModes {

QString rawValue(WatermarkScaleMode value) {
    switch (value) {
    case WatermarkScaleMode::manual:
        return QStringLiteral("manual");
    case WatermarkScaleMode::fit:
        return QStringLiteral("fit");
    case WatermarkScaleMode::fill:
        return QStringLiteral("fill");
    }
    return {};
}

std::optional<WatermarkScaleMode> fromRawValue(const QString& text) {
    for (WatermarkScaleMode value : allCases) {
        if (rawValue(value) == text) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace WatermarkScaleModes

void to_json(nlohmann::json& json, const WatermarkScaleMode& value) {
    json = WatermarkScaleModes::rawValue(value).toStdString();
}

void from_json(const nlohmann::json& json, WatermarkScaleMode& value) {
    if (!json.is_string()) {
        throw JsonDecodeError("image scale mode: expected a string");
    }
    const std::string& text = json.get_ref<const std::string&>();
    const auto decoded = WatermarkScaleModes::fromRawValue(QString::fromStdString(text));
    if (!decoded) {
        throw JsonDecodeError("image scale mode: unknown value \"" + text + "\"");
    }
    value = *decoded;
}
