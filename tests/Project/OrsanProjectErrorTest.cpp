/*
 * Checks the wording of project errors in two languages, and that errors of one kind with
 * different values compare unequal.
 */
#include "Project/OrsanProjectError.h"

#include <gtest/gtest.h>

TEST(OrsanProjectError, GivesEachCaseInEnglishAndRussian) {
    struct Case {
        OrsanProjectError error;
        const char* english;
        const char* russian;
    };
    // An empty detail keeps the colon and full stop around it, and the version 7 shows in neither
    // language's text.
    const Case cases[] = {
        {OrsanProjectError::malformed("missing frameRate"),
         "The project file could not be read: missing frameRate.",
         "Файл проекта не читается: missing frameRate."},
        {OrsanProjectError::malformed(""), "The project file could not be read: .",
         "Файл проекта не читается: ."},
        {OrsanProjectError::createdByNewerVersion(7),
         "Project was created by a newer version of Orsan",
         "Проект создан более новой версией Orsan"},
        {OrsanProjectError::notJSON(), "This is not a Orsan project file.",
         "Это не файл проекта Orsan."},
        {OrsanProjectError::missingFormatVersion(), "The project file has no formatVersion.",
         "В файле проекта нет formatVersion."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.message(AppLanguage::english), QString::fromUtf8(c.english));
        EXPECT_EQ(c.error.message(AppLanguage::russian), QString::fromUtf8(c.russian));
        // description() takes no language and must match the English text.
        EXPECT_EQ(c.error.description(), QString::fromUtf8(c.english));
    }
    // The message leaves the version out, so comparing the errors themselves is what tells 2 from
    // 3 here.
    EXPECT_NE(OrsanProjectError::createdByNewerVersion(2),
              OrsanProjectError::createdByNewerVersion(3));
}
