#pragma once

#include "Platform/AppLanguage.h"

#include <QString>
#include <cstdint>

// Why a project or recovery file could not be read, as the user is told.
struct OrsanProjectError {
    enum class Kind {
        // The object cannot be read as a project; reason says why.
        malformed,
        // "formatVersion" is above the current version.
        createdByNewerVersion,
        // The bytes are not JSON, or their top level is not an object.
        notJSON,
        // The object has no usable "formatVersion".
        missingFormatVersion,
    };

    Kind kind = Kind::notJSON;
    // With malformed.
    QString reason;
    // With createdByNewerVersion.
    int64_t formatVersion = 0;

    static OrsanProjectError malformed(QString reason) {
        return {Kind::malformed, std::move(reason), 0};
    }
    static OrsanProjectError createdByNewerVersion(int64_t formatVersion) {
        return {Kind::createdByNewerVersion, QString(), formatVersion};
    }
    static OrsanProjectError notJSON() { return {Kind::notJSON, QString(), 0}; }
    static OrsanProjectError missingFormatVersion() {
        return {Kind::missingFormatVersion, QString(), 0};
    }

    // Russian for russian, English otherwise.
    QString message(AppLanguage language) const;
    // The English text.
    QString description() const { return message(AppLanguage::english); }
    // The case with its values, as the diagnostics log names it:
    // "createdByNewerVersion(formatVersion: 2)", "malformed(reason: \"…\")", "notJSON".
    QString caseText() const;

    bool operator==(const OrsanProjectError&) const = default;
};
