#pragma once

#include <QString>

// Texts that go into one-line logs.
namespace LogText {

// The text with every control character (C0, DEL, C1 and the Unicode line and paragraph
// separators) written as an escape ("\n", "\r", "\t", "\x1b", "\u2028"), so that a name a
// user or a file chose cannot break a log line or forge another one.
QString escapingControlCharacters(const QString& text);

} // namespace LogText
