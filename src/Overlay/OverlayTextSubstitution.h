#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <optional>

// Replaces the tokens "{filename}" and "{date}" in the text watermark's text.
struct OverlayTextSubstitution {
    struct Context {
        // The movie on screen, its file name without the extension; none without a movie.
        std::optional<QString> filename;
        // When the context was made.
        QDateTime date;
        // Formats the date.
        QLocale locale;

        // Now, in the system's locale.
        static Context current(std::optional<QString> filename = std::nullopt);

        // Same file name, same locale and the same calendar day in the system's time zone: two
        // contexts a minute apart are equal, one made after midnight is not.
        bool operator==(const Context& other) const;
    };

    // Works on user-perceived characters. A "{" pairs with the nearest "}" after it, even across
    // another "{"; the name between them is looked up exactly (case and blanks count) and an
    // unknown name leaves the whole group as written. Inserted values are not scanned again.
    static QString apply(const QString& text, const Context& context);

    // "filename": the context's file name; "date": the context's date in its locale's medium
    // style, without a time; anything else: none.
    static std::optional<QString> value(const QString& name, const Context& context);

    // The medium date style of the locale (as ICU formats it), in the system's time zone.
    static QString mediumDate(const QDateTime& date, const QLocale& locale);
};
