/*
 * Parses a JSON text by recursive descent, in one forward pass with a single cursor that stays at
 * or before the end. document() wants one value with nothing but white space around it.
 * readValue() picks a reader by the first character, and readObject() and readArray() call back
 * into it one level deeper. A failure travels up through every caller as nullopt, so no partial
 * value comes out. That result covers broken JSON as well as valid JSON left to the library, such
 * as surrogate escapes.
 */
#include "Platform/JSONTextReader.h"

#include "Platform/HexDigit.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>
#include <utility>

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The length of the UTF-8 sequence that starts at `at` and begins with a byte beyond ASCII, or 0
// where the library refuses it: overlong forms, surrogates and code points beyond U+10FFFF are
// not UTF-8.
int sequenceLength(const char* at, const char* end) {
    // Tests that byte i lies before the end and within a range. The bound is checked before the
    // byte is read, so a sequence cut off by the end of the text is refused.
    const auto within = [&](int i, unsigned low, unsigned high) {
        if (end - at <= i) {
            return false;
        }
        const auto byte = static_cast<unsigned char>(at[i]);
        return byte >= low && byte <= high;
    };
    const auto lead = static_cast<unsigned char>(at[0]);
    // C0 and C1 are left out because they could only begin overlong forms of ASCII characters.
    if (lead >= 0xC2 && lead <= 0xDF) {
        return within(1, 0x80, 0xBF) ? 2 : 0;
    }
    // A second byte below A0 would encode a code point under U+0800, which fits in two bytes.
    if (lead == 0xE0) {
        return within(1, 0xA0, 0xBF) && within(2, 0x80, 0xBF) ? 3 : 0;
    }
    if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
        return within(1, 0x80, 0xBF) && within(2, 0x80, 0xBF) ? 3 : 0;
    }
    // A second byte above 9F would reach the surrogates, which start at U+D800.
    if (lead == 0xED) {
        return within(1, 0x80, 0x9F) && within(2, 0x80, 0xBF) ? 3 : 0;
    }
    // A second byte below 90 would encode a code point under U+10000, which fits in three bytes.
    if (lead == 0xF0) {
        return within(1, 0x90, 0xBF) && within(2, 0x80, 0xBF) && within(3, 0x80, 0xBF) ? 4 : 0;
    }
    if (lead >= 0xF1 && lead <= 0xF3) {
        return within(1, 0x80, 0xBF) && within(2, 0x80, 0xBF) && within(3, 0x80, 0xBF) ? 4 : 0;
    }
    // A second byte above 8F would go beyond U+10FFFF.
    if (lead == 0xF4) {
        return within(1, 0x80, 0x8F) && within(2, 0x80, 0xBF) && within(3, 0x80, 0xBF) ? 4 : 0;
    }
    // Left over are stray continuation bytes, C0, C1 and F5 to FF, none of which can start a
    // sequence.
    return 0;
}

