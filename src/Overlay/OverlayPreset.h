#pragma once

#include "Overlay/OverlayPresetFailure.h"
#include "Overlay/OverlayPresetPayload.h"
#include "Overlay/OverlayPresetSection.h"
#include "Platform/JSONValue.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <expected>
#include <functional>

// A named snapshot of how the picture is dressed, as one JSON object: "schemaVersion" and
// one tree per section. Sections are kept as read, so members this program does not know
// survive a read and write; a section only names the keys it sets and is laid over the
// settings in force when applied.
struct OverlayPreset {
    int64_t schemaVersion = 1;
    // Every member of the file's object except "schemaVersion".
    JSONValue::Object sections;

    // Reads a preset file's text. Fails with the reader's reason, "not a JSON object", or
    // missingSchemaVersion when the version is absent or not a usable number.
    static std::expected<OverlayPreset, OverlayPresetFailure> read(const QByteArray& text);
    static std::expected<OverlayPreset, OverlayPresetFailure> fromTree(const JSONValue& tree);

    // The object written: the sections with "schemaVersion" set to the field.
    JSONValue tree() const;
    // Pretty printed, keys sorted, "/" escaped in strings.
    std::expected<QByteArray, OverlayPresetFailure> fileText() const;

    // Version 1 with one section per present field of the payload.
    static std::expected<OverlayPreset, OverlayPresetFailure>
    make(const OverlayPresetPayload& payload);

    // What the preset sets, each overlay section laid over the current value key by key and
    // decoded. A section that fails is reported (with the error's text) and left out; the
    // others still apply. The waveform and picture trees are passed through as they are.
    using SectionErrorReport =
        std::function<void(OverlayPresetSection section, const QString& error)>;
    OverlayPresetPayload payload(const OverlayPresetPayload& current,
                                 const SectionErrorReport& onSectionError = {}) const;

    bool operator==(const OverlayPreset&) const = default;
};
