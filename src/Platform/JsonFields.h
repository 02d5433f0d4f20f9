#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

// Field readers and writers shared by the typed to_json/from_json functions of
// the settings values. Readers throw JsonDecodeError naming the key; writers
// throw JsonEncodeError for numbers JSON cannot hold.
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

// Required members: missing, null or of another JSON type throws.
bool requiredBool(const nlohmann::json& object, const char* key);
// Any JSON number (an integer reads as its double).
double requiredNumber(const nlohmann::json& object, const char* key);
// An integer, or a number with no fractional part that fits 64 bits.
int64_t requiredInteger(const nlohmann::json& object, const char* key);
QString requiredString(const nlohmann::json& object, const char* key);
QByteArray requiredBase64(const nlohmann::json& object, const char* key);
const nlohmann::json& requiredMember(const nlohmann::json& object, const char* key);

// Optional members: missing or null gives none; present with another type throws.
std::optional<bool> optionalBool(const nlohmann::json& object, const char* key);
std::optional<double> optionalNumber(const nlohmann::json& object, const char* key);
std::optional<int64_t> optionalInteger(const nlohmann::json& object, const char* key);
std::optional<QString> optionalString(const nlohmann::json& object, const char* key);
std::optional<QByteArray> optionalBase64(const nlohmann::json& object, const char* key);
const nlohmann::json* optionalMember(const nlohmann::json& object, const char* key);

// Only the text Qt's encoder writes (and files hold): the standard RFC 4648 alphabet with
// its padding, no white space or line breaks, no bits set beyond the data. An empty text is
// no bytes.
std::optional<QByteArray> decodeBase64(const std::string& text);

} // namespace JsonFields
