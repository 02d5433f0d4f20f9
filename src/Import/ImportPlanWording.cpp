/*
 * Builds the planner's short texts in Russian or English, from the arguments alone. Counts in
 * Russian go through agreed, which picks one of three noun forms, and most English ones through
 * counted, which picks between two. The switches over enums return from every case, and the empty
 * string after them serves only a value outside the enum.
 */
#include "Import/ImportPlanWording.h"

#include "Platform/NumberText.h"

namespace {

// The forms a Russian noun takes after a number: one after 1 or 21, few after 2 to 4 or 22, many
// after 0, 5 to 20 or 25. The text is UTF-8 and has to be decoded as such.
struct RussianNoun {
    const char* one;
    const char* few;
    const char* many;
};

const RussianNoun fileNoun{"файл", "файла", "файлов"};
// This noun looks the same as subject and as object, so one set serves both "1 слот" and "Добавить
// 1 слот"; the feminine "версия" needs two sets.
const RussianNoun slotNoun{"слот", "слота", "слотов"};
// As the object of adding: "добавить 1 версию".
const RussianNoun addedVersionNoun{"версию", "версии", "версий"};
const RussianNoun versionNoun{"версия", "версии", "версий"};

// Writes the number with the noun form it calls for, judged by its last two digits: 21 gives "21
// файл", 22 "22 файла", 25 "25 файлов", and 112 "112 файлов". The sign is printed but does not
// affect the form.
QString agreed(int64_t n, const RussianNoun& noun) {
    // The absolute value without overflow at the most negative number.
    const uint64_t m = n < 0 ? uint64_t(0) - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    const uint64_t lastTwo = m % 100;
    const uint64_t last = m % 10;
    const char* form = noun.many;
    // Has to come before the tests of the last digit: 11 ends in 1 and 12 in 2, yet both take the
    // many form.
    if (lastTwo >= 11 && lastTwo <= 14) {
        form = noun.many;
    } else if (last == 1) {
        form = noun.one;
    } else if (last >= 2 && last <= 4) {
        form = noun.few;
    }
    return QString::number(n) + QLatin1Char(' ') + QString::fromUtf8(form);
}

// Only exactly 1 is singular, so 0 and 21 take the plural. The words are read as Latin-1, which
// makes this unfit for Cyrillic text.
QString counted(int64_t n, const char* singular, const char* plural) {
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? singular : plural);
}

bool isRussian(AppLanguage language) {
    return language == AppLanguage::russian;
}

} // namespace

QString ImportPlanWording::windowTitle(int64_t fileCount, AppLanguage language) {
    if (isRussian(language)) {
        return QStringLiteral("Импорт видео — ") + agreed(fileCount, fileNoun);
    }
    return QStringLiteral("Import Video — ") + QString::number(fileCount) +
           QStringLiteral(" files");
}

// Names only the counts that are not zero: 2 slots and 1 version give "Add 2 slots and 1 version",
// or "Добавить 2 слота и 1 версию"; 2 slots alone give "Add 2 slots".
QString ImportPlanWording::confirmation(int64_t slotCount, int64_t versions, AppLanguage language) {
    const bool russian = isRussian(language);
    const QString verb = russian ? QStringLiteral("Добавить") : QStringLiteral("Add");
    // With nothing to add the verb stands alone, without the space that would otherwise follow it.
    if (slotCount == 0 && versions == 0) {
        return verb;
    }
    QStringList phrases;
    if (slotCount >= 1) {
        phrases << (russian ? agreed(slotCount, slotNoun) : counted(slotCount, "slot", "slots"));
    }
    if (versions >= 1) {
        phrases << (russian ? agreed(versions, addedVersionNoun)
                            : counted(versions, "version", "versions"));
    }
    // The conjunction appears only when both phrases are present.
    return verb + QLatin1Char(' ') +
           phrases.join(russian ? QStringLiteral(" и ") : QStringLiteral(" and "));
}

QString ImportPlanWording::slotTitle(int64_t number, AppLanguage language) {
    return (isRussian(language) ? QStringLiteral("Слот ") : QStringLiteral("Slot ")) +
           QString::number(number);
}

