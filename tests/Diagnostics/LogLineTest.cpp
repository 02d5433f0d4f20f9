/*
 * Checks how a log line is put together: head, bare words and key=value fields are joined by one
 * space, with none in front when there is no head, and integers come out as plain digits. The
 * joining cases sit in one table whose lines are built before the loop compares them. The locale
 * case changes the process-wide default while a single line is built.
 */
#include "Diagnostics/LogLine.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <cstdint>
#include <limits>

namespace {

struct LineCase {
    const char* name;
    // Holds the finished text: the builder chain converts to QString when the table row is
    // initialised.
    QString built;
    const char* expected;
};

TEST(LogLine, JoinsHeadWordsAndFieldsWithSingleSpaces) {
    const QString reason = QStringLiteral("play-detected");
    const LineCase cases[] = {
        {"headOnly", LogLine("sync disabled"), "sync disabled"},
        {"fields", LogLine("anchor seek begin").field("reason", reason).field("frame", 12),
         "anchor seek begin reason=play-detected frame=12"},
        {"literalValue", LogLine("target").field("boundary", "gap"), "target boundary=gap"},
        {"emptyValue", LogLine("sync disabled").field("reason", QString()),
         "sync disabled reason="},
        {"wordsBetween",
         LogLine("state transition")
             .words("stopped")
             .words("->")
             .words(reason)
             .field("action", "none"),
         "state transition stopped -> play-detected action=none"},
        {"fieldsWrittenElsewhere",
         LogLine("playback summary").field("reason", "stop").words(QStringLiteral("samples=0")),
         "playback summary reason=stop samples=0"},
        {"noHead", LogLine().field("samples", 3).field("hard_resyncs", 0),
         "samples=3 hard_resyncs=0"},
        {"textHead", LogLine(QStringLiteral("HUI")).field("TC", QStringLiteral("01:00:00:00")),
         "HUI TC=01:00:00:00"},
    };
    for (const LineCase& c : cases) {
        EXPECT_EQ(c.built, QString::fromLatin1(c.expected)) << c.name;
    }
}

TEST(LogLine, WritesIntegersAsPlainDigitsUnderAnyLocale) {
    // A Russian locale groups thousands with a space when asked to; a log line never does.
    const QLocale previous;
    // The default locale belongs to the whole process, so it is put back as soon as the line is
    // built.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // The conversion to QString has to happen here, while the Russian locale is in force. The
    // limits also catch a detour through the wrong type: the largest uint64 read as int64 would
    // print -1.
    const QString line = LogLine("n")
                             .field("int64", std::numeric_limits<int64_t>::min())
                             .field("uint64", std::numeric_limits<uint64_t>::max())
                             .field("size", std::size_t{1234567})
                             .field("int", -42);
    QLocale::setDefault(previous);
    EXPECT_EQ(line, QStringLiteral("n int64=-9223372036854775808 uint64=18446744073709551615 "
                                   "size=1234567 int=-42"));
}

} // namespace
