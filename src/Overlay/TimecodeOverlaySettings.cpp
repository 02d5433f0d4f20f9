/*
 * Converts the timecode overlay settings between the struct, user defaults and a single JSON
 * object. In user defaults the five plain fields have their own keys and each style's block is a
 * separate JSON blob: fromUserDefaults gathers them and make clamps and decodes, while
 * writeToUserDefaults gets its blobs from styleParameterBlobs. Reading user defaults falls back
 * field by field and block by block, whereas from_json has no fallback. Neither path calls
 * normalized, which is the step that also clamps the numbers inside the blocks.
 */
#include "Overlay/TimecodeOverlaySettings.h"

#include "Platform/JsonDecodeError.h"
#include "Platform/JsonEncodeError.h"
#include "Platform/JsonFields.h"
#include "Platform/JsonText.h"
#include "Platform/UserDefaults.h"
#include "Platform/ValueClamp.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace {

// Shared by normalized and make so that both keep the same ranges. The header's comments state the
// same numbers and have to change with them.
constexpr double kMinimumFontSize = 18;
constexpr double kMaximumFontSize = 84;
constexpr double kMinimumOpacity = 0.25;
constexpr double kMaximumOpacity = 1;

// These texts are the stored format: after a change to one, values saved under the old key are no
// longer found and the field reads as its standard value.
const QString kEnabledKey = QStringLiteral("TCOverlayEnabled");
const QString kStyleKey = QStringLiteral("TCOverlayStyle");
const QString kFontSizeKey = QStringLiteral("TCOverlayFontSize");
const QString kOpacityKey = QStringLiteral("TCOverlayOpacity");
const QString kPositionKey = QStringLiteral("TCOverlayPosition");

// The style's text is part of the key, for both reading and writing, so changing a text in
// TimecodeOverlayStyles also cuts off the blob saved under the old one.
QString blobKey(TimecodeOverlayStyle style) {
    return QStringLiteral("TCOverlayStyleParams.") + TimecodeOverlayStyles::texts.text(style);
}

// Each return converts the block to JSON implicitly, through that block type's own conversion. An
// exception from it passes through here to styleParameterBlobs, which decides what to do with the
// style.
nlohmann::json blockJson(const TimecodeOverlaySettings& settings, TimecodeOverlayStyle style) {
    switch (style) {
    case TimecodeOverlayStyle::classic:
        return settings.classic;
    case TimecodeOverlayStyle::mono:
        return settings.mono;
    case TimecodeOverlayStyle::led:
        return settings.led;
    case TimecodeOverlayStyle::burnIn:
        return settings.burnIn;
    case TimecodeOverlayStyle::nixie:
        return settings.nixie;
    case TimecodeOverlayStyle::custom:
        return settings.custom;
    }
    // A style value that matches no case becomes JSON null.
    return nullptr;
}

// The plain reading of a stored number; the default only when the key is absent, or when
// the reading is not finite, which no size or opacity can be drawn with.
double storedReal(const UserDefaults& defaults, const QString& key, double defaultValue) {
    if (!defaults.contains(key)) {
        return defaultValue;
    }
    const double value = defaults.plainReal(key);
    // Tested before make clamps: a stored infinity for the size gives the default 36, while a
    // finite 500 passes here and is clamped to 84 later.
    return std::isfinite(value) ? value : defaultValue;
}

// Decodes one style's blob into its block of settings; a blob that is not JSON or not
// that block leaves the block as it was.
template <class Block>
void decodeBlob(const std::map<TimecodeOverlayStyle, QByteArray>& blobs, TimecodeOverlayStyle style,
                Block& block) {
    const auto found = blobs.find(style);
    if (found == blobs.end()) {
        return;
    }
    // Text that is not JSON comes back as a discarded value, which has to be tested before get is
    // called on it.
    const nlohmann::json json = JsonText::parse(found->second);
    if (json.is_discarded()) {
        return;
    }
    try {
        // The new block is complete before it is assigned, so an exception during decoding leaves
        // the old one whole. Both kinds of exception end here, which lets make go on with the next
        // style.
        block = json.template get<Block>();
    } catch (const JsonDecodeError&) {
    } catch (const nlohmann::json::exception&) {
    }
}

} // namespace

