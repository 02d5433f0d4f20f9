#include "Overlay/TextWatermarkScaleMode.h"

#include "Platform/JsonDecodeError.h"

#include <nlohmann/json.hpp>

namespace TextWatermarkScaleModes {

QString rawValue(TextWatermarkScaleMode value) {
    switch (value) {
    case TextWatermarkScaleMode::manual:
        return QStringLiteral("manual");
    case TextWatermarkScaleMode::fit:
        return QStringLiteral("fit");
    }
    return {};
}

std::optional<TextWatermarkScaleMode> fromRawValue(const QString& text) {
    for (TextWatermarkScaleMode value : allCases) {
        if (rawValue(value) == text) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace TextWatermarkScaleModes

void to_json(nlohmann::json& json, const TextWatermarkScaleMode& value) {
    json = TextWatermarkScaleModes::rawValue(value).toStdString();
}

void from_json(const nlohmann::json& json, TextWatermarkScaleMode& value) {
    if (!json.is_string()) {
        throw JsonDecodeError("text scale mode: expected a string");
    }
    const std::string& text = json.get_ref<const std::string&>();
    const auto decoded = TextWatermarkScaleModes::fromRawValue(QString::fromStdString(text));
    if (!decoded) {
        throw JsonDecodeError("text scale mode: unknown value \"" + text + "\"");
    }
    value = *decoded;
}
