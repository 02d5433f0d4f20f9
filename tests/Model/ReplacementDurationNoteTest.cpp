/*
 * Checks how the difference in length between a new picture and the one it replaces is worded in
 * English and Russian, and how a number of seconds is shown as a clock. Both tests walk a table
 * and print the seconds of a failing row, so a new case is one more row.
 */
#include "Model/ReplacementDurationNote.h"

#include <gtest/gtest.h>

#include <vector>

TEST(ReplacementDurationNote, SaysByHowMuchTheNewPictureIsLongerOrShorterInBothLanguages) {
    struct Case {
        // The sign picks the wording and the text carries the magnitude: -3725 reads as 1:02:05
        // shorter, with no minus.
        double deltaSeconds;
        const char* english;
        const char* russian;
    };
    const std::vector<Case> cases{
        // A 9:58 cut replaced by a 10:00 one, and the other way round.
        {2.0, "0:02 longer than the previous picture", "на 0:02 длиннее прежней картинки"},
        {-2.0, "0:02 shorter than the previous picture", "на 0:02 короче прежней картинки"},
        {65.0, "1:05 longer than the previous picture", "на 1:05 длиннее прежней картинки"},
        {3725.0, "1:02:05 longer than the previous picture", "на 1:02:05 длиннее прежней картинки"},
        {-3725.0, "1:02:05 shorter than the previous picture",
         "на 1:02:05 короче прежней картинки"},
        // Rounded to the whole second, half away from zero.
        {-1.5, "0:02 shorter than the previous picture", "на 0:02 короче прежней картинки"},
        {1.49, "0:01 longer than the previous picture", "на 0:01 длиннее прежней картинки"},
    };
    for (const Case& c : cases) {
        const ReplacementDurationNote note{c.deltaSeconds};
        EXPECT_EQ(note.text(AppLanguage::english), QString::fromUtf8(c.english)) << c.deltaSeconds;
        EXPECT_EQ(note.text(AppLanguage::russian), QString::fromUtf8(c.russian)) << c.deltaSeconds;
    }
}

TEST(ReplacementDurationNote, ClockTextShowsHoursOnlyFromAnHourOn) {
    struct Case {
        double seconds;
        const char* text;
    };
    // Rounding comes before the choice of format: 3599.4 becomes 3599 and stays 59:59, while
    // 3599.5 becomes 3600 and gains the hour field.
    const std::vector<Case> cases{
        {0.0, "0:00"},       {0.4, "0:00"},         {59.5, "1:00"},         {65.0, "1:05"},
        {599.0, "9:59"},     {3599.4, "59:59"},     {3599.5, "1:00:00"},    {3600.0, "1:00:00"},
        {3725.0, "1:02:05"}, {36000.0, "10:00:00"}, {359999.0, "99:59:59"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReplacementDurationNote::clockText(c.seconds), c.text) << c.seconds;
    }
}
