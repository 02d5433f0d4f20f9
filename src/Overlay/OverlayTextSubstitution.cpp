/*
 * Fills brace tokens in a watermark text from a context holding a file name, a date and a locale.
 * The text is walked by grapheme cluster, each name found between braces is looked up, and
 * whatever the lookup does not know is copied through. Dates are formatted in the context's locale
 * on the way. Nothing is kept between calls.
 */
#include "Overlay/OverlayTextSubstitution.h"

#include "Platform/LocaleDateText.h"

#include <QTextBoundaryFinder>

namespace {

// The grapheme clusters of a text, as (start, length) pairs.
QList<std::pair<qsizetype, qsizetype>> graphemes(const QString& text) {
    QList<std::pair<qsizetype, qsizetype>> clusters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = finder.toNextBoundary();
        // The finder returns -1 once it has no further boundary; taking the rest of the text as
        // one cluster keeps the loop moving and ends it.
        if (end <= start) {
            end = text.size();
        }
        clusters.append({start, end - start});
        start = end;
    }
    return clusters;
}

} // namespace

OverlayTextSubstitution::Context
OverlayTextSubstitution::Context::current(std::optional<QString> filename) {
    return Context{std::move(filename), QDateTime::currentDateTime(), QLocale::system()};
}

bool OverlayTextSubstitution::Context::operator==(const Context& other) const {
    return filename == other.filename && locale == other.locale &&
           date.toLocalTime().date() == other.date.toLocalTime().date();
}

QString OverlayTextSubstitution::mediumDate(const QDateTime& date, const QLocale& locale) {
    return LocaleDateText::format(date, locale, LocaleDateText::Style::medium,
                                  LocaleDateText::Style::none);
}

std::optional<QString> OverlayTextSubstitution::value(const QString& name, const Context& context) {
    if (name == u"filename") {
        return context.filename;
    }
    if (name == u"date") {
        return mediumDate(context.date, context.locale);
    }
    return std::nullopt;
}

QString OverlayTextSubstitution::apply(const QString& text, const Context& context) {
    if (!text.contains(u'{')) {
        return text;
    }
    const auto clusters = graphemes(text);
    // A brace followed by a combining mark forms a longer cluster, so it counts as ordinary text.
    const auto is = [&](qsizetype index, QChar character) {
        return clusters[index].second == 1 && text[clusters[index].first] == character;
    };
    QString result;
    result.reserve(text.size());
    qsizetype index = 0;
    while (index < clusters.size()) {
        const auto [start, length] = clusters[index];
        if (!is(index, u'{')) {
            result += QStringView(text).mid(start, length);
            ++index;
            continue;
        }
        qsizetype close = index + 1;
        while (close < clusters.size() && !is(close, u'}')) {
            ++close;
        }
        // Without a closing brace only the "{" is copied, and the scan resumes right after it.
        if (close == clusters.size()) {
            result += u'{';
            ++index;
            continue;
        }
        // Cluster indexes become UTF-16 offsets here: in "a{date}" the braces start at 1 and 6, so
        // the name is mid(2, 4).
        const qsizetype nameStart = start + 1;
        const QString name = text.mid(nameStart, clusters[close].first - nameStart);
        // A context without a file name also gives none, so "{filename}" then stays in the text.
        if (const auto replacement = value(name, context)) {
            result += *replacement;
        } else {
            const qsizetype end = clusters[close].first + 1;
            result += QStringView(text).mid(start, end - start);
        }
        index = close + 1;
    }
    return result;
}
