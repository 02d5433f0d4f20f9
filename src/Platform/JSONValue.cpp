/*
 * Turns JSON text into JSONValue trees and back, converts trees to and from the library's document
 * type, lays one tree over another and compares two. Parsing tries the quick reader first and
 * falls back on the library's parser, whose events build the same kind of tree. Writing goes the
 * other way through a library document, which is then dumped as text. Parsing and writing hand
 * errors back in the result, while the conversions between tree and document throw. One nesting
 * limit holds for reading, converting and merging, and object keys are matched by their composed
 * form in lookups, merges and comparisons.
 */
#include "Platform/JSONValue.h"

#include "Platform/CanonicalText.h"
#include "Platform/JSONTextReader.h"
#include "Platform/JsonText.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The number is spelled out here, so a change to JSONValue::maximumDepth needs this text changed
// with it.
constexpr const char* kTooDeep = "JSON nested deeper than 512 levels";

// Builds the tree straight from the parser's events, so that depth is checked before
// any recursive structure exists and numbers keep the case the text gave them.
class TreeBuilder : public nlohmann::json_sax<nlohmann::json> {
public:
    JSONValue root;
    // Stays empty until a handler refuses something; parse puts a general message in its place
    // when the parser stops without one.
    std::string error;

    bool null() override { return place(JSONValue::null()); }
    bool boolean(bool value) override { return place(JSONValue::boolean(value)); }
    bool number_integer(number_integer_t value) override {
        return place(JSONValue::integer(value));
    }
    // The parser reports integers without a minus sign here, so 5 arrives unsigned and must become
    // an ordinary integer. 9223372036854775807 still fits; 9223372036854775808 is one too many and
    // becomes a double.
    bool number_unsigned(number_unsigned_t value) override {
        if (value <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
            return place(JSONValue::integer(static_cast<int64_t>(value)));
        }
        return place(JSONValue::floating(static_cast<double>(value)));
    }
    bool number_float(number_float_t value, const string_t&) override {
        return place(JSONValue::floating(value));
    }
    bool string(string_t& value) override { return place(JSONValue::string(std::move(value))); }
    bool binary(binary_t&) override {
        error = "Unsupported JSON value";
        return false;
    }
    bool start_object(std::size_t) override { return open(JSONValue::object({})); }
    // The key waits here for the value event that follows. A nested object may overwrite it
    // freely, because insert has used the outer key by the time the nested container is open.
    bool key(string_t& value) override {
        m_key = std::move(value);
        return true;
    }
    // Closing only drops the pointer: the finished object already lives inside its parent, or in
    // root.
    bool end_object() override {
        m_open.pop_back();
        return true;
    }
    bool start_array(std::size_t) override { return open(JSONValue::array({})); }
    bool end_array() override {
        m_open.pop_back();
        return true;
    }
    // Returning false stops the parser, and sax_parse then gives false to parse, which reports the
    // text kept here.
    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& exception) override {
        error = exception.what();
        return false;
    }

private:
    // Puts a value where the parser stands and returns where it now lives.
    JSONValue* insert(JSONValue value) {
        // With no container open this is the outermost value of the document.
        if (m_open.empty()) {
            root = std::move(value);
            return &root;
        }
        JSONValue* container = m_open.back();
        if (JSONValue::Array* array = container->arrayValue()) {
            array->push_back(std::move(value));
            return &array->back();
        }
        // A new key first gets a null member, a repeated one gives the existing member; either way
        // the assignment below fills it.
        JSONValue& slot = (*container->objectValue())[m_key];
        // A repeated key keeps the last value.
        slot = std::move(value);
        return &slot;
    }
    bool place(JSONValue value) {
        insert(std::move(value));
        return true;
    }
    bool open(JSONValue container) {
        // The size is the number of containers around the new one: with 511 open the 512th is
        // accepted, with 512 open the next is refused before it is stored.
        if (static_cast<int>(m_open.size()) >= JSONValue::maximumDepth) {
            error = kTooDeep;
            return false;
        }
        m_open.push_back(insert(std::move(container)));
        return true;
    }

    // The open containers, outermost first, as pointers into the tree under root. They stay valid
    // because a container takes no further element while a child of it is open, so an array never
    // reallocates under an open child; map nodes do not move.
    std::vector<JSONValue*> m_open;
    std::string m_key;
};

// The members of an object under their composed keys. Of canonically equal keys the one
// spelled composed stands, else the last in key order: the member find gives for the
// composed key.
std::map<std::string, const JSONValue*> composedMembers(const JSONValue::Object& members) {
    // The flag beside each value tells whether its key was already spelled composed, which makes
    // the choice final.
    std::map<std::string, std::pair<const JSONValue*, bool>> chosen;
    for (const auto& [key, value] : members) {
        std::string composed = CanonicalText::composed(key);
        const bool spelledComposed = composed == key;
        const auto [entry, added] =
            chosen.try_emplace(std::move(composed), &value, spelledComposed);
        // Keys come in byte order, so "e" with a combining acute (first byte 0x65) is met before
        // the single letter "é" (0xC3). The first is entered with false and then replaced by the
        // second, whose true keeps out later spellings.
        if (!added && !entry->second.second) {
            entry->second = {&value, spelledComposed};
        }
    }
    // The values are pointers into the given object, so the result must not outlive it or be used
    // after its members change.
    std::map<std::string, const JSONValue*> result;
    for (auto& [key, entry] : chosen) {
        result.emplace_hint(result.end(), key, entry.first);
    }
    return result;
}

} // namespace

