#pragma once

#include "Platform/JsonDecodeError.h"
#include "Platform/JsonEncodeError.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// A generic, fully typed JSON document. Presets keep their sections in it so that
// a section can carry keys a settings type does not know and be laid over the
// current settings key by key; the project file keeps what the program does not
// understand in it and writes it back.
//
// Numbers keep the case they were read as: a number that fits a signed 64-bit
// integer is an integer, any other number (a fraction, or an integer out of that
// range) is a double. Objects keep no key order; they are written with sorted keys.
class JSONValue {
public:
    using Array = std::vector<JSONValue>;
    using Object = std::map<std::string, JSONValue>;
    // The seven cases, in this order.
    enum class Kind { boolean, integer, floating, string, array, object, null };

    // Documents nested deeper than this many arrays and objects are refused: the
    // conversions and the merge recurse, and a hostile file must not exhaust the stack.
    static constexpr int maximumDepth = 512;

    JSONValue() = default;
    static JSONValue boolean(bool value) {
        return JSONValue(Storage(std::in_place_index<0>, value));
    }
    static JSONValue integer(int64_t value) {
        return JSONValue(Storage(std::in_place_index<1>, value));
    }
    static JSONValue floating(double value) {
        return JSONValue(Storage(std::in_place_index<2>, value));
    }
    static JSONValue string(std::string value) {
        return JSONValue(Storage(std::in_place_index<3>, std::move(value)));
    }
    static JSONValue array(Array value) {
        return JSONValue(Storage(std::in_place_index<4>, std::move(value)));
    }
    static JSONValue object(Object value) {
        return JSONValue(Storage(std::in_place_index<5>, std::move(value)));
    }
    static JSONValue null() { return JSONValue(); }

    Kind kind() const { return static_cast<Kind>(m_storage.index()); }
    bool isNull() const { return kind() == Kind::null; }

    const bool* boolValue() const { return std::get_if<0>(&m_storage); }
    const int64_t* intValue() const { return std::get_if<1>(&m_storage); }
    const double* doubleValue() const { return std::get_if<2>(&m_storage); }
    const std::string* stringValue() const { return std::get_if<3>(&m_storage); }
    const Array* arrayValue() const { return std::get_if<4>(&m_storage); }
    const Object* objectValue() const { return std::get_if<5>(&m_storage); }
    Array* arrayValue() { return std::get_if<4>(&m_storage); }
    Object* objectValue() { return std::get_if<5>(&m_storage); }
    // The member under key of an object; none for a missing key or a non-object. Keys are
    // compared as canonical text (see find).
    const JSONValue* member(std::string_view key) const;

    // Object keys are names compared as canonical text: a key spelled with combining marks
    // matches its precomposed spelling. Keys keep the spelling they were read with; only
    // lookups and comparisons go through the composed form. Of several members whose keys
    // are canonically equal, the one spelled exactly as asked wins, then the one spelled
    // composed, then the last in key order.
    static Object::const_iterator find(const Object& members, std::string_view key);
    static Object::iterator find(Object& members, std::string_view key);

    // Reads one JSON text (UTF-8, nothing but white space around the value).
    static std::expected<JSONValue, JsonDecodeError> parse(std::string_view text);
    static std::expected<JSONValue, JsonDecodeError> parse(const QByteArray& text) {
        return parse(std::string_view(text.constData(), static_cast<size_t>(text.size())));
    }
    // Writes the value with sorted keys, pretty printed with an indent of two or
    // compact. Fails for a double that is not finite. With Slashes::escaped every "/" in a
    // string is written as "\/", as preset files are; project files leave it bare.
    enum class Format { compact, pretty };
    enum class Slashes { bare, escaped };
    std::expected<std::string, JsonEncodeError> serialized(Format format,
                                                           Slashes slashes = Slashes::bare) const;

    // The bridge to the library's document type, in both directions. toJson throws
    // JsonEncodeError for a non-finite double; fromJson throws JsonDecodeError for a
    // document nested deeper than maximumDepth. With KeySpelling::composed every object key
    // is written in its composed form (canonically equal keys merge as find chooses), so
    // that readers looking keys up by their own names find keys spelled with combining marks.
    enum class KeySpelling { asRead, composed };
    nlohmann::json toJson(KeySpelling keys = KeySpelling::asRead) const;
    static JSONValue fromJson(const nlohmann::json& json);

    // The deep overlay of this tree (the receiver) on base: where both are objects,
    // members of the receiver are merged over the base's members of the same key (as
    // find matches keys; the base's spelling stays) and the base's other members stay; in
    // every other case the receiver wins whole. Arrays are never merged element by element.
    JSONValue merged(const JSONValue& base) const;

    // The JSON form of any value that has a to_json, as a tree: exactly what a file
    // holding that value would read back as. Throws JsonEncodeError.
    template <class T>
    static JSONValue encode(const T& value) {
        nlohmann::json json;
        to_json(json, value);
        return fromJson(json);
    }
    // A value of type T read from this tree by T's own from_json, so its rules (keys
    // left out, defaults, validation) apply as they do to file text; keys are matched as
    // canonical text. Throws
    // JsonDecodeError (a library error from a plain from_json is turned into one) or
    // JsonEncodeError.
    template <class T>
    T decode() const {
        const nlohmann::json json = toJson(KeySpelling::composed);
        try {
            T value{};
            from_json(json, value);
            return value;
        } catch (const nlohmann::json::exception& error) {
            throw JsonDecodeError(error.what());
        }
    }

    // Structural: the same case and equal payloads; strings and object keys compare after
    // canonical Unicode composition; doubles compare as numbers (NaN is unequal to itself);
    // integer 1 and double 1.0 are different values.
    bool operator==(const JSONValue& other) const;

private:
    using Storage = std::variant<bool, int64_t, double, std::string, Array, Object, std::nullptr_t>;
    explicit JSONValue(Storage storage)
        : m_storage(std::move(storage)) {}

    static JSONValue fromJson(const nlohmann::json& json, int depth);
    nlohmann::json toJson(int depth, KeySpelling keys) const;
    JSONValue merged(const JSONValue& base, int depth) const;

    Storage m_storage{std::in_place_index<6>, nullptr};
};

void to_json(nlohmann::json& json, const JSONValue& value);
void from_json(const nlohmann::json& json, JSONValue& value);
