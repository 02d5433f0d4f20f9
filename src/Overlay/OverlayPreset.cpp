/*
 * Splits preset JSON into a schema version and raw section trees, writes them back, and converts
 * between those trees and typed settings. read parses text and passes the tree to fromTree;
 * fileText serialises what tree reassembles. make encodes a payload into sections, while payload
 * merges each overlay section over the current settings and decodes the result, so the two must
 * agree on section keys. A bad text or version fails the whole read, but a section that does not
 * decode costs only itself.
 */
#include "Overlay/OverlayPreset.h"

#include "Overlay/WatermarkImageSource.h"
#include "Platform/JsonDecodeError.h"
#include "Platform/JsonEncodeError.h"

#include <cmath>
#include <exception>
#include <nlohmann/json.hpp>

namespace {

const char* const kSchemaVersionKey = "schemaVersion";

// A font source in the preset replaces the current one whole: merged key by key, a font file
// laid over a system font would give an object with both keys, which no font source accepts.
void dropBaseMemberReplacedWhole(const JSONValue& section, JSONValue& base, std::string_view key) {
    JSONValue::Object* baseMembers = base.objectValue();
    // A section that does not name the key leaves the base value in place, so the current font
    // source survives the merge.
    if (baseMembers == nullptr || section.member(key) == nullptr) {
        return;
    }
    const auto found = JSONValue::find(*baseMembers, key);
    if (found != baseMembers->end()) {
        baseMembers->erase(found);
    }
}

// The key sits directly in the text watermark section but one level down, under "custom", in the
// timecode section. Other kinds leave base untouched.
void dropCurrentFontSources(OverlayPresetSection kind, const JSONValue& section, JSONValue& base) {
    if (kind == OverlayPresetSection::textWatermark) {
        dropBaseMemberReplacedWhole(section, base, "fontSource");
        return;
    }
    if (kind == OverlayPresetSection::timecode) {
        const JSONValue* custom = section.member("custom");
        JSONValue::Object* baseMembers = base.objectValue();
        if (custom == nullptr || baseMembers == nullptr) {
            return;
        }
        const auto baseCustom = JSONValue::find(*baseMembers, "custom");
        if (baseCustom != baseMembers->end()) {
            dropBaseMemberReplacedWhole(*custom, baseCustom->second, "fontSource");
        }
    }
}

// An empty result means either that the preset has no such section, which is silent, or that the
// section failed, which calls report. Encoding, merging and decoding all run inside the try, so
// one failing section does not keep the caller from the next.
template <class Settings>
std::optional<Settings> laidOver(const JSONValue::Object& sections, OverlayPresetSection kind,
                                 const std::optional<Settings>& current,
                                 const OverlayPreset::SectionErrorReport& report) {
    const QString key = OverlayPresetSections::name(kind);
    const auto found = sections.find(key.toStdString());
    if (found == sections.end()) {
        return std::nullopt;
    }
    const JSONValue& section = found->second;
    try {
        JSONValue candidate = section;
        if (current) {
            // Encoding the current value supplies the keys the section omits; without a current
            // value the section has to decode on its own.
            JSONValue base = JSONValue::encode(*current);
            // This has to precede the merge. With a current value of {a: 1, b: 2} and a section of
            // {b: 3}, the decoder sees {a: 1, b: 3}, and an old font source would be carried along
            // in the same way.
            dropCurrentFontSources(kind, section, base);
            candidate = section.merged(base);
        }
        return candidate.decode<Settings>();
    } catch (const std::exception& error) {
        if (report) {
            report(kind, QString::fromUtf8(error.what()));
        }
        return std::nullopt;
    }
}

} // namespace

std::expected<OverlayPreset, OverlayPresetFailure> OverlayPreset::read(const QByteArray& text) {
    auto tree = JSONValue::parse(text);
    if (!tree) {
        return std::unexpected(
            OverlayPresetFailure::system(QString::fromUtf8(tree.error().what())));
    }
    return fromTree(*tree);
}

