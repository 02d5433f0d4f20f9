#include "Platform/JsonFields.h"

#include "Platform/JsonDecodeError.h"
#include "Platform/JsonEncodeError.h"
#include "Platform/UuidText.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>

namespace JsonFields {

namespace {

std::optional<int64_t> integralNumber(const nlohmann::json& value) {
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        return value.get<int64_t>();
    }
    if (value.is_number_unsigned()) {
        const uint64_t u = value.get<uint64_t>();
        if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
            return static_cast<int64_t>(u);
        }
        return std::nullopt;
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (std::isfinite(d) && std::trunc(d) == d && d >= -9223372036854775808.0 &&
            d < 9223372036854775808.0) {
            return static_cast<int64_t>(d);
        }
    }
    return std::nullopt;
}

// The value a conversion found; none refuses the member.
template <typename T>
T accepted(std::optional<T> converted, const char* key, const char* expected) {
    if (!converted) {
        refuse(key, expected);
    }
    return *std::move(converted);
}

} // namespace

void refuse(const char* key, const char* expected) {
    throw JsonDecodeError("key \"" + std::string(key) + "\": expected " + expected);
}

nlohmann::json number(double value) {
    if (!std::isfinite(value)) {
        throw JsonEncodeError("a number that is not finite cannot be written as JSON");
    }
    // -0.0 stays a float so that its sign survives; any other integral value within
    // the 64-bit range converts exactly.
    if (std::trunc(value) == value && value >= -9223372036854775808.0 &&
        value < 9223372036854775808.0 && !(value == 0.0 && std::signbit(value))) {
        return static_cast<int64_t>(value);
    }
    return value;
}

// Encoded straight into the file's string; a project writes a bookmark for every version.
nlohmann::json base64(const QByteArray& bytes) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto size = static_cast<size_t>(bytes.size());
    std::string text;
    text.reserve((size + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const uint32_t group = uint32_t{data[i]} << 16 | uint32_t{data[i + 1]} << 8 | data[i + 2];
        text += alphabet[group >> 18];
        text += alphabet[(group >> 12) & 0x3F];
        text += alphabet[(group >> 6) & 0x3F];
        text += alphabet[group & 0x3F];
    }
    if (size - i == 1) {
        const uint32_t group = uint32_t{data[i]} << 16;
        text += alphabet[group >> 18];
        text += alphabet[(group >> 12) & 0x3F];
        text += "==";
    } else if (size - i == 2) {
        const uint32_t group = uint32_t{data[i]} << 16 | uint32_t{data[i + 1]} << 8;
        text += alphabet[group >> 18];
        text += alphabet[(group >> 12) & 0x3F];
        text += alphabet[(group >> 6) & 0x3F];
        text += '=';
    }
    return text;
}

// Texts in files are mostly ASCII, which is its own UTF-8: copied unit by unit into the string
// rather than encoded into a byte array that is then copied again.
nlohmann::json text(const QString& value) {
    std::string utf8(static_cast<size_t>(value.size()), '\0');
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t unit = value[i].unicode();
        if (unit >= 0x80) {
            return value.toStdString();
        }
        utf8[static_cast<size_t>(i)] = static_cast<char>(unit);
    }
    return utf8;
}

nlohmann::json uuid(const QUuid& id) {
    return uuidUtf8Text(id);
}

const nlohmann::json& object(const nlohmann::json& json, const char* what) {
    if (!json.is_object()) {
        throw JsonDecodeError(std::string(what) + ": expected an object");
    }
    return json;
}

const nlohmann::json& requiredMember(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) {
        throw JsonDecodeError("missing key \"" + std::string(key) + "\"");
    }
    return *found;
}

const nlohmann::json* optionalMember(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return nullptr;
    }
    return &*found;
}

void read(const nlohmann::json& value, const char* key, bool& out) {
    if (!value.is_boolean()) {
        refuse(key, "a Boolean");
    }
    out = value.get<bool>();
}

void read(const nlohmann::json& value, const char* key, double& out) {
    if (!value.is_number()) {
        refuse(key, "a number");
    }
    out = value.get<double>();
}

void read(const nlohmann::json& value, const char* key, int64_t& out) {
    out = accepted(integralNumber(value), key, "an integer");
}

void read(const nlohmann::json& value, const char* key, QString& out) {
    if (!value.is_string()) {
        refuse(key, "a string");
    }
    out = QString::fromStdString(value.get_ref<const std::string&>());
}

void read(const nlohmann::json& value, const char* key, QUuid& out) {
    if (!value.is_string()) {
        refuse(key, "a string");
    }
    out = accepted(uuidFromText(std::string_view(value.get_ref<const std::string&>())), key,
                   "a UUID");
}

void read(const nlohmann::json& value, const char* key, QByteArray& out) {
    if (!value.is_string()) {
        refuse(key, "a Base64 string");
    }
    out = accepted(decodeBase64(value.get_ref<const std::string&>()), key, "valid Base64");
}

// Files hold Base64 as an encoder writes it: the standard alphabet, padded to whole groups of
// four, on one line. Qt's decoder alone would also take text without its padding and text
// whose last character carries bits no encoder sets. The text an encoder writes for some bytes
// is checked here by its form, without encoding the bytes again: whole groups of four, "=" only
// as the padding of the last group, and no bits set beyond the data in the last character
// before the padding.
std::optional<QByteArray> decodeBase64(const std::string& text) {
    // The value of each digit of the standard alphabet; -1 for every other byte.
    static constexpr std::array<int8_t, 256> values = [] {
        std::array<int8_t, 256> table{};
        table.fill(-1);
        constexpr char alphabet[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int8_t value = 0; value < 64; ++value) {
            table[static_cast<unsigned char>(alphabet[value])] = value;
        }
        return table;
    }();
    const auto value = [&](char digit) { return values[static_cast<unsigned char>(digit)]; };
    const size_t length = text.size();
    if (length % 4 != 0) {
        return std::nullopt;
    }
    size_t padding = 0;
    if (length > 0 && text[length - 1] == '=') {
        padding = text[length - 2] == '=' ? 2 : 1;
    }
    const size_t digits = length - padding;
    for (size_t i = 0; i < digits; ++i) {
        if (value(text[i]) < 0) {
            return std::nullopt;
        }
    }
    // One padding character leaves two spare bits in the last digit, two leave four.
    if (padding > 0 && (value(text[digits - 1]) & (padding == 1 ? 0x03 : 0x0F)) != 0) {
        return std::nullopt;
    }
    if (length == 0) {
        return QByteArray::fromBase64(QByteArray::fromRawData(text.data(), 0));
    }
    // Every four digits give three bytes; the padding stands for the bytes the last group lacks.
    QByteArray bytes(static_cast<qsizetype>(length / 4 * 3 - padding), Qt::Uninitialized);
    char* out = bytes.data();
    uint32_t group = 0;
    for (size_t i = 0; i < length; ++i) {
        group = group << 6 | static_cast<uint32_t>(i < digits ? value(text[i]) : 0);
        if (i % 4 == 3) {
            const char three[] = {static_cast<char>(group >> 16), static_cast<char>(group >> 8),
                                  static_cast<char>(group)};
            const size_t count = i + 1 == length ? 3 - padding : 3;
            for (size_t k = 0; k < count; ++k) {
                *out++ = three[k];
            }
            group = 0;
        }
    }
    return bytes;
}

} // namespace JsonFields
