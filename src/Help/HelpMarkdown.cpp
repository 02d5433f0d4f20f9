/*
 * Reads help text on two levels: each line is classified by its form, and the content of most
 * blocks is then split into inline runs. Paragraph lines, bullets and numbered items gather in
 * buffers that are written out when a line of another form arrives, so blocks keep the order of
 * the source. Inline parsing cuts out code and bold and hands the plain stretches between them to
 * HelpAutolink. The title reader applies the same line break and marker rules to the first line
 * alone.
 */
#include "Help/HelpMarkdown.h"

#include "Help/GraphemeBoundaries.h"
#include "Help/HelpAutolink.h"

#include <QStringList>
#include <QTextBoundaryFinder>

namespace {

// Whether the line begins with the prefix and the prefix ends a character: "# " followed by a
// combining mark is a number sign and a marked space, not a title marker.
bool beginsWith(const QString& line, QLatin1String prefix) {
    if (!line.startsWith(prefix)) {
        return false;
    }
    if (line.size() == prefix.size()) {
        return true;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line);
    finder.setPosition(prefix.size());
    return finder.isAtBoundary();
}

// The character at offset is exactly the one given, with nothing combined into it.
bool isSingle(const QString& text, const GraphemeBoundaries& boundaries, qsizetype offset,
              QChar wanted) {
    // The range test comes first because callers may pass the end of the text: for the line "1."
    // the space is looked for at offset 2, which is the line's size.
    return offset < text.size() && text.at(offset) == wanted &&
           boundaries.next(offset) == offset + 1;
}

// The offset must lie inside the text. An unpaired surrogate is returned as its own value.
char32_t firstCodePoint(const QString& text, qsizetype offset) {
    const QChar first = text.at(offset);
    if (first.isHighSurrogate() && offset + 1 < text.size() &&
        text.at(offset + 1).isLowSurrogate()) {
        return QChar::surrogateToUcs4(first, text.at(offset + 1));
    }
    return first.unicode();
}

} // namespace

bool HelpMarkdown::isWhiteSpace(char32_t codePoint) {
    // The no-break space counts as white space here; line feeds and carriage returns do not.
    return codePoint == U'\t' || QChar::category(codePoint) == QChar::Separator_Space;
}

QStringList HelpMarkdown::lines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        // A carriage return and the line feed after it are one character, which is not a line
        // feed: such a file reads as one line.
        if (text.at(at) == QLatin1Char('\n') && (at == 0 || text.at(at - 1) != QLatin1Char('\r'))) {
            lines.push_back(text.mid(start, at - start));
            start = at + 1;
        }
    }
    // What follows the last break is a line even when empty: "a\nb\n" gives "a", "b" and "", and
    // an empty text gives one empty line.
    lines.push_back(text.mid(start));
    return lines;
}

std::optional<qsizetype> HelpMarkdown::orderedMarkerRange(const QString& line) {
    // Most lines are prose: no need to find their characters.
    if (line.isEmpty() || !QChar::isNumber(firstCodePoint(line, 0))) {
        return std::nullopt;
    }
    const GraphemeBoundaries boundaries(line);
    qsizetype at = 0;
    int numerals = 0;
    // Any Unicode number counts, not only 0 to 9. In "12. Save" the loop stops at offset 2, the
    // full stop, and the space is then found at offset 3.
    while (at < line.size() && QChar::isNumber(firstCodePoint(line, at))) {
        ++numerals;
        at = boundaries.next(at);
    }
    if (at >= line.size() || numerals < 1 || !isSingle(line, boundaries, at, QLatin1Char('.'))) {
        return std::nullopt;
    }
    if (!isSingle(line, boundaries, at + 1, QLatin1Char(' '))) {
        return std::nullopt;
    }
    return at + 1;
}

HelpMarkdown::LineForm HelpMarkdown::form(const QString& line) {
    const QList<uint> codePoints = line.toUcs4();
    // An empty line is blank too, since the test holds for no code points at all.
    if (std::all_of(codePoints.begin(), codePoints.end(),
                    [](uint codePoint) { return isWhiteSpace(codePoint); })) {
        return {LineKind::blank, {}};
    }
    // The whole line must match: "--- " with a trailing space is ordinary text.
    if (line == QLatin1String("---")) {
        return {LineKind::divider, {}};
    }
    if (beginsWith(line, QLatin1String("# "))) {
        return {LineKind::title, line.mid(2)};
    }
    if (beginsWith(line, QLatin1String("## "))) {
        return {LineKind::subheading, line.mid(3)};
    }
    if (beginsWith(line, QLatin1String("- "))) {
        return {LineKind::bullet, line.mid(2)};
    }
    if (beginsWith(line, QLatin1String("> "))) {
        return {LineKind::note, line.mid(2)};
    }
    if (const auto marker = orderedMarkerRange(line)) {
        return {LineKind::numbered, line.mid(*marker)};
    }
    return {LineKind::text, line};
}

