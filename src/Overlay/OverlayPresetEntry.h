#pragma once

#include <QString>
#include <optional>

// One preset offered to the user: a built-in (no file) or a preset file.
struct OverlayPresetEntry {
    QString name;
    // The preset file's path; none for a built-in.
    std::optional<QString> url;

    bool operator==(const OverlayPresetEntry&) const = default;
};
