/*
 * Checks how tokens in braces are replaced in an overlay text. The context carries the file name,
 * the date and the locale from which the replacements are built: apply scans a whole text, while
 * value looks up one name. A token without a value stays in the text as written, so the two
 * functions are tested against the same contexts. Equality of contexts is checked too, and it
 * takes only the day from the date.
 */
#include "Overlay/OverlayTextSubstitution.h"

#include <gtest/gtest.h>

namespace {

using Context = OverlayTextSubstitution::Context;

// Noon, local time: the same day in every time zone the test may run in.
QDateTime noonOf(QDate day) {
    return QDateTime(day, QTime(12, 0));
}

// Without a filename the context has no value for that token, which differs from an empty name.
// The date is fixed at 5 January 2025 so that the expected texts do not change.
Context contextOf(std::optional<QString> filename, const char* locale = "en_US") {
    return Context{std::move(filename), noonOf(QDate(2025, 1, 5)), QLocale(QString(locale))};
}

} // namespace

// Names must match exactly, so another case or inner spaces make a token unknown. A known token
// without a value, as with a missing filename, is also left in place with its braces.
TEST(OverlayTextSubstitutionTest, ReplacesKnownTokensAndLeavesEverythingElseAsWritten) {
    struct Case {
        QString text;
        std::optional<QString> filename;
        QString expected;
    };
    const QString r1 = QStringLiteral("R1");
    const Case cases[] = {
        {"Reel {filename}", r1, "Reel R1"},
        {"Reel {filename}", std::nullopt, "Reel {filename}"},
        {"{filename}/{filename}", r1, "R1/R1"},
        {"{Filename}", r1, "{Filename}"},
        {"{ filename }", r1, "{ filename }"},
        {"{x}", r1, "{x}"},
        {"{}", r1, "{}"},
        // The first "{" pairs with the only "}", so the name "b{date" is unknown.
        {"a{b{date}", r1, "a{b{date}"},
        {"ends in {", r1, "ends in {"},
        {"} and then {", r1, "} and then {"},
        {"no open } brace", r1, "no open } brace"},
        {"{filename} {", r1, "R1 {"},
        // The value is not scanned again.
        {"x {filename}", QStringLiteral("{date}"), "x {date}"},
        // A "{" that a combining mark joins is a different character, not a brace.
        {QStringLiteral("{\u0301filename}"), r1, QStringLiteral("{\u0301filename}")},
        {QStringLiteral("\U0001F3AC {filename}"), r1, QStringLiteral("\U0001F3AC R1")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OverlayTextSubstitution::apply(c.text, contextOf(c.filename)), c.expected)
            << c.text.toStdString();
    }
}

TEST(OverlayTextSubstitutionTest, WritesTheDateInTheMediumStyleOfTheContextsLocale) {
    EXPECT_EQ(OverlayTextSubstitution::apply("{date}", contextOf(std::nullopt, "en_US")),
              "Jan 5, 2025");
    EXPECT_EQ(OverlayTextSubstitution::apply("{date}", contextOf(std::nullopt, "ru_RU")),
              // ICU keeps the year and its abbreviation together with a narrow no-break space.
              QStringLiteral("5 янв. 2025\u202Fг."));
    EXPECT_EQ(OverlayTextSubstitution::apply("{filename} {date}", contextOf("R1", "en_US")),
              "R1 Jan 5, 2025");
    EXPECT_EQ(OverlayTextSubstitution::value("date", contextOf(std::nullopt)), "Jan 5, 2025");
    // A known name without a value and an unknown name both give nullopt, so a caller cannot tell
    // them apart from the result.
    EXPECT_EQ(OverlayTextSubstitution::value("filename", contextOf(std::nullopt)), std::nullopt);
    EXPECT_EQ(OverlayTextSubstitution::value("time", contextOf("R1")), std::nullopt);
}

// The date is written without a time, so contexts from 12:00, 12:01 and 23:59:59 of one day would
// give the same text and count as equal.
TEST(OverlayTextSubstitutionTest, ContextsAreEqualOnTheSameLocalDayWithTheSameNameAndLocale) {
    const Context base = contextOf("R1");
    Context later = base;
    later.date = base.date.addSecs(60);
    Context nextDay = base;
    // Half a minute past midnight is less than 24 hours after the base, but it is another calendar
    // day, and that decides.
    nextDay.date = QDateTime(QDate(2025, 1, 6), QTime(0, 0, 30));
    Context lateSameDay = base;
    lateSameDay.date = QDateTime(QDate(2025, 1, 5), QTime(23, 59, 59));
    Context otherName = base;
    otherName.filename = "R2";
    Context noName = base;
    noName.filename.reset();
    Context otherLocale = base;
    otherLocale.locale = QLocale(QStringLiteral("ru_RU"));

    EXPECT_EQ(later, base);
    EXPECT_EQ(lateSameDay, base);
    EXPECT_NE(nextDay, base);
    EXPECT_NE(otherName, base);
    EXPECT_NE(noName, base);
    EXPECT_NE(otherLocale, base);

    // The current context starts without a filename; a caller that wants the token replaced has to
    // set one.
    const Context current = Context::current();
    EXPECT_EQ(current.filename, std::nullopt);
    EXPECT_EQ(current.locale, QLocale::system());
    EXPECT_EQ(current.date.date(), QDate::currentDate());
}
