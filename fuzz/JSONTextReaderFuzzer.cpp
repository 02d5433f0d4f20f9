// The direct JSON reader must read every text it takes exactly as the library reads it: the
// library accepts the text too and its tree is the same down to the bytes of each key and text,
// the case of each number and the bits of each double.
#include "Overlay/JSONTextReader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string_view>

namespace {

bool identical(const JSONValue& a, const JSONValue& b) {
    if (a.kind() != b.kind()) {
        return false;
    }
    switch (a.kind()) {
    case JSONValue::Kind::boolean:
        return *a.boolValue() == *b.boolValue();
    case JSONValue::Kind::integer:
        return *a.intValue() == *b.intValue();
    case JSONValue::Kind::floating:
        return std::memcmp(a.doubleValue(), b.doubleValue(), sizeof(double)) == 0;
    case JSONValue::Kind::string:
        return *a.stringValue() == *b.stringValue();
    case JSONValue::Kind::array:
        return std::equal(a.arrayValue()->begin(), a.arrayValue()->end(), b.arrayValue()->begin(),
                          b.arrayValue()->end(), identical);
    case JSONValue::Kind::object:
        return std::equal(
            a.objectValue()->begin(), a.objectValue()->end(), b.objectValue()->begin(),
            b.objectValue()->end(), [](const auto& left, const auto& right) {
                return left.first == right.first && identical(left.second, right.second);
            });
    case JSONValue::Kind::null:
        return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto fast = JSONTextReader::read(text);
    if (!fast) {
        return 0;
    }
    const nlohmann::json library = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (library.is_discarded() || !identical(*fast, JSONValue::fromJson(library))) {
        std::abort();
    }
    return 0;
}