std::expected<OverlayPreset, OverlayPresetFailure> OverlayPreset::fromTree(const JSONValue& tree) {
    const JSONValue::Object* members = tree.objectValue();
    if (members == nullptr) {
        return std::unexpected(
            OverlayPresetFailure::preset(OverlayPresetError::malformed("not a JSON object")));
    }
    OverlayPreset preset;
    const auto version = members->find(kSchemaVersionKey);
    if (version == members->end()) {
        return std::unexpected(
            OverlayPresetFailure::preset(OverlayPresetError::missingSchemaVersion()));
    }
    // The integer form is tried first because a double cannot hold every 64-bit integer exactly.
    if (const int64_t* integer = version->second.intValue()) {
        preset.schemaVersion = *integer;
    } else if (const double* number = version->second.doubleValue()) {
        // Only a finite number inside the 64-bit range truncates to a version.
        const double truncated = std::trunc(*number);
        // The lower bound is exactly -2^63 and is allowed; the upper bound is 2^63, one past the
        // largest int64_t, so it is refused. Casting a value outside this range would be undefined
        // behaviour.
        if (!std::isfinite(truncated) || truncated < -9223372036854775808.0 ||
            truncated >= 9223372036854775808.0) {
            return std::unexpected(
                OverlayPresetFailure::preset(OverlayPresetError::missingSchemaVersion()));
        }
        // A version of 2.9 becomes 2.
        preset.schemaVersion = static_cast<int64_t>(truncated);
    } else {
        // A version of another type, such as the string "1", gets the same error as an absent one.
        return std::unexpected(
            OverlayPresetFailure::preset(OverlayPresetError::missingSchemaVersion()));
    }
    preset.sections = *members;
    // The version now lives only in the field, with no second copy that could disagree with it.
    preset.sections.erase(kSchemaVersionKey);
    return preset;
}

// GCC 12 takes the storage of a freshly made JSON value for uninitialised (a known false alarm
// about std::variant); the value is always constructed. Clang has no such warning and would
// refuse the unknown switch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
JSONValue OverlayPreset::tree() const {
    JSONValue::Object members = sections;
    // The field wins over a "schemaVersion" member that a caller may have put into sections.
    members.insert_or_assign(kSchemaVersionKey, JSONValue::integer(schemaVersion));
    return JSONValue::object(std::move(members));
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

std::expected<QByteArray, OverlayPresetFailure> OverlayPreset::fileText() const {
    auto text = tree().serialized(JSONValue::Format::pretty, JSONValue::Slashes::escaped);
    if (!text) {
        return std::unexpected(
            OverlayPresetFailure::system(QString::fromUtf8(text.error().what())));
    }
    return QByteArray::fromStdString(*text);
}

std::expected<OverlayPreset, OverlayPresetFailure>
OverlayPreset::make(const OverlayPresetPayload& payload) {
    OverlayPreset preset;
    // One section that cannot be encoded fails the whole call, and the sections already filled are
    // discarded with the local preset.
    try {
        if (payload.timecode) {
            preset.sections["timecode"] = JSONValue::encode(*payload.timecode);
        }
        if (payload.imageWatermark) {
            preset.sections["imageWatermark"] = JSONValue::encode(*payload.imageWatermark);
        }
        if (payload.textWatermark) {
            preset.sections["textWatermark"] = JSONValue::encode(*payload.textWatermark);
        }
    } catch (const std::exception& error) {
        return std::unexpected(OverlayPresetFailure::system(QString::fromUtf8(error.what())));
    }
    if (payload.waveform) {
        preset.sections["waveform"] = *payload.waveform;
    }
    if (payload.picture) {
        preset.sections["picture"] = *payload.picture;
    }
    return preset;
}

OverlayPresetPayload OverlayPreset::payload(const OverlayPresetPayload& current,
                                            const SectionErrorReport& onSectionError) const {
    OverlayPresetPayload result;
    result.timecode =
        laidOver(sections, OverlayPresetSection::timecode, current.timecode, onSectionError);
    result.imageWatermark = laidOver(sections, OverlayPresetSection::imageWatermark,
                                     current.imageWatermark, onSectionError);
    // laidOver gives a value only when the section was found, so the at() lookup below cannot
    // throw.
    if (result.imageWatermark) {
        // A source in the preset replaces the current one whole; one that does not decode
        // leaves the watermark without a source.
        const JSONValue* source = sections.at("imageWatermark").member("source");
        if (source != nullptr) {
            try {
                // Decoding from the section itself, not from the merged tree, keeps keys of the
                // current source out of the new one.
                result.imageWatermark->source = source->decode<WatermarkImageSource>();
            } catch (const std::exception&) {
                result.imageWatermark->source.reset();
            }
        }
    }
    result.textWatermark = laidOver(sections, OverlayPresetSection::textWatermark,
                                    current.textWatermark, onSectionError);
    if (const auto waveform = sections.find("waveform"); waveform != sections.end()) {
        result.waveform = waveform->second;
    }
    if (const auto picture = sections.find("picture"); picture != sections.end()) {
        result.picture = picture->second;
    }
    return result;
}
