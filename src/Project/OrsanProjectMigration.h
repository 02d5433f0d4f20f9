#pragma once

#include "Platform/JSONValue.h"
#include "Project/OrsanProjectError.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <vector>

// The upgrades of older project formats to the current one, one step per source version.
// There is one format so far, so the list is empty and every version below 1 is refused.
struct OrsanProjectMigration {
    struct Step {
        // The format version this step reads; it produces the next one.
        int64_t sourceVersion = 0;
        std::function<std::expected<JSONValue::Object, OrsanProjectError>(JSONValue::Object)>
            transform;
    };

    // Built once, never changed.
    static const std::vector<Step>& steps();

    // The object upgraded from the file's version to the current one: each version below 1
    // needs the first step that reads it, else the file is malformed.
    static std::expected<JSONValue::Object, OrsanProjectError>
    apply(const std::vector<Step>& steps, JSONValue::Object object, int64_t fromVersion);
};
