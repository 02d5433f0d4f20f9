#include "Overlay/OverlayTextSubstitution.h"

#include <QTextBoundaryFinder>
#include <QTimeZone>
#include <array>
#include <memory>
#include <unicode/udat.h>

namespace {

// The locale as a BCP 47 tag with every part Qt knows, e.g. "ru-Cyrl-RU": ICU then picks the
// same data QLocale stands for (QLocale::name() would drop the script).
QByteArray icuLocaleId(const QLocale& locale) {
    QString tag = QLocale::languageToCode(locale.language());
    if (locale.script() != QLocale::AnyScript) {
        tag += u'-' + QLocale::scriptToCode(locale.script());
    }
    if (locale.territory() != QLocale::AnyTerritory) {
        tag += u'-' + QLocale::territoryToCode(locale.territory());
    }
    return tag.toLatin1();
}

struct DateFormatCloser {
    void operator()(UDateFormat* format) const { udat_close(format); }
};

// The grapheme clusters of a text, as (start, length) pairs.
QList<std::pair<qsizetype, qsizetype>> graphemes(const QString& text) {
    QList<std::pair<qsizetype, qsizetype>> clusters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = finder.toNextBoundary();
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
    // The zone is named explicitly so that ICU's day is the one Qt counts as local.
    const QByteArray zone = QTimeZone::systemTimeZoneId();
    const QString zoneText = QString::fromLatin1(zone);
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UDateFormat, DateFormatCloser> format(udat_open(
        UDAT_NONE, UDAT_MEDIUM, icuLocaleId(locale).constData(),
        zone.isEmpty() ? nullptr : reinterpret_cast<const UChar*>(zoneText.utf16()),
        zone.isEmpty() ? 0 : static_cast<int32_t>(zoneText.size()), nullptr, -1, &status));
    if (U_SUCCESS(status) && format) {
        std::array<UChar, 128> buffer{};
        const auto udate = static_cast<UDate>(date.toMSecsSinceEpoch());
        const int32_t length = udat_format(format.get(), udate, buffer.data(),
                                           static_cast<int32_t>(buffer.size()), nullptr, &status);
        if (U_SUCCESS(status)) {
            return QString(reinterpret_cast<const QChar*>(buffer.data()), length);
        }
    }
    // Without ICU's data the locale's own short date is the nearest thing.
    return locale.toString(date.toLocalTime().date(), QLocale::ShortFormat);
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
        if (close == clusters.size()) {
            result += u'{';
            ++index;
            continue;
        }
        const qsizetype nameStart = start + 1;
        const QString name = text.mid(nameStart, clusters[close].first - nameStart);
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
