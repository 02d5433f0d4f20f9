#include "Overlay/OverlayFontWeight.h"

#include "Platform/JsonDecodeError.h"

#include <nlohmann/json.hpp>

namespace OverlayFontWeights {

QString rawValue(OverlayFontWeight weight) {
    switch (weight) {
    case OverlayFontWeight::regular:
        return QStringLiteral("regular");
    case OverlayFontWeight::semibold:
        return QStringLiteral("semibold");
    case OverlayFontWeight::bold:
        return QStringLiteral("bold");
    case OverlayFontWeight::black:
        return QStringLiteral("black");
    }
    return {};
}

std::optional<OverlayFontWeight> fromRawValue(const QString& text) {
    for (OverlayFontWeight weight : allCases) {
        if (rawValue(weight) == text) {
            return weight;
        }
    }
    return std::nullopt;
}

QFont::Weight fontWeight(OverlayFontWeight weight) {
    switch (weight) {
    case OverlayFontWeight::regular:
        return QFont::Normal;
    case OverlayFontWeight::semibold:
        return QFont::DemiBold;
    case OverlayFontWeight::bold:
        return QFont::Bold;
    case OverlayFontWeight::black:
        return QFont::Black;
    }
    return QFont::Normal;
}

} // namespace OverlayFontWeights

void to_json(nlohmann::json& json, const OverlayFontWeight& weight) {
    json = OverlayFontWeights::rawValue(weight).toStdString();
}

void from_json(const nlohmann::json& json, OverlayFontWeight& weight) {
    if (!json.is_string()) {
        throw JsonDecodeError("font weight: expected a string");
    }
    const std::string& text = json.get_ref<const std::string&>();
    const std::optional<OverlayFontWeight> decoded =
        OverlayFontWeights::fromRawValue(QString::fromStdString(text));
    if (!decoded) {
        throw JsonDecodeError("font weight: unknown value \"" + text + "\"");
    }
    weight = *decoded;
}
