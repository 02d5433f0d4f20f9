#pragma once

#include "Platform/JSONValue.h"

#include <optional>
#include <string_view>

// Reads JSON text straight into a tree, in one pass and without the JSON library's event
// machinery, which spends more on each character than a large project file can afford.
//
// It takes only what it can read exactly as the library does, building the very tree the
// library's reader would: anything it does not take (text that is not JSON, a byte order mark, a
// "\u" escape of a surrogate, a number whose value needs more than the fast conversions give,
// nesting deeper than JSONValue::maximumDepth) gives none, and the caller leaves the text to
// the library, which then decides and words any error.
struct JSONTextReader {
    static std::optional<JSONValue> read(std::string_view text);
};
