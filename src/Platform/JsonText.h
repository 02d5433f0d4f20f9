#pragma once

#include <QByteArray>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

// Every JSON text the program reads goes through here before nlohmann::json sees it.
// Its reader takes a raw NUL byte outside a string for the end of the input, so
// "[1]\0[2]" would read as [1] and whatever follows a NUL would go unseen. JSON has no
// place for a raw NUL (inside a string it is written \u0000), so a text holding one is
// refused whole.
namespace JsonText {

// Why the text cannot be JSON before it is parsed at all (a raw NUL byte), or none.
std::optional<std::string> refusal(std::string_view text);

// The text's value, or a discarded value (is_discarded()) when the text is not JSON.
nlohmann::json parse(std::string_view text);
nlohmann::json parse(const QByteArray& text);

} // namespace JsonText
