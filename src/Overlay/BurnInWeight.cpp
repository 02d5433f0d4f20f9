#include "Overlay/BurnInWeight.h"

#include "Platform/JsonDecodeError.h"

#include <nlohmann/json.hpp>

namespace BurnInWeights {

QString rawValue(BurnInWeight weight) {
    switch (weight) {
    case BurnInWeight::ultraLight:
        return QStringLiteral("ultraLight");
    case BurnInWeight::light:
        return QStringLiteral("light");
    case BurnInWeight::regular:
        return QStringLiteral("regular");
    case BurnInWeight::medium:
        return QStringLiteral("medium");
    case BurnInWeight::bold:
        return QStringLiteral("bold");
    }
    return {};
}

std::optional<BurnInWeight> fromRawValue(const QString& text) {
    for (BurnInWeight weight : allCases) {
        if (rawValue(weight) == text) {
            return weight;
        }
    }
    return std::nullopt;
}

} // namespace BurnInWeights

void to_json(nlohmann::json& json, const BurnInWeight& weight) {
    json = BurnInWeights::rawValue(weight).toStdString();
}

void from_json(const nlohmann::json& json, BurnInWeight& weight) {
    if (!json.is_string()) {
        throw JsonDecodeError("burn-in weight: expected a string");
    }
    const std::string& text = json.get_ref<const std::string&>();
    const auto decoded = BurnInWeights::fromRawValue(QString::fromStdString(text));
    if (!decoded) {
        throw JsonDecodeError("burn-in weight: unknown value \"" + text + "\"");
    }
    weight = *decoded;
}
