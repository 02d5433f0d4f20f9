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

} // namespace CanonicalText