TimecodeOverlaySettings TimecodeOverlaySettings::normalized() const {
    // Starting from a full copy carries over the fields that have no range, such as style and
    // position. Each block then applies its own limits.
    TimecodeOverlaySettings copy = *this;
    // A size of 10 becomes 18, one of 100 becomes 84, and 36 stays as it is.
    copy.fontSize = ValueClamp::clamped(fontSize, kMinimumFontSize, kMaximumFontSize);
    copy.opacity = ValueClamp::clamped(opacity, kMinimumOpacity, kMaximumOpacity);
    copy.classic = classic.normalized();
    copy.mono = mono.normalized();
    copy.led = led.normalized();
    copy.burnIn = burnIn.normalized();
    copy.nixie = nixie.normalized();
    copy.custom = custom.normalized();
    return copy;
}

std::map<TimecodeOverlayStyle, QByteArray> TimecodeOverlaySettings::styleParameterBlobs() const {
    std::map<TimecodeOverlayStyle, QByteArray> blobs;
    for (TimecodeOverlayStyle style : TimecodeOverlayStyles::allCases) {
        // The try is inside the loop, so a block that fails to encode loses only its own entry and
        // the remaining styles are still written.
        try {
            blobs[style] = QByteArray::fromStdString(blockJson(*this, style).dump());
        } catch (const JsonEncodeError&) {
        }
    }
    return blobs;
}

TimecodeOverlaySettings
TimecodeOverlaySettings::make(bool isEnabled, TimecodeOverlayStyle style, double fontSize,
                              double opacity, OverlayPosition position,
                              const std::map<TimecodeOverlayStyle, QByteArray>& blobs) {
    // The default-constructed blocks are the fallback: decodeBlob replaces one only after a
    // complete decode.
    TimecodeOverlaySettings settings;
    settings.isEnabled = isEnabled;
    settings.style = style;
    settings.fontSize = ValueClamp::clamped(fontSize, kMinimumFontSize, kMaximumFontSize);
    settings.opacity = ValueClamp::clamped(opacity, kMinimumOpacity, kMaximumOpacity);
    settings.position = position;
    // Style and member are paired by hand. A new style needs a line here and also in blockJson,
    // normalized, styleParametersHash, to_json, from_json and the controller's makeRenderer.
    decodeBlob(blobs, TimecodeOverlayStyle::classic, settings.classic);
    decodeBlob(blobs, TimecodeOverlayStyle::mono, settings.mono);
    decodeBlob(blobs, TimecodeOverlayStyle::led, settings.led);
    decodeBlob(blobs, TimecodeOverlayStyle::burnIn, settings.burnIn);
    decodeBlob(blobs, TimecodeOverlayStyle::nixie, settings.nixie);
    decodeBlob(blobs, TimecodeOverlayStyle::custom, settings.custom);
    return settings;
}

TimecodeOverlaySettings TimecodeOverlaySettings::fromUserDefaults(const UserDefaults& defaults) {
    const TimecodeOverlaySettings standardSettings = standard();
    // The standard value stands in only for an absent key: a stored false or 0 is kept,
    // and a value of another type that a user wrote by hand ("NO", 0, "40") gets its
    // plain reading, as every other Boolean and number setting does.
    const bool isEnabled = defaults.contains(kEnabledKey) ? defaults.plainBool(kEnabledKey)
                                                          : standardSettings.isEnabled;
    TimecodeOverlayStyle style = standardSettings.style;
    if (const std::optional<QString> text = defaults.stringValue(kStyleKey)) {
        // At this point style still holds the standard value, so unknown text ends in the same
        // result as an absent key. The position below works the same way.
        style = TimecodeOverlayStyles::texts.fromText(*text).value_or(style);
    }
    const double fontSize = storedReal(defaults, kFontSizeKey, standardSettings.fontSize);
    const double opacity = storedReal(defaults, kOpacityKey, standardSettings.opacity);
    OverlayPosition position = standardSettings.position;
    if (const std::optional<QString> text = defaults.stringValue(kPositionKey)) {
        position = OverlayPositions::texts.fromText(*text).value_or(position);
    }
    std::map<TimecodeOverlayStyle, QByteArray> blobs;
    for (TimecodeOverlayStyle blobStyle : TimecodeOverlayStyles::allCases) {
        // A style without stored data gets no map entry, which decodeBlob takes as a reason to
        // keep the default block.
        if (const std::optional<QByteArray> blob = defaults.dataValue(blobKey(blobStyle))) {
            blobs[blobStyle] = *blob;
        }
    }
    // The size and opacity are passed on unclamped, because make applies the ranges.
    return make(isEnabled, style, fontSize, opacity, position, blobs);
}

