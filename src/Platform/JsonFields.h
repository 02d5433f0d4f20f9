#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

// The one set of field readers and writers for every JSON document the program keeps:
// settings values, timelines, media information. Readers throw JsonDecodeError naming the key;
// writers throw JsonEncodeError for numbers JSON cannot hold.
namespace JsonFields {

// A double as JSON: an integral value within the 64-bit integer range is written
// as an integer ("36", not "36.0"), as the settings files have always shown them;
// others as a shortest round-trip number. NaN and infinities throw.
nlohmann::json number(double value);
// Bytes as standard Base64 with padding.
nlohmann::json base64(const QByteArray& bytes);
nlohmann::json text(const QString& value);
// The identifier's upper-case hyphenated text.
nlohmann::json uuid(const QUuid& id);

// The value itself must be an object; `what` names it in the error.
const nlohmann::json& object(const nlohmann::json& json, const char* what);

// The member under `key`, present though perhaps null; missing throws.
const nlohmann::json& requiredMember(const nlohmann::json& object, const char* key);
// The member under `key`; missing or null gives none.
const nlohmann::json* optionalMember(const nlohmann::json& object, const char* key);

// One reader for each kind of value a field holds; a value of another JSON type or form
// throws, naming `key`.
void read(const nlohmann::json& value, const char* key, bool& out);
// Any JSON number (an integer reads as its double).
void read(const nlohmann::json& value, const char* key, double& out);
// An integer, or a number with no fractional part that fits 64 bits.
void read(const nlohmann::json& value, const char* key, int64_t& out);
void read(const nlohmann::json& value, const char* key, QString& out);
// The 36-character hyphenated text, in either letter case (see uuidFromText).
void read(const nlohmann::json& value, const char* key, QUuid& out);
// Base64 text (see decodeBase64).
void read(const nlohmann::json& value, const char* key, QByteArray& out);

// A required member of one of the kinds above: missing, null or of another type throws.
template <typename T>
T required(const nlohmann::json& object, const char* key) {
    T value{};
    read(requiredMember(object, key), key, value);
    return value;
}

// An optional member: missing or null gives none; present with another type throws.
template <typename T>
std::optional<T> optional(const nlohmann::json& object, const char* key) {
    const nlohmann::json* member = optionalMember(object, key);
    if (!member) {
        return std::nullopt;
    }
    T value{};
    read(*member, key, value);
    return value;
}

// Throws the error every reader above throws for a value it refuses:
// key "<key>": expected <expected>.
[[noreturn]] void refuse(const char* key, const char* expected);

// Only the text Qt's encoder writes (and files hold): the standard RFC 4648 alphabet with
// its padding, no white space or line breaks, no bits set beyond the data. An empty text is
// no bytes.
std::optional<QByteArray> decodeBase64(const std::string& text);

} // namespace JsonFields
