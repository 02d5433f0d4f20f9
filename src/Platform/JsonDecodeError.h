#pragma once

#include <stdexcept>
#include <string>

// Thrown by the typed from_json functions when a document does not have the
// shape of the value; the reader of the enclosing document turns it into its
// own error.
struct JsonDecodeError : std::runtime_error {
    explicit JsonDecodeError(const std::string& what)
        : std::runtime_error(what) {}
};
