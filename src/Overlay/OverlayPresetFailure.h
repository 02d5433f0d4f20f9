#pragma once

#include "Overlay/OverlayPresetError.h"

#include <QString>
#include <optional>

// Why a preset operation failed: the preset code's own refusal, or the reason of the system or
// JSON reader, passed on as its text.
struct OverlayPresetFailure {
    std::optional<OverlayPresetError> presetError;
    QString systemReason;

    static OverlayPresetFailure preset(OverlayPresetError error) { return {std::move(error), {}}; }
    static OverlayPresetFailure system(const QString& reason) { return {std::nullopt, reason}; }

    // The text shown to the user.
    QString description() const {
        return presetError ? presetError->errorDescription() : systemReason;
    }

    bool operator==(const OverlayPresetFailure&) const = default;
};
