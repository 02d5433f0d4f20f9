/*
 * Splits a text into plain runs and links by searching it for web addresses, e-mail addresses and
 * bare domains. Each match is checked against character boundaries, stripped of closing
 * punctuation and turned into a URL; one that fails a step stays plain text.
 */
#include "Help/HelpAutolink.h"

#include "Help/GraphemeBoundaries.h"

#include <QRegularExpression>
#include <array>

namespace {

// A web address up to the first white space or angle bracket; an e-mail address; a bare domain
// with one of the endings people write without a scheme, and an optional path.
const QRegularExpression& addressPattern() {
    // At the same starting point the earlier alternative wins, so an e-mail address is not cut
    // down to a domain at its front. The Unicode option makes \s cover non-ASCII spaces too.
    static const QRegularExpression pattern(
        QStringLiteral(R"((?:https?://[^\s<>]+))"
                       R"(|(?:[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}))"
                       R"(|(?:(?:[A-Za-z0-9-]+\.)+(?:com|me|ru|org|net|io)(?:/[^\s]*)?))"),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

char32_t codePointAt(const QString& text, qsizetype offset) {
    const QChar first = text.at(offset);
    if (first.isHighSurrogate() && offset + 1 < text.size() &&
        text.at(offset + 1).isLowSurrogate()) {
        return QChar::surrogateToUcs4(first, text.at(offset + 1));
    }
    return first.unicode();
}

QString targetFor(const QString& address) {
    const QString lower = address.toLower();
    if (lower.startsWith(QLatin1String("http://")) || lower.startsWith(QLatin1String("https://"))) {
        return address;
    }
    // An "@" after a slash belongs to the path of a bare domain, which must get a web scheme and
    // not mailto.
    if (address.contains(QLatin1Char('@')) && !address.contains(QLatin1Char('/'))) {
        return QStringLiteral("mailto:") + address;
    }
    return QStringLiteral("https://") + address;
}

} // namespace

bool HelpAutolink::isTrailing(char32_t codePoint) {
    static constexpr std::array<char32_t, 11> trailing{U'.', U',', U';',      U':', U'!', U'?',
                                                       U')', U']', U'\u00BB', U'"', U'\''};
    return std::find(trailing.begin(), trailing.end(), codePoint) != trailing.end();
}

HelpInlines HelpAutolink::split(const QString& text) {
    const QRegularExpression& pattern = addressPattern();
    if (!pattern.isValid()) {
        return {HelpInline::plain(text)};
    }
    HelpInlines runs;
    std::optional<GraphemeBoundaries> boundaries;
    qsizetype cursor = 0;
    QRegularExpressionMatchIterator matches = pattern.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        // Built at the first match only, so text without an address skips the boundary scan.
        if (!boundaries) {
            boundaries.emplace(text);
        }
        const qsizetype start = match.capturedStart();
        qsizetype end = match.capturedEnd();
        // A match that cuts through a character (an address letter with a combining mark after
        // it) has no place in the text as the reader sees it.
        if (!boundaries->isBoundary(start) || !boundaries->isBoundary(end)) {
            continue;
        }
        // Strips one character per round: a match from 10 to 30 that ends in ")." shrinks to 29
        // and then 28.
        while (end > start) {
            const qsizetype last = boundaries->previous(end);
            if (!isTrailing(codePointAt(text, last))) {
                break;
            }
            end = last;
        }
        if (end == start) {
            continue;
        }
        const QString address = text.mid(start, end - start);
        const QUrl url(targetFor(address), QUrl::StrictMode);
        // The cursor has not moved, so a rejected match becomes part of the next plain run.
        if (!url.isValid() || url.isRelative()) {
            continue;
        }
        if (cursor < start) {
            runs.push_back(HelpInline::plain(text.mid(cursor, start - cursor)));
        }
        runs.push_back(HelpInline::link(address, url));
        // Set to the trimmed end, so the stripped punctuation opens the next plain run.
        cursor = end;
    }
    if (cursor < text.size()) {
        runs.push_back(HelpInline::plain(text.mid(cursor)));
    }
    // Only an empty text gets here without runs; callers still receive one.
    if (runs.empty()) {
        runs.push_back(HelpInline::plain(text));
    }
    return runs;
}
