/*
 * Checks the English and Russian texts of the import plan, from window title and confirmation
 * button to notices and the failure message. Each table entry holds both expected strings and a
 * callable that takes the language, so one call with fixed arguments is tested in both. Counts are
 * the delicate part, because Russian nouns take one of three forms where English has two. A
 * separate table therefore runs the Russian title through the numbers where the form changes.
 */
#include "Import/ImportPlanWording.h"

#include <gtest/gtest.h>

using W = ImportPlanWording;
using Notice = ImportPlanRow::Notice;

namespace {

// The language is the only open argument; the numbers and names are fixed inside the callable.
struct Case {
    QString english;
    QString russian;
    std::function<QString(AppLanguage)> text;
};

// A failure prints both strings, which identify the entry without a separate label.
void expectBoth(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(c.text(AppLanguage::english), c.english);
        EXPECT_EQ(c.text(AppLanguage::russian), c.russian);
    }
}

} // namespace

TEST(ImportPlanWordingTest, CountsAgreeWithTheirNouns) {
    // Parts of the confirmation with a zero count are left out: 2 and 3 name slots and versions, 0
    // and 1 only the version, 0 and 0 leave the bare verb. The window title keeps "files" in
    // English even for 1, while its Russian noun agrees. For grouping, the slot count is the first
    // argument although the text names the files first.
    expectBoth({
        {"Import Video — 1 files", "Импорт видео — 1 файл",
         [](AppLanguage l) { return W::windowTitle(1, l); }},
        {"Import Video — 22 files", "Импорт видео — 22 файла",
         [](AppLanguage l) { return W::windowTitle(22, l); }},
        {"Add", "Добавить", [](AppLanguage l) { return W::confirmation(0, 0, l); }},
        {"Add 1 slot", "Добавить 1 слот", [](AppLanguage l) { return W::confirmation(1, 0, l); }},
        {"Add 2 slots and 3 versions", "Добавить 2 слота и 3 версии",
         [](AppLanguage l) { return W::confirmation(2, 3, l); }},
        {"Add 1 version", "Добавить 1 версию",
         [](AppLanguage l) { return W::confirmation(0, 1, l); }},
        {"Add 5 versions", "Добавить 5 версий",
         [](AppLanguage l) { return W::confirmation(0, 5, l); }},
        {"1 version", "1 версия", [](AppLanguage l) { return W::versionCount(1, l); }},
        {"5 versions", "5 версий", [](AppLanguage l) { return W::versionCount(5, l); }},
        {"2 files stacked as versions into 1 slot", "2 файла сложены как версии в 1 слот",
         [](AppLanguage l) { return W::groupedAsVersions(1, 2, l); }},
        {"1 slot has no Start TC — type one.", "1 слот без Start TC — введите таймкод.",
         [](AppLanguage l) { return W::missingStartTimecode(1, l); }},
        {"3 slots have no Start TC — type one.", "3 слота без Start TC — введите таймкод.",
         [](AppLanguage l) { return W::missingStartTimecode(3, l); }},
        // A negative count agrees by its absolute value.
        {"-1 slots have no Start TC — type one.", "-1 слот без Start TC — введите таймкод.",
         [](AppLanguage l) { return W::missingStartTimecode(-1, l); }},
    });

    struct Agreement {
        int64_t files;
        QString noun;
    };
    // The last digit picks the form unless the last two digits are 11 to 14. So 21 and 121 take
    // the singular and 22 takes the form for 2 to 4, but 11, 111 and 112 take the form used for 0
    // and 5.
    for (const Agreement& a :
         {Agreement{0, "файлов"}, Agreement{2, "файла"}, Agreement{4, "файла"},
          Agreement{11, "файлов"}, Agreement{14, "файлов"}, Agreement{21, "файл"},
          Agreement{22, "файла"}, Agreement{25, "файлов"}, Agreement{111, "файлов"},
          Agreement{112, "файлов"}, Agreement{121, "файл"}}) {
        EXPECT_EQ(W::windowTitle(a.files, AppLanguage::russian),
                  QStringLiteral("Импорт видео — ") + QString::number(a.files) + ' ' + a.noun);
    }
}

TEST(ImportPlanWordingTest, TitlesNamesAndMarks) {
    // Worth 24 fps, but stored as 48 over 2. The notice is expected to show the fraction as
    // stored, without reducing it to 24.
    FrameRate halved;
    halved.numerator = 48;
    halved.denominator = 2;
    halved.timecodeBase = 24;
    // Numbers of existing slots are padded to two digits and longer ones stay whole, as in 03 and
    // 123, whereas a plain slot title shows 3 unpadded. Without a name the separating dot goes
    // too. Rate notices and VFR read the same in both languages, and the error text passed to the
    // failure message is inserted untranslated.
    expectBoth({
        {"Slot 3", "Слот 3", [](AppLanguage l) { return W::slotTitle(3, l); }},
        {"Slot 03", "Слот 03", [](AppLanguage l) { return W::existingSlotTitle(3, {}, l); }},
        {"Slot 03", "Слот 03", [](AppLanguage l) { return W::existingSlotTitle(3, "", l); }},
        {"Slot 03 · Intro", "Слот 03 · Intro",
         [](AppLanguage l) { return W::existingSlotTitle(3, "Intro", l); }},
        {"Slot 123", "Слот 123", [](AppLanguage l) { return W::existingSlotTitle(123, {}, l); }},
        {"Grid", "Сетка",
         [](AppLanguage l) { return W::schemeName(ImportSchemeKind::hourGrid, l); }},
        {"From current TC", "С текущего TC",
         [](AppLanguage l) { return W::schemeName(ImportSchemeKind::fromCurrentTC, l); }},
        {"Back to back", "Последовательно, без пропусков",
         [](AppLanguage l) { return W::schemeName(ImportSchemeKind::backToBack, l); }},
        {"Manual", "Вручную",
         [](AppLanguage l) { return W::schemeName(ImportSchemeKind::manual, l); }},
        {"episode 7", "серия 7", [](AppLanguage l) { return W::episode(7, l); }},
        {"not a video", "не видео",
         [](AppLanguage l) { return W::block(ImportPlanRow::Block::notAVideo, l); }},
        {"unreadable", "файл не читается",
         [](AppLanguage l) { return W::block(ImportPlanRow::Block::unreadable, l); }},
        {"already in slot 03", "уже в слоте 03",
         [](AppLanguage l) { return W::notice(Notice::alreadyInSlot(3), l); }},
        {"no audio", "нет звука", [](AppLanguage l) { return W::notice(Notice::noAudio(), l); }},
        {"VFR", "VFR", [](AppLanguage l) { return W::notice(Notice::variableFrameRate(), l); }},
        {"short", "короткий", [](AppLanguage l) { return W::notice(Notice::shortFile(), l); }},
        {"25 fps", "25 fps",
         [](AppLanguage l) { return W::notice(Notice::frameRateMismatch(FrameRate::fps25()), l); }},
        {"29.97 fps", "29.97 fps",
         [](AppLanguage l) {
             return W::notice(Notice::frameRateMismatch(FrameRate::fps29_97()), l);
         }},
        {"48/2 fps", "48/2 fps",
         [&](AppLanguage l) { return W::notice(Notice::frameRateMismatch(halved), l); }},
        {"Nothing was imported: disk full", "Ничего не импортировано: disk full",
         [](AppLanguage l) { return W::applyFailed("disk full", l); }},
    });
}
