#pragma once

#include <QString>
#include <vector>

// Where the user-perceived characters (extended grapheme clusters) of a text begin and end, as
// UTF-16 offsets. A carriage return followed by a line feed is one character, as are a letter
// and the combining marks after it, so a line feed or a marker sign that belongs to a larger
// character is not one on its own. The text is not kept: the caller keeps it alive and unchanged.
class GraphemeBoundaries {
public:
    explicit GraphemeBoundaries(const QString& text);

    // Offsets 0 and the text's length are boundaries, also of an empty text.
    bool isBoundary(qsizetype offset) const;
    // The end of the character that begins at offset (a boundary before the end).
    qsizetype next(qsizetype offset) const;
    // The beginning of the character that ends at offset (a boundary after the start).
    qsizetype previous(qsizetype offset) const;

private:
    std::vector<bool> m_boundary;
};