HelpBlocks HelpMarkdown::parse(const QString& text) {
    HelpBlocks blocks;
    QStringList paragraph;
    std::vector<HelpInlines> bullets;
    std::vector<HelpInlines> numbered;

    const auto flushParagraph = [&] {
        if (!paragraph.isEmpty()) {
            // Lines are joined before the inline markup is read, so bold or code may open on one
            // source line and close on the next.
            blocks.push_back(HelpBlock::paragraph(inlines(paragraph.join(QLatin1Char(' ')))));
            paragraph.clear();
        }
    };
    const auto flushBullets = [&] {
        if (!bullets.empty()) {
            blocks.push_back(HelpBlock::bulleted(std::exchange(bullets, {})));
        }
    };
    const auto flushNumbered = [&] {
        if (!numbered.empty()) {
            blocks.push_back(HelpBlock::numbered(std::exchange(numbered, {})));
        }
    };
    // At most one of the three buffers holds anything, because each line that fills one first
    // empties the other two. The order of the calls therefore does not affect the result.
    const auto flushAll = [&] {
        flushParagraph();
        flushBullets();
        flushNumbered();
    };

    for (const QString& line : lines(text)) {
        LineForm form = HelpMarkdown::form(line);
        switch (form.kind) {
        case LineKind::blank:
            flushAll();
            break;
        case LineKind::divider:
            flushAll();
            blocks.push_back(HelpBlock::divider());
            break;
        case LineKind::title:
            flushAll();
            blocks.push_back(HelpBlock::makeTitle(std::move(form.content)));
            break;
        case LineKind::subheading:
            flushAll();
            blocks.push_back(HelpBlock::subheading(inlines(form.content)));
            break;
        // The bullets gathered so far are not flushed, so neighbouring items share one list. A
        // blank line ends it: "- a", "- b", "", "- c" gives two lists.
        case LineKind::bullet:
            flushParagraph();
            flushNumbered();
            bullets.push_back(inlines(form.content));
            break;
        case LineKind::note:
            flushAll();
            blocks.push_back(HelpBlock::note(inlines(form.content)));
            break;
        case LineKind::numbered:
            flushParagraph();
            flushBullets();
            numbered.push_back(inlines(form.content));
            break;
        // Text after a list item starts a new paragraph; it does not continue the item.
        case LineKind::text:
            flushBullets();
            flushNumbered();
            paragraph.push_back(line);
            break;
        }
    }
    // The last paragraph or list has no later line to push it out.
    flushAll();
    return blocks;
}

std::optional<QString> HelpMarkdown::title(const QString& text) {
    // The same break rule as in lines(), stopping at the first break instead of cutting up the
    // whole text.
    const qsizetype firstBreak = [&] {
        for (qsizetype at = 0; at < text.size(); ++at) {
            if (text.at(at) == QLatin1Char('\n') &&
                (at == 0 || text.at(at - 1) != QLatin1Char('\r'))) {
                return at;
            }
        }
        return text.size();
    }();
    const QString first = text.left(firstBreak);
    if (!beginsWith(first, QLatin1String("# "))) {
        return std::nullopt;
    }
    const QList<uint> codePoints = first.mid(2).toUcs4();
    auto begin = codePoints.begin();
    auto end = codePoints.end();
    while (begin != end && isWhiteSpace(*begin)) {
        ++begin;
    }
    while (end != begin && isWhiteSpace(*(end - 1))) {
        --end;
    }
    // A marker followed only by white space counts as no title. Returning here also ensures that
    // begin points at an element when it is dereferenced below.
    if (begin == end) {
        return std::nullopt;
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(&*begin), end - begin);
}

HelpInlines HelpMarkdown::inlines(const QString& text) {
    HelpInlines runs;
    const GraphemeBoundaries boundaries(text);
    const qsizetype size = text.size();
    // Start of the text not yet turned into runs. It moves past each code or bold run, and
    // everything from it up to the next run is plain.
    qsizetype plainStart = 0;
    const auto flushPlain = [&](qsizetype end) {
        // An empty stretch is skipped because HelpAutolink returns a text run even for empty
        // input. An empty text thus gives no runs.
        if (end > plainStart) {
            const HelpInlines linked = HelpAutolink::split(text.mid(plainStart, end - plainStart));
            runs.insert(runs.end(), linked.begin(), linked.end());
        }
    };
    const auto single = [&](qsizetype at, char wanted) {
        return isSingle(text, boundaries, at, QLatin1Char(wanted));
    };

    qsizetype at = 0;
    while (at < size) {
        const qsizetype after = boundaries.next(at);
        if (single(at, '`')) {
            qsizetype close = after;
            while (close < size && !single(close, '`')) {
                close = boundaries.next(close);
            }
            // In "a `b` c" the opening mark is at 2 and the closing one at 4, so "b" becomes code
            // and scanning resumes at 5. Asterisks inside code stay as written. Without a closing
            // mark the backtick remains plain and the text after it is still searched for markup.
            if (close < size) {
                flushPlain(at);
                runs.push_back(HelpInline::code(text.mid(after, close - after)));
                at = boundaries.next(close);
                plainStart = at;
                continue;
            }
        } else if (single(at, '*') && single(after, '*') && boundaries.next(after) < size) {
            // For "**a**" the content starts at 2, the closing pair is found at 3 and scanning
            // resumes at 5. The content is taken literally, so backticks inside bold are shown.
            const qsizetype contentStart = boundaries.next(after);
            qsizetype close = contentStart;
            while (close < size && !(single(close, '*') && single(boundaries.next(close), '*'))) {
                close = boundaries.next(close);
            }
            if (close < size) {
                flushPlain(at);
                runs.push_back(HelpInline::bold(text.mid(contentStart, close - contentStart)));
                at = boundaries.next(boundaries.next(close));
                plainStart = at;
                continue;
            }
        }
        at = after;
    }
    flushPlain(size);
    return runs;
}