QString ImportPlanWording::existingSlotTitle(int64_t number, const std::optional<QString>& name,
                                             AppLanguage language) {
    QString title = (isRussian(language) ? QStringLiteral("Слот ") : QStringLiteral("Slot ")) +
                    NumberText::zeroPadded(number, 2);
    // A missing name and an empty one are treated alike, so no separator is left hanging after the
    // number.
    if (name && !name->isEmpty()) {
        title += QStringLiteral(" · ") + *name;
    }
    return title;
}

QString ImportPlanWording::schemeName(ImportSchemeKind kind, AppLanguage language) {
    const bool russian = isRussian(language);
    // There is no default case, so compilers that check enum switches can warn when a scheme is
    // added without a name.
    switch (kind) {
    case ImportSchemeKind::hourGrid:
        return russian ? QStringLiteral("Сетка") : QStringLiteral("Grid");
    case ImportSchemeKind::fromCurrentTC:
        return russian ? QStringLiteral("С текущего TC") : QStringLiteral("From current TC");
    case ImportSchemeKind::backToBack:
        return russian ? QStringLiteral("Последовательно, без пропусков")
                       : QStringLiteral("Back to back");
    case ImportSchemeKind::manual:
        return russian ? QStringLiteral("Вручную") : QStringLiteral("Manual");
    }
    return {};
}

QString ImportPlanWording::groupedAsVersions(int64_t slotCount, int64_t files,
                                             AppLanguage language) {
    if (isRussian(language)) {
        return agreed(files, fileNoun) + QStringLiteral(" сложены как версии в ") +
               agreed(slotCount, slotNoun);
    }
    return QString::number(files) + QStringLiteral(" files stacked as versions into ") +
           counted(slotCount, "slot", "slots");
}

// The count stands alone here, so Russian takes the subject form, "1 версия", where the
// confirmation says "1 версию".
QString ImportPlanWording::versionCount(int64_t count, AppLanguage language) {
    return isRussian(language) ? agreed(count, versionNoun) : counted(count, "version", "versions");
}

QString ImportPlanWording::episode(int64_t number, AppLanguage language) {
    return (isRussian(language) ? QStringLiteral("серия ") : QStringLiteral("episode ")) +
           QString::number(number);
}

QString ImportPlanWording::block(ImportPlanRow::Block block, AppLanguage language) {
    const bool russian = isRussian(language);
    switch (block) {
    case ImportPlanRow::Block::notAVideo:
        return russian ? QStringLiteral("не видео") : QStringLiteral("not a video");
    case ImportPlanRow::Block::unreadable:
        return russian ? QStringLiteral("файл не читается") : QStringLiteral("unreadable");
    }
    return {};
}

QString ImportPlanWording::notice(const ImportPlanRow::Notice& notice, AppLanguage language) {
    const bool russian = isRussian(language);
    using Kind = ImportPlanRow::Notice::Kind;
    switch (notice.kind) {
    case Kind::frameRateMismatch:
        return (notice.frameRate ? notice.frameRate->shortName() : QString()) +
               QStringLiteral(" fps");
    case Kind::alreadyInSlot:
        // value_or keeps a notice built without a slot number from throwing; it reads as slot 0.
        return (russian ? QStringLiteral("уже в слоте ") : QStringLiteral("already in slot ")) +
               NumberText::zeroPadded(notice.slotNumber.value_or(0), 2);
    case Kind::noAudio:
        return russian ? QStringLiteral("нет звука") : QStringLiteral("no audio");
    case Kind::variableFrameRate:
        return QStringLiteral("VFR");
    case Kind::shortFile:
        return russian ? QStringLiteral("короткий") : QStringLiteral("short");
    }
    return {};
}

// The reason is appended as it comes, so it should already be in the chosen language.
QString ImportPlanWording::applyFailed(const QString& reason, AppLanguage language) {
    return (isRussian(language) ? QStringLiteral("Ничего не импортировано: ")
                                : QStringLiteral("Nothing was imported: ")) +
           reason;
}

QString ImportPlanWording::missingStartTimecode(int64_t slotCount, AppLanguage language) {
    if (isRussian(language)) {
        return agreed(slotCount, slotNoun) + QStringLiteral(" без Start TC — введите таймкод.");
    }
    // The verb has to agree with the count, so it travels with the noun: "1 slot has", "3 slots
    // have". The Russian sentence has no such verb and needs only the noun form.
    return counted(slotCount, "slot has", "slots have") +
           QStringLiteral(" no Start TC — type one.");
}
