/*
 * Turns raw bytes into a JSON value without throwing. The parser sees only text that refusal has
 * let through, and both a refusal and a syntax error come back as the same discarded value.
 */
#include "Platform/JsonText.h"

namespace JsonText {

std::optional<std::string> refusal(std::string_view text) {
    const size_t nul = text.find('\0');
    if (nul == std::string_view::npos) {
        return std::nullopt;
    }
    return "A NUL byte at offset " + std::to_string(nul) + " is not JSON";
}

nlohmann::json parse(std::string_view text) {
    if (refusal(text)) {
        return nlohmann::json(nlohmann::json::value_t::discarded);
    }
    return nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
}

nlohmann::json parse(const QByteArray& text) {
    return parse(std::string_view(text.constData(), static_cast<size_t>(text.size())));
}

} // namespace JsonText
