#pragma once

#include "Platform/JSONValue.h"
#include "Platform/JsonEncodeError.h"

#include <QByteArray>
#include <QDateTime>
#include <expected>

// The JSON forms of project files: sorted keys, pretty printed, "/" not escaped, dates as
// ISO 8601 text in UTC with whole seconds.
struct OrsanProjectCoding {
    // The bytes of a project file for a tree.
    static std::expected<QByteArray, JsonEncodeError> fileBytes(const JSONValue& tree);

    // The tree of any value with a to_json, as a file holding it would read back. Throws
    // JsonEncodeError.
    template <class T>
    static JSONValue tree(const T& value) {
        return JSONValue::encode(value);
    }
    // "2024-03-05T14:07:09Z".
    static JSONValue tree(const QDateTime& date);

    // A value read from a tree by its type's own reader. Throws JsonDecodeError.
    template <class T>
    static T value(const JSONValue& tree) {
        return tree.decode<T>();
    }
    // A date from ISO 8601 text ("Z" or an offset, no fractional seconds); none for anything
    // else.
    static std::optional<QDateTime> date(const JSONValue& tree);
};
