#pragma once

#include <QString>

// What the preset code refuses, with the English text shown to the user.
struct OverlayPresetError {
    enum class Kind {
        malformed,
        builtInIsReadOnly,
        alreadyExists,
        missingSchemaVersion,
        nameEmpty
    };

    Kind kind = Kind::malformed;
    // The reason of malformed, the preset name of builtInIsReadOnly and alreadyExists.
    QString text;

    static OverlayPresetError malformed(const QString& reason) { return {Kind::malformed, reason}; }
    static OverlayPresetError builtInIsReadOnly(const QString& name) {
        return {Kind::builtInIsReadOnly, name};
    }
    static OverlayPresetError alreadyExists(const QString& name) {
        return {Kind::alreadyExists, name};
    }
    static OverlayPresetError missingSchemaVersion() { return {Kind::missingSchemaVersion, {}}; }
    static OverlayPresetError nameEmpty() { return {Kind::nameEmpty, {}}; }

    QString errorDescription() const;

    bool operator==(const OverlayPresetError&) const = default;
};
