// The direct JSON reader must read every text it takes exactly as the library reads it: the
// library accepts the text too and its tree is the same down to the bytes of each key and text,
// the case of each number and the bits of each double.
#include "Platform/JSONTextReader.h"
#include "support/JSONValueIdentity.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto fast = JSONTextReader::read(text);
    if (!fast) {
        // Nothing read to compare with the library's reading.
        return -1;
    }
    const nlohmann::json library = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (library.is_discarded() || !identicalJSONValues(*fast, JSONValue::fromJson(library))) {
        std::abort();
    }
    return 0;
}
