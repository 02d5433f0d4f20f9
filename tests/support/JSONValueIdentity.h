#pragma once

#include "Platform/JSONValue.h"

#include <algorithm>
#include <cstring>

// Equal down to the bytes: the same cases, the same key and text bytes, the same bits of each
// double (so -0.0 is not 0.0), members in the same order.
inline bool identicalJSONValues(const JSONValue& a, const JSONValue& b) {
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
                          b.arrayValue()->end(), identicalJSONValues);
    case JSONValue::Kind::object:
        return std::equal(
            a.objectValue()->begin(), a.objectValue()->end(), b.objectValue()->begin(),
            b.objectValue()->end(), [](const auto& left, const auto& right) {
                return left.first == right.first && identicalJSONValues(left.second, right.second);
            });
    case JSONValue::Kind::null:
        return true;
    }
    return false;
}
