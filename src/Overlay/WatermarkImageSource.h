#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>

// The image file of the image watermark. With its bytes embedded, a preset or a
// project keeps showing the image after the file has moved or gone.
struct WatermarkImageSource {
    // The file's name with its extension; also the name looked up beside a preset, and
    // the extension tells the decoder the format of embeddedData.
    QString displayName;
    // Absolute path when the file was chosen.
    std::optional<QString> path;
    std::optional<QByteArray> bookmark;
    // The complete file, kept only up to maximumEmbeddedBytes.
    std::optional<QByteArray> embeddedData;

    static constexpr qsizetype maximumEmbeddedBytes = 4'194'304;

    bool operator==(const WatermarkImageSource&) const = default;
};

// "displayName" is required; the other three are optional (missing or null: absent)
// and written only when present; bytes are standard Base64.
void to_json(nlohmann::json& json, const WatermarkImageSource& source);
void from_json(const nlohmann::json& json, WatermarkImageSource& source);

// The name, then for each optional field a presence marker and the value when present.
template <>
struct std::hash<WatermarkImageSource> {
    size_t operator()(const WatermarkImageSource& source) const noexcept;
};
