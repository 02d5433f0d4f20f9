#pragma once

#include <stdexcept>
#include <string>

// Thrown when a value cannot be written as JSON (a number that is not finite):
// JSON has no text for NaN or infinity, and writing a substitute such as null
// would silently change the document.
struct JsonEncodeError : std::runtime_error {
    explicit JsonEncodeError(const std::string& what)
        : std::runtime_error(what) {}
};