JSONValue::Object::const_iterator JSONValue::find(const Object& members, std::string_view key) {
    return CanonicalText::findKey(members, key);
}

JSONValue::Object::iterator JSONValue::find(Object& members, std::string_view key) {
    return CanonicalText::findKey(members, key);
}

// The pointer leads into this object and is good only while that member stays in place.
const JSONValue* JSONValue::member(std::string_view key) const {
    const Object* members = objectValue();
    if (!members) {
        return nullptr;
    }
    const auto found = find(*members, key);
    return found == members->end() ? nullptr : &found->second;
}

std::expected<JSONValue, JsonDecodeError> JSONValue::parse(std::string_view text) {
    if (auto refused = JsonText::refusal(text)) {
        return std::unexpected(JsonDecodeError(*refused));
    }
    // No result here is not an error: the library's parser then decides whether the text is valid.
    if (auto read = JSONTextReader::read(text)) {
        return *std::move(read);
    }
    TreeBuilder builder;
    bool accepted = false;
    try {
        accepted = nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
    } catch (const nlohmann::json::exception& exception) {
        return std::unexpected(JsonDecodeError(exception.what()));
    }
    // The builder may hold half a tree at this point; it is dropped and only the message goes out.
    if (!accepted) {
        return std::unexpected(
            JsonDecodeError(builder.error.empty() ? "The data is not valid JSON" : builder.error));
    }
    return std::move(builder.root);
}

std::expected<std::string, JsonEncodeError> JSONValue::serialized(Format format,
                                                                  Slashes slashes) const {
    try {
        const nlohmann::json json = toJson();
        // An indent of -1 makes the library write everything on one line without extra spaces.
        std::string text = json.dump(format == Format::pretty ? 2 : -1);
        if (slashes == Slashes::escaped) {
            // Outside strings JSON text has no "/", so every one belongs to a string.
            std::string escaped;
            escaped.reserve(text.size());
            for (const char c : text) {
                if (c == '/') {
                    escaped += '\\';
                }
                escaped += c;
            }
            text = std::move(escaped);
        }
        return text;
    } catch (const JsonEncodeError& error) {
        return std::unexpected(error);
    } catch (const nlohmann::json::exception& error) {
        // Text that is not valid UTF-8 cannot be written.
        return std::unexpected(JsonEncodeError(error.what()));
    }
}

nlohmann::json JSONValue::toJson(KeySpelling keys) const {
    return toJson(0, keys);
}

nlohmann::json JSONValue::toJson(int depth, KeySpelling keys) const {
    switch (kind()) {
    case Kind::boolean:
        return *boolValue();
    case Kind::integer:
        return *intValue();
    case Kind::floating: {
        const double value = *doubleValue();
        // The library would write such a number as null without complaint, so it is refused before
        // it gets there.
        if (!std::isfinite(value)) {
            throw JsonEncodeError("a number that is not finite cannot be written as JSON");
        }
        return value;
    }
    case Kind::string:
        return *stringValue();
    case Kind::null:
        return nullptr;
    case Kind::array: {
        // Depth counts the containers around this one, starting at 0, so the limit agrees with the
        // one in TreeBuilder: 512 levels pass, the 513th throws, even when it is empty.
        if (depth >= maximumDepth) {
            throw JsonEncodeError(kTooDeep);
        }
        nlohmann::json json = nlohmann::json::array();
        auto& elements = json.get_ref<nlohmann::json::array_t&>();
        elements.reserve(arrayValue()->size());
        for (const JSONValue& element : *arrayValue()) {
            elements.push_back(element.toJson(depth + 1, keys));
        }
        return json;
    }
    case Kind::object: {
        if (depth >= maximumDepth) {
            throw JsonEncodeError(kTooDeep);
        }
        nlohmann::json json = nlohmann::json::object();
        // Both maps keep their keys in the same order, so each member goes at the end.
        auto& members = json.get_ref<nlohmann::json::object_t&>();
        const auto spelledAsciiOnly = [](const auto& member) {
            return CanonicalText::isAscii(member.first);
        };
        // ASCII keys have no other composed spelling, so the costlier map of composed keys is
        // built only when some key goes beyond ASCII.
        if (keys == KeySpelling::composed &&
            !std::all_of(objectValue()->begin(), objectValue()->end(), spelledAsciiOnly)) {
            for (const auto& [key, member] : composedMembers(*objectValue())) {
                members.emplace_hint(members.end(), key, member->toJson(depth + 1, keys));
            }
            return json;
        }
        for (const auto& [key, member] : *objectValue()) {
            members.emplace_hint(members.end(), key, member.toJson(depth + 1, keys));
        }
        return json;
    }
    }
    return nullptr;
}

