/*
 * Turns text watermark settings into JSON and back, limits their values and tells whether there is
 * anything to draw. Reading starts from the standard settings and replaces only what the JSON
 * supplies, so a partial object still gives a complete value. Neither direction calls
 * normalized(): a size of 40 percent in the JSON stays 40 until a caller normalises it.
 */
#include "Overlay/TextWatermarkSettings.h"

#include "Platform/JsonFields.h"
#include "Platform/ValueClamp.h"

#include <QTextBoundaryFinder>
#include <nlohmann/json.hpp>

namespace {

// The first `limit` extended grapheme clusters, so a letter with combining marks or an
// emoji sequence counts as one character and is never split.
QString firstGraphemes(const QString& text, int limit) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // The finder starts at 0, so each step ends one cluster. With limit 1, "e" + U+0301 + "x" has
    // its first boundary at 2, and both code units of the accented letter are kept. Text with
    // fewer clusters, or none, runs out of boundaries and comes back whole.
    while (finder.toNextBoundary() != -1) {
        ++count;
        if (count == limit) {
            const qsizetype end = finder.position();
            return end < text.size() ? text.left(end) : text;
        }
    }
    return text;
}

} // namespace

TextWatermarkSettings TextWatermarkSettings::normalized() const {
    // Works on a copy, so fields not named below, such as the font source and position, carry over
    // unchanged.
    TextWatermarkSettings copy = *this;
    copy.text = firstGraphemes(text, maximumTextLength);
    copy.sizePercent = ValueClamp::clamped(sizePercent, 1, 15);
    copy.outlineWidth = ValueClamp::clamped(outlineWidth, 0, 5);
    copy.opacity = ValueClamp::clamped(opacity, 0.05, 1);
    copy.marginPercent = ValueClamp::clamped(marginPercent, 0, 10);
    return copy;
}

bool TextWatermarkSettings::drawsAnything() const {
    // Trimming serves the test alone; the stored text keeps its blanks.
    return isEnabled && !text.trimmed().isEmpty();
}

void to_json(nlohmann::json& json, const TextWatermarkSettings& settings) {
    // Starting from a fresh object drops earlier content, so no old "fontSource" survives when the
    // settings have none.
    json = nlohmann::json::object();
    json["isEnabled"] = settings.isEnabled;
    json["text"] = JsonFields::text(settings.text);
    if (settings.fontSource) {
        json["fontSource"] = *settings.fontSource;
    }
    json["weight"] = settings.weight;
    json["scaleMode"] = settings.scaleMode;
    json["sizePercent"] = JsonFields::number(settings.sizePercent);
    json["color"] = settings.color;
    json["hasOutline"] = settings.hasOutline;
    json["outlineColor"] = settings.outlineColor;
    json["outlineWidth"] = JsonFields::number(settings.outlineWidth);
    json["opacity"] = JsonFields::number(settings.opacity);
    json["position"] = settings.position;
    json["marginPercent"] = JsonFields::number(settings.marginPercent);
}

void from_json(const nlohmann::json& json, TextWatermarkSettings& settings) {
    JsonFields::object(json, "text watermark settings");
    // Decoding into a local leaves the caller's settings untouched if a nested get throws.
    TextWatermarkSettings decoded = TextWatermarkSettings::standard();
    decoded.isEnabled = JsonFields::optional<bool>(json, "isEnabled").value_or(decoded.isEnabled);
    decoded.text = JsonFields::optional<QString>(json, "text").value_or(decoded.text);
    // Without this member the source stays none, which matches what to_json leaves out.
    if (const nlohmann::json* source = JsonFields::optionalMember(json, "fontSource")) {
        decoded.fontSource = source->get<OverlayFontSource>();
    }
    if (const nlohmann::json* weight = JsonFields::optionalMember(json, "weight")) {
        decoded.weight = weight->get<OverlayFontWeight>();
    }
    if (const nlohmann::json* mode = JsonFields::optionalMember(json, "scaleMode")) {
        decoded.scaleMode = mode->get<TextWatermarkScaleMode>();
    }
    decoded.sizePercent =
        JsonFields::optional<double>(json, "sizePercent").value_or(decoded.sizePercent);
    if (const nlohmann::json* color = JsonFields::optionalMember(json, "color")) {
        decoded.color = color->get<RGBAColor>();
    }
    decoded.hasOutline =
        JsonFields::optional<bool>(json, "hasOutline").value_or(decoded.hasOutline);
    if (const nlohmann::json* color = JsonFields::optionalMember(json, "outlineColor")) {
        decoded.outlineColor = color->get<RGBAColor>();
    }
    decoded.outlineWidth =
        JsonFields::optional<double>(json, "outlineWidth").value_or(decoded.outlineWidth);
    decoded.opacity = JsonFields::optional<double>(json, "opacity").value_or(decoded.opacity);
    if (const nlohmann::json* position = JsonFields::optionalMember(json, "position")) {
        decoded.position = position->get<OverlayPosition>();
    }
    decoded.marginPercent =
        JsonFields::optional<double>(json, "marginPercent").value_or(decoded.marginPercent);
    settings = decoded;
}
