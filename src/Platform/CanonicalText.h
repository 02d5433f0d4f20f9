#pragma once

#include <QString>
#include <string>
#include <string_view>

// Texts compared as a reader sees them. A letter with a mark can be stored precomposed (é) or
// as the base letter followed by a combining mark (e + U+0301), as names copied from another
// system often are; both spellings are one text. Comparisons go through the composed form
// (Unicode normalization form C); the texts themselves are kept as they were given.
namespace CanonicalText {

// The composed form. Plain ASCII is already composed and comes back unchanged; bytes that are
// not UTF-8 come back unchanged too, since no composition applies to them.
QString composed(const QString& text);
std::string composed(std::string_view text);

// Plain ASCII, which is its own composed form.
bool isAscii(std::string_view text);

// Whether the texts are equal in their composed forms.
bool equal(const QString& a, const QString& b);
bool equal(std::string_view a, std::string_view b);

// The member of a map keyed by UTF-8 texts whose key is canonically equal to `key`, or end():
// the one spelled exactly as asked wins, then the one spelled composed, then the last in key
// order. Any map with text keys will do, so that the program's own JSON trees and the JSON
// library's find their members by the same rule.
template <class Members>
auto findKey(Members& members, std::string_view key) {
    // Lookups run for every member of every object read; a map that compares keys with views
    // is asked without making a string.
    const auto spelled = [&](std::string_view text) {
        if constexpr (requires { typename Members::key_compare::is_transparent; }) {
            return members.find(text);
        } else {
            return members.find(std::string(text));
        }
    };
    if (const auto exact = spelled(key); exact != members.end()) {
        return exact;
    }
    // Plain ASCII is its own composed form.
    std::string composedKey;
    std::string_view wanted = key;
    if (!isAscii(key)) {
        composedKey = composed(key);
        wanted = composedKey;
        if (wanted != key) {
            if (const auto found = spelled(wanted); found != members.end()) {
                return found;
            }
        }
    }
    // Only a key with letters beyond ASCII can be another spelling of the wanted one.
    auto chosen = members.end();
    for (auto candidate = members.begin(); candidate != members.end(); ++candidate) {
        if (!isAscii(candidate->first) && composed(candidate->first) == wanted) {
            chosen = candidate;
        }
    }
    return chosen;
}

} // namespace CanonicalText
