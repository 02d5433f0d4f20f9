/*
 * Checks the number texts shown in the settings against one table of calls and expected strings.
 * The table holds functions and not finished texts, because the same calls are run under two
 * locales: one that writes decimal commas and the C locale. Both runs must give identical strings,
 * including for values that have no sensible number.
 */
#include "UI/Settings/SettingsFormat.h"

#include "support/ScopedCommaLocale.h"

#include <QFile>
#include <QTemporaryDir>
#include <clocale>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <optional>

namespace {

// format is called by each test in turn, so that the text is made under the locale active at that
// moment; call only names the case in a failure.
struct Case {
    const char* call;
    std::function<QString()> format;
    const char* expected;
};

const std::vector<Case>& cases() {
    // Halves round away from zero: 0.125 is 12.5 percent and reads "13 %", and -0.5 points read
    // "-1 px". A value that rounds to zero loses its minus, so -0.004 reads "0 %", or "+0 %" where
    // a sign is always shown. 1e300 stops at the largest signed 64-bit number.
    static const std::vector<Case> table{
        {"percent(0.004)", [] { return SettingsFormat::percent(0.004); }, "0 %"},
        {"percent(-0.004)", [] { return SettingsFormat::percent(-0.004); }, "0 %"},
        {"percent(-0.005)", [] { return SettingsFormat::percent(-0.005); }, "-1 %"},
        {"percent(0.125)", [] { return SettingsFormat::percent(0.125); }, "13 %"},
        {"percent(1)", [] { return SettingsFormat::percent(1); }, "100 %"},
        {"signedPercent(-0.004)", [] { return SettingsFormat::signedPercent(-0.004); }, "+0 %"},
        {"signedPercent(0.005)", [] { return SettingsFormat::signedPercent(0.005); }, "+1 %"},
        {"signedPercent(-0.1)", [] { return SettingsFormat::signedPercent(-0.1); }, "-10 %"},
        {"points(17.5)", [] { return SettingsFormat::points(17.5); }, "18 px"},
        {"points(18.49)", [] { return SettingsFormat::points(18.49); }, "18 px"},
        {"points(-0.5)", [] { return SettingsFormat::points(-0.5); }, "-1 px"},
        {"decimal(0.3, 2)", [] { return SettingsFormat::decimal(0.3, 2); }, "0.30"},
        {"decimal(0.35, 2)", [] { return SettingsFormat::decimal(0.35, 2); }, "0.35"},
        {"decimal(2, 1)", [] { return SettingsFormat::decimal(2, 1); }, "2.0"},
        // Outside the domain: no abort, a dash for what has no number, the range's end for what
        // is too large.
        {"percent(nan)", [] { return SettingsFormat::percent(std::nan("")); }, "— %"},
        {"signedPercent(-inf)",
         [] { return SettingsFormat::signedPercent(-std::numeric_limits<double>::infinity()); },
         "— %"},
        {"points(1e300)", [] { return SettingsFormat::points(1e300); }, "9223372036854775807 px"},
        {"decimal(inf, 2)",
         [] { return SettingsFormat::decimal(std::numeric_limits<double>::infinity(), 2); }, "—"},
    };
    return table;
}

// Qt takes the C library's locale from the environment; a Russian one writes decimal commas
// through printf. The texts must not follow it.
TEST(SettingsFormatTest, TextsAreTheSameUnderARussianLocale) {
    // Declared before the locale that uses its path, so the folder is removed only after the
    // locale is gone.
    QTemporaryDir dir;
    // Optional so that the locale can be ended in the middle of the test, by reset.
    std::optional<ScopedCommaLocale> russian;
    russian.emplace(dir.path());
    // A machine that cannot build the locale skips the test; any other state but active is a
    // failure.
    if (russian->state() == ScopedCommaLocale::State::noCompiler) {
        GTEST_SKIP() << "no locale compiler with ru_RU sources on this machine";
    }
    ASSERT_EQ(russian->state(), ScopedCommaLocale::State::active);
    // The texts are collected first and compared after the reset, so the foreign locale covers the
    // formatting and not the test framework's own output.
    std::vector<QString> texts;
    for (const Case& c : cases()) {
        texts.push_back(c.format());
    }
    russian.reset();
    for (size_t i = 0; i < cases().size(); ++i) {
        EXPECT_EQ(texts[i], QString::fromUtf8(cases()[i].expected)) << cases()[i].call;
    }
}

TEST(SettingsFormatTest, TextsUnderTheCLocale) {
    // Shows that the table is right in itself, so a failure in the test above alone points to the
    // locale.
    for (const Case& c : cases()) {
        EXPECT_EQ(c.format(), QString::fromUtf8(c.expected)) << c.call;
    }
}

} // namespace
