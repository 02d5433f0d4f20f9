#include "Overlay/TimecodeOverlayStyle.h"

#include "Platform/JsonDecodeError.h"

#include <QHashFunctions>
#include <nlohmann/json.hpp>

namespace TimecodeOverlayStyles {

QString rawValue(TimecodeOverlayStyle style) {
    switch (style) {
    case TimecodeOverlayStyle::classic:
        return QStringLiteral("classic");
    case TimecodeOverlayStyle::mono:
        return QStringLiteral("mono");
    case TimecodeOverlayStyle::led:
        return QStringLiteral("led");
    case TimecodeOverlayStyle::burnIn:
        return QStringLiteral("burnIn");
    case TimecodeOverlayStyle::nixie:
        return QStringLiteral("nixie");
    case TimecodeOverlayStyle::custom:
        return QStringLiteral("custom");
    }
    return {};
}

std::optional<TimecodeOverlayStyle> fromRawValue(const QString& text) {
    for (TimecodeOverlayStyle style : allCases) {
        if (rawValue(style) == text) {
            return style;
        }
    }
    return std::nullopt;
}

} // namespace TimecodeOverlayStyles

void to_json(nlohmann::json& json, const TimecodeOverlayStyle& style) {
    json = TimecodeOverlayStyles::rawValue(style).toStdString();
}

void from_json(const nlohmann::json& json, TimecodeOverlayStyle& style) {
    if (!json.is_string()) {
        throw JsonDecodeError("timecode overlay style: expected a string");
    }
    const std::string& text = json.get_ref<const std::string&>();
    const auto decoded = TimecodeOverlayStyles::fromRawValue(QString::fromStdString(text));
    if (!decoded) {
        throw JsonDecodeError("timecode overlay style: unknown value \"" + text + "\"");
    }
    style = *decoded;
}

size_t std::hash<TimecodeOverlayStyle>::operator()(TimecodeOverlayStyle style) const noexcept {
    return qHash(TimecodeOverlayStyles::rawValue(style));
}
