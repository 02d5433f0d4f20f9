#pragma once

#include "Overlay/OverlayPresetError.h"
#include "Platform/AppLanguage.h"
#include "Platform/RegularFile.h"

#include <QString>
#include <optional>

// Why a preset operation failed: the preset code's own refusal, a preset file that could not be
// read, or the reason of the system or JSON reader, passed on as its text.
struct OverlayPresetFailure {
    std::optional<OverlayPresetError> presetError;
    QString systemReason;
    // The preset file that could not be read, and why.
    std::optional<RegularFile::Error> fileError;
    QString filePath;

    static OverlayPresetFailure preset(OverlayPresetError error) {
        return {std::move(error), {}, std::nullopt, {}};
    }
    static OverlayPresetFailure system(const QString& reason) {
        return {std::nullopt, reason, std::nullopt, {}};
    }
    static OverlayPresetFailure file(RegularFile::Error error, const QString& path) {
        return {std::nullopt, {}, error, path};
    }

    // The text for a diagnostics line: English.
    QString description() const { return description(AppLanguage::english); }
    // The text shown to the user. Only a file that could not be read is told in the user's
    // language; the preset code's and the system's reasons stay English.
    QString description(AppLanguage language) const {
        if (presetError) {
            return presetError->errorDescription();
        }
        if (fileError) {
            return RegularFile::description(*fileError, filePath, language);
        }
        return systemReason;
    }

    bool operator==(const OverlayPresetFailure&) const = default;
};
