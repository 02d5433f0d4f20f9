#pragma once

#include "Help/HelpBlock.h"

#include <QString>
#include <optional>

// Reads the small, line-based Markdown of the help files: "# " titles, "## " subheadings,
// paragraphs, "- " bullets, "1. " numbered items, "> " one-line notes and "---" dividers, with
// **bold**, `code` and automatic links inside. Every line is judged alone by its first
// characters; there is no nesting, indentation or escaping, and whatever is not recognised is
// shown as written. It works on user-perceived characters, so a help file with CR LF line ends
// is one line.
class HelpMarkdown {
public:
    HelpMarkdown() = delete;

    static HelpBlocks parse(const QString& text);
    // The first line's text after "# ", trimmed of spaces and tabs; none when the first line is
    // not a title or the title is empty.
    static std::optional<QString> title(const QString& text);
    static HelpInlines inlines(const QString& text);

    // The text cut at every line feed that is a character of its own.
    static QStringList lines(const QString& text);
    // Spaces and tabs: the tab and every Unicode space separator.
    static bool isWhiteSpace(char32_t codePoint);

private:
    enum class LineKind { blank, divider, title, subheading, bullet, note, numbered, text };
    struct LineForm {
        LineKind kind;
        QString content;
    };

    static LineForm form(const QString& line);
    // The length of the numbered-list marker (its numerals and full stop) at the line's start.
    static std::optional<qsizetype> orderedMarkerRange(const QString& line);
};