bool TimecodeOverlaySettings::writeToUserDefaults(UserDefaults& defaults,
                                                  UserDefaults::FileWrite write) const {
    bool ok = true;
    // The call to set stands to the left of && so that it runs even when ok is already false.
    // After one failed write the remaining keys are still written, and the result stays false.
    ok = defaults.set(kEnabledKey, isEnabled, write).has_value() && ok;
    ok = defaults.set(kStyleKey, TimecodeOverlayStyles::texts.text(style), write).has_value() && ok;
    ok = defaults.set(kFontSizeKey, fontSize, write).has_value() && ok;
    ok = defaults.set(kOpacityKey, opacity, write).has_value() && ok;
    ok =
        defaults.set(kPositionKey, OverlayPositions::texts.text(position), write).has_value() && ok;
    // A style that styleParameterBlobs left out is not visited here, so its key is not written and
    // ok is not affected.
    for (const auto& [blobStyle, blob] : styleParameterBlobs()) {
        ok = defaults.set(blobKey(blobStyle), blob, write).has_value() && ok;
    }
    return ok;
}

size_t TimecodeOverlaySettings::styleParametersHash(TimecodeOverlayStyle forStyle) const {
    // The controller puts this value into the glyph cache key. Editing the nixie block while
    // classic is shown therefore leaves the key as it was, and nothing is rendered again.
    switch (forStyle) {
    case TimecodeOverlayStyle::classic:
        return std::hash<ClassicStyleSettings>{}(classic);
    case TimecodeOverlayStyle::mono:
        return std::hash<MonoStyleSettings>{}(mono);
    case TimecodeOverlayStyle::led:
        return std::hash<LEDStyleSettings>{}(led);
    case TimecodeOverlayStyle::burnIn:
        return std::hash<BurnInStyleSettings>{}(burnIn);
    case TimecodeOverlayStyle::nixie:
        return std::hash<NixieStyleSettings>{}(nixie);
    case TimecodeOverlayStyle::custom:
        return std::hash<CustomStyleSettings>{}(custom);
    }
    return 0;
}

void to_json(nlohmann::json& json, const TimecodeOverlaySettings& settings) {
    // Starting from an empty object drops whatever the value held before, so no old member
    // survives among the new ones.
    json = nlohmann::json::object();
    json["isEnabled"] = settings.isEnabled;
    json["style"] = settings.style;
    json["fontSize"] = JsonFields::number(settings.fontSize);
    json["opacity"] = JsonFields::number(settings.opacity);
    json["position"] = settings.position;
    // The blocks are nested objects here, not byte blobs. There is also no try around them: an
    // exception from one block ends the whole conversion, where styleParameterBlobs would skip
    // just that style.
    json["classic"] = settings.classic;
    json["mono"] = settings.mono;
    json["led"] = settings.led;
    json["burnIn"] = settings.burnIn;
    json["nixie"] = settings.nixie;
    json["custom"] = settings.custom;
}

void from_json(const nlohmann::json& json, TimecodeOverlaySettings& settings) {
    JsonFields::object(json, "timecode overlay settings");
    // Decoding goes into a local that is assigned only after the last member has been read, so an
    // exception on the way leaves the caller's settings unchanged.
    TimecodeOverlaySettings decoded;
    decoded.isEnabled = JsonFields::required<bool>(json, "isEnabled");
    // No standard style stands in here, unlike in fromUserDefaults; an unusual value is left to
    // the style's own decoder.
    decoded.style = JsonFields::requiredMember(json, "style").get<TimecodeOverlayStyle>();
    // Taken as written: a size of 200 stays 200 until normalized brings it down to 84.
    decoded.fontSize = JsonFields::required<double>(json, "fontSize");
    decoded.opacity = JsonFields::required<double>(json, "opacity");
    decoded.position = JsonFields::requiredMember(json, "position").get<OverlayPosition>();
    decoded.classic = JsonFields::requiredMember(json, "classic").get<ClassicStyleSettings>();
    decoded.mono = JsonFields::requiredMember(json, "mono").get<MonoStyleSettings>();
    decoded.led = JsonFields::requiredMember(json, "led").get<LEDStyleSettings>();
    decoded.burnIn = JsonFields::requiredMember(json, "burnIn").get<BurnInStyleSettings>();
    decoded.nixie = JsonFields::requiredMember(json, "nixie").get<NixieStyleSettings>();
    decoded.custom = JsonFields::requiredMember(json, "custom").get<CustomStyleSettings>();
    settings = decoded;
}