JSONValue JSONValue::fromJson(const nlohmann::json& json) {
    return fromJson(json, 0);
}

JSONValue JSONValue::fromJson(const nlohmann::json& json, int depth) {
    switch (json.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
        return null();
    case nlohmann::json::value_t::boolean:
        return boolean(json.get<bool>());
    case nlohmann::json::value_t::number_integer:
        return integer(json.get<int64_t>());
    // The same split as in TreeBuilder, so a number gets the same case from a document as from
    // text.
    case nlohmann::json::value_t::number_unsigned: {
        const uint64_t value = json.get<uint64_t>();
        if (value <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
            return integer(static_cast<int64_t>(value));
        }
        return floating(static_cast<double>(value));
    }
    case nlohmann::json::value_t::number_float: {
        const double value = json.get<double>();
        // A document in memory may hold what no JSON text can; refuse it as the text
        // writer would.
        if (!std::isfinite(value)) {
            throw JsonEncodeError("a number that is not finite cannot be written as JSON");
        }
        return floating(value);
    }
    case nlohmann::json::value_t::string:
        return string(json.get<std::string>());
    case nlohmann::json::value_t::array: {
        if (depth >= maximumDepth) {
            throw JsonDecodeError(kTooDeep);
        }
        Array elements;
        elements.reserve(json.size());
        for (const nlohmann::json& element : json) {
            elements.push_back(fromJson(element, depth + 1));
        }
        return array(std::move(elements));
    }
    case nlohmann::json::value_t::object: {
        if (depth >= maximumDepth) {
            throw JsonDecodeError(kTooDeep);
        }
        Object members;
        for (const auto& [key, member] : json.items()) {
            members.emplace(key, fromJson(member, depth + 1));
        }
        return object(std::move(members));
    }
    // Binary data has no JSON form; it leaves the switch for the throw below.
    case nlohmann::json::value_t::binary:
        break;
    }
    throw JsonDecodeError("Unsupported JSON value");
}

JSONValue JSONValue::merged(const JSONValue& base) const {
    return merged(base, 0);
}

// For example, {"b":{"y":3},"c":4} over {"a":1,"b":{"x":1,"y":2}} gives
// {"a":1,"b":{"x":1,"y":3},"c":4}. A null in the receiver replaces the base's value like any
// other; it does not remove the member.
JSONValue JSONValue::merged(const JSONValue& base, int depth) const {
    const Object* receiverMembers = objectValue();
    const Object* baseMembers = base.objectValue();
    // Past the depth no read document reaches, the receiver wins whole rather than
    // recursing further.
    if (!receiverMembers || !baseMembers || depth >= maximumDepth) {
        return *this;
    }
    Object result = *baseMembers;
    for (const auto& [key, value] : *receiverMembers) {
        // The search runs in the growing result, not in base, so a receiver key that matches one
        // added earlier in this loop is merged with it instead of standing beside it.
        const auto found = find(result, key);
        if (found == result.end()) {
            result.emplace(key, value);
        } else {
            // The merge returns a new value before the assignment, so the old member can serve as
            // its base.
            found->second = value.merged(found->second, depth + 1);
        }
    }
    return object(std::move(result));
}

bool JSONValue::operator==(const JSONValue& other) const {
    if (kind() != other.kind()) {
        return false;
    }
    switch (kind()) {
    case Kind::boolean:
        return *boolValue() == *other.boolValue();
    case Kind::integer:
        return *intValue() == *other.intValue();
    case Kind::floating:
        return *doubleValue() == *other.doubleValue();
    case Kind::string:
        return CanonicalText::equal(*stringValue(), *other.stringValue());
    case Kind::array:
        return *arrayValue() == *other.arrayValue();
    case Kind::object: {
        const Object& a = *objectValue();
        const Object& b = *other.objectValue();
        // Both maps are sorted by bytes, so equal spellings stand at equal positions. When all
        // keys agree the values alone decide, and nothing has to be composed.
        if (a.size() == b.size() &&
            std::equal(a.begin(), a.end(), b.begin(), [](const auto& left, const auto& right) {
                return left.first == right.first;
            })) {
            return std::equal(
                a.begin(), a.end(), b.begin(),
                [](const auto& left, const auto& right) { return left.second == right.second; });
        }
        // Keys spelled differently may still be the same names.
        const auto left = composedMembers(a);
        const auto right = composedMembers(b);
        // Sizes are compared after composing, since several spellings of one name shrink to a
        // single entry.
        return left.size() == right.size() && std::equal(left.begin(), left.end(), right.begin(),
                                                         [](const auto& l, const auto& r) {
                                                             // The maps hold pointers, so the values behind them
                                                             // are compared, not the addresses.
                                                             return l.first == r.first &&
                                                                    *l.second == *r.second;
                                                         });
    }
    case Kind::null:
        return true;
    }
    return false;
}

void to_json(nlohmann::json& json, const JSONValue& value) {
    json = value.toJson();
}

// If the conversion throws, the assignment is not reached and the target keeps its former value.
void from_json(const nlohmann::json& json, JSONValue& value) {
    value = JSONValue::fromJson(json);
}
