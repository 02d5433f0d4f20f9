#include "Overlay/OverlayPosition.h"

#include "Platform/JsonDecodeError.h"

#include <nlohmann/json.hpp>

namespace OverlayPositions {

QString rawValue(OverlayPosition position) {
    switch (position) {
    case OverlayPosition::topLeft:
        return QStringLiteral("TL");
    case OverlayPosition::topCenter:
        return QStringLiteral("TC");
    case OverlayPosition::topRight:
        return QStringLiteral("TR");
    case OverlayPosition::bottomLeft:
        return QStringLiteral("BL");
    case OverlayPosition::bottomCenter:
        return QStringLiteral("BC");
    case OverlayPosition::bottomRight:
        return QStringLiteral("BR");
    case OverlayPosition::center:
        return QStringLiteral("C");
    }
    return {};
}

std::optional<OverlayPosition> fromRawValue(const QString& text) {
    for (OverlayPosition position : allCases) {
        if (rawValue(position) == text) {
            return position;
        }
    }
    return std::nullopt;
}

Horizontal horizontal(OverlayPosition position) {
    switch (position) {
    case OverlayPosition::topLeft:
    case OverlayPosition::bottomLeft:
        return Horizontal::leading;
    case OverlayPosition::topRight:
    case OverlayPosition::bottomRight:
        return Horizontal::trailing;
    case OverlayPosition::topCenter:
    case OverlayPosition::bottomCenter:
    case OverlayPosition::center:
        return Horizontal::middle;
    }
    return Horizontal::middle;
}

Vertical vertical(OverlayPosition position) {
    switch (position) {
    case OverlayPosition::topLeft:
    case OverlayPosition::topCenter:
    case OverlayPosition::topRight:
        return Vertical::top;
    case OverlayPosition::bottomLeft:
    case OverlayPosition::bottomCenter:
    case OverlayPosition::bottomRight:
        return Vertical::bottom;
    case OverlayPosition::center:
        return Vertical::centre;
    }
    return Vertical::centre;
}

} // namespace OverlayPositions

void to_json(nlohmann::json& json, const OverlayPosition& position) {
    json = OverlayPositions::rawValue(position).toStdString();
}

void from_json(const nlohmann::json& json, OverlayPosition& position) {
    if (!json.is_string()) {
        throw JsonDecodeError("overlay position: expected a string");
    }
    const std::string& text = json.get_ref<const std::string&>();
    const std::optional<OverlayPosition> decoded =
        OverlayPositions::fromRawValue(QString::fromStdString(text));
    if (!decoded) {
        throw JsonDecodeError("overlay position: unknown value \"" + text + "\"");
    }
    position = *decoded;
}
