#pragma once

#include "Help/HelpInline.h"

#include <QString>

// Turns the web addresses, e-mail addresses and bare domain names of a plain run into links.
// There is no word boundary: a bare domain may begin or end inside a longer word, so
// "docs.community" links "docs.com". Punctuation that usually closes a sentence or a bracket is
// not part of a link's end.
class HelpAutolink {
public:
    HelpAutolink() = delete;

    // Text and link runs that together hold the input unchanged; one text run for an empty input.
    static HelpInlines split(const QString& text);
    // Whether a code point is dropped from the end of a found address.
    static bool isTrailing(char32_t codePoint);
};