// A code point below U+10000 that is no surrogate, as UTF-8.
void appendUtf8(std::string& out, unsigned codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// Files are written with sorted keys, so a member usually goes at the end of the map.
void place(JSONValue::Object& members, std::string&& key, JSONValue&& value) {
    // A key greater than the last one belongs at the end, and the hint spares the search for its
    // place. With "a" and "c" present, "d" goes this way, while "b" or a second "c" takes the
    // other branch.
    if (members.empty() || members.rbegin()->first < key) {
        members.emplace_hint(members.end(), std::move(key), std::move(value));
    } else {
        // A repeated key keeps the last value, as with the library.
        members.insert_or_assign(std::move(key), std::move(value));
    }
}

// Holds the cursor for one parse. The text must outlive the reader, and document() can be called
// once only, as it uses the cursor up.
class Reader {
public:
    explicit Reader(std::string_view text)
        : m_at(text.data())
        , m_end(text.data() + text.size()) {}

    std::optional<JSONValue> document() {
        skipWhiteSpace();
        std::optional<JSONValue> value = readValue(0);
        if (!value) {
            return std::nullopt;
        }
        skipWhiteSpace();
        // Anything after the value fails the whole text, so "1 2" and "012" are refused; for the
        // latter the number ends after its leading zero.
        if (m_at != m_end) {
            return std::nullopt;
        }
        return value;
    }

private:
    void skipWhiteSpace() {
        while (m_at != m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t')) {
            ++m_at;
        }
    }

    bool take(char c) {
        if (m_at != m_end && *m_at == c) {
            ++m_at;
            return true;
        }
        return false;
    }

    // `depth` counts the arrays and objects around the value.
    std::optional<JSONValue> readValue(int depth) {
        if (m_at == m_end) {
            return std::nullopt;
        }
        switch (*m_at) {
        case '{':
            return readObject(depth);
        case '[':
            return readArray(depth);
        case '"': {
            std::string text;
            if (!readString(text)) {
                return std::nullopt;
            }
            return JSONValue::string(std::move(text));
        }
        case 't':
            return readLiteral("true", JSONValue::boolean(true));
        case 'f':
            return readLiteral("false", JSONValue::boolean(false));
        case 'n':
            return readLiteral("null", JSONValue::null());
        // Characters that start no value end up here too; readNumber() refuses whatever is neither
        // a minus sign nor a digit.
        default:
            return readNumber();
        }
    }

    std::optional<JSONValue> readLiteral(std::string_view word, JSONValue value) {
        // The remaining length is compared first so that the view never extends past the end of
        // the text.
        if (static_cast<size_t>(m_end - m_at) < word.size() ||
            std::string_view(m_at, word.size()) != word) {
            return std::nullopt;
        }
        m_at += word.size();
        return value;
    }

    std::optional<JSONValue> readObject(int depth) {
        // Bounds the recursion and with it the stack. The outermost container has depth 0, so
        // exactly maximumDepth containers may be nested, and the innermost may still hold plain
        // values.
        if (depth >= JSONValue::maximumDepth) {
            return std::nullopt;
        }
        ++m_at;
        JSONValue::Object members;
        skipWhiteSpace();
        if (!take('}')) {
            while (true) {
                std::string key;
                // readString() skips its first character without looking at it, so the quote has
                // to be confirmed here.
                if (m_at == m_end || *m_at != '"' || !readString(key)) {
                    return std::nullopt;
                }
                skipWhiteSpace();
                if (!take(':')) {
                    return std::nullopt;
                }
                skipWhiteSpace();
                std::optional<JSONValue> value = readValue(depth + 1);
                if (!value) {
                    return std::nullopt;
                }
                place(members, std::move(key), *std::move(value));
                skipWhiteSpace();
                if (take('}')) {
                    break;
                }
                if (!take(',')) {
                    return std::nullopt;
                }
                // After a comma the loop requires another key, so a trailing comma as in {"a":1,}
                // is refused.
                skipWhiteSpace();
            }
        }
        JSONValue object = JSONValue::object({});
        // The finished map is swapped into an empty object, so the members are not copied.
        object.objectValue()->swap(members);
        return object;
    }

    std::optional<JSONValue> readArray(int depth) {
        if (depth >= JSONValue::maximumDepth) {
            return std::nullopt;
        }
        ++m_at;
        JSONValue::Array elements;
        skipWhiteSpace();
        if (!take(']')) {
            while (true) {
                // A trailing comma fails here: in "[1,]" the second pass meets "]", which
                // readNumber() does not accept.
                std::optional<JSONValue> value = readValue(depth + 1);
                if (!value) {
                    return std::nullopt;
                }
                elements.push_back(*std::move(value));
                skipWhiteSpace();
                if (take(']')) {
                    break;
                }
                if (!take(',')) {
                    return std::nullopt;
                }
                skipWhiteSpace();
            }
        }
        JSONValue array = JSONValue::array({});
        array.arrayValue()->swap(elements);
        return array;
    }

    // From the opening quote to past the closing one; runs without escapes are copied whole.
    bool readString(std::string& out) {
        ++m_at;
        // Start of the stretch not yet copied. For "a\nb" the "a" is appended at the backslash,
        // readEscape() adds the line feed, and the new run "b" is appended at the closing quote.
        const char* run = m_at;
        while (m_at != m_end) {
            const auto byte = static_cast<unsigned char>(*m_at);
            if (byte == '"') {
                out.append(run, m_at);
                ++m_at;
                return true;
            }
            if (byte == '\\') {
                out.append(run, m_at);
                if (!readEscape(out)) {
                    return false;
                }
                run = m_at;
            } else if (byte < 0x20) {
                return false;
            } else if (byte < 0x80) {
                ++m_at;
            } else {
                const int length = sequenceLength(m_at, m_end);
                if (length == 0) {
                    return false;
                }
                // The sequence is only checked and stepped over; its bytes are copied later with
                // the rest of the run.
                m_at += length;
            }
        }
        // The text ended before a closing quote.
        return false;
    }

    bool readEscape(std::string& out) {
        ++m_at;
        if (m_at == m_end) {
            return false;
        }
        // Moves past the escape letter before branching, so for "u" the cursor already stands on
        // the first of the four hex digits.
        switch (*m_at++) {
        case '"':
            out += '"';
            return true;
        case '\\':
            out += '\\';
            return true;
        case '/':
            out += '/';
            return true;
        case 'b':
            out += '\b';
            return true;
        case 'f':
            out += '\f';
            return true;
        case 'n':
            out += '\n';
            return true;
        case 'r':
            out += '\r';
            return true;
        case 't':
            out += '\t';
            return true;
        case 'u': {
            if (m_end - m_at < 4) {
                return false;
            }
            unsigned codePoint = 0;
            for (int i = 0; i < 4; ++i) {
                const int digit = hexDigitValue(m_at[i]);
                if (digit < 0) {
                    return false;
                }
                // Each digit shifts the earlier ones up by four bits: 00e9 goes through 0, 0, 0xE
                // and ends as 0xE9.
                codePoint = codePoint << 4 | static_cast<unsigned>(digit);
            }
            m_at += 4;
            // Surrogates, paired or alone, are left to the library.
            if (codePoint >= 0xD800 && codePoint <= 0xDFFF) {
                return false;
            }
            appendUtf8(out, codePoint);
            return true;
        }
        default:
            return false;
        }
    }

    void skipDigits() {
        while (m_at != m_end && isDigit(*m_at)) {
            ++m_at;
        }
    }

    // The number's text as JSON spells it; a number with a fraction or an exponent is a double,
    // any other one an integer when a signed 64-bit integer holds it. An integer beyond 64 bits
    // (the library turns it into a double) and a double out of range are left to the library.
    std::optional<JSONValue> readNumber() {
        const char* start = m_at;
        const bool negative = take('-');
        const char* digits = m_at;
        // A leading zero stands alone, so no further digits are taken after it.
        if (!take('0')) {
            if (m_at == m_end || !isDigit(*m_at)) {
                return std::nullopt;
            }
            skipDigits();
        }
        const char* digitsEnd = m_at;
        bool integral = true;
        if (take('.')) {
            integral = false;
            if (m_at == m_end || !isDigit(*m_at)) {
                return std::nullopt;
            }
            skipDigits();
        }
        // Only one exponent letter is consumed; the second take() runs just when the first found
        // nothing.
        if (take('e') || take('E')) {
            integral = false;
            if (!take('+')) {
                take('-');
            }
            if (m_at == m_end || !isDigit(*m_at)) {
                return std::nullopt;
            }
            skipDigits();
        }
        if (integral) {
            constexpr uint64_t largest = std::numeric_limits<uint64_t>::max();
            uint64_t magnitude = 0;
            for (const char* digit = digits; digit != digitsEnd; ++digit) {
                const auto value = static_cast<uint64_t>(*digit - '0');
                // Tests before multiplying that the next step still fits in 64 bits. At
                // 1844674407370955161 a following 5 gives the largest value and passes, while a 6
                // is refused.
                if (magnitude > (largest - value) / 10) {
                    return std::nullopt;
                }
                magnitude = magnitude * 10 + value;
            }
            constexpr auto signedLargest =
                static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
            if (negative) {
                if (magnitude > signedLargest + 1) {
                    return std::nullopt;
                }
                // The most negative integer has no positive counterpart in int64_t, so its
                // magnitude, 9223372036854775808, cannot be cast and negated like the others. "-0"
                // becomes the integer 0.
                return JSONValue::integer(magnitude == signedLargest + 1
                                              ? std::numeric_limits<int64_t>::min()
                                              : -static_cast<int64_t>(magnitude));
            }
            if (magnitude <= signedLargest) {
                return JSONValue::integer(static_cast<int64_t>(magnitude));
            }
            // What the library makes of an unsigned integer no signed one holds.
            return JSONValue::floating(static_cast<double>(magnitude));
        }
        double value = 0;
        // Reads from the sign onwards and ignores the locale, so the decimal point is always a
        // dot. The end must match the cursor, which shows that the whole spelling checked above
        // was converted.
        const auto [end, error] = std::from_chars(start, m_at, value);
        if (error != std::errc() || end != m_at || !std::isfinite(value)) {
            return std::nullopt;
        }
        return JSONValue::floating(value);
    }

    // The next unread character. Code that reads through it first makes sure that it has not
    // reached m_end.
    const char* m_at;
    const char* m_end;
};

} // namespace

std::optional<JSONValue> JSONTextReader::read(std::string_view text) {
    return Reader(text).document();
}
