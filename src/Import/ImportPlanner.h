#pragma once

#include "Import/ImportPlanRow.h"
#include "Import/ImportPlanSlot.h"
#include "Timecode/FrameRate.h"
#include "Timecode/SMPTETimecode.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// How a batch of files becomes slots: the order a person reads numbered names in, the keys
// that stack versions of one thing into one slot, and the start timecodes of the new slots.
//
// Text rules: a character is a user-perceived character (a grapheme cluster); it is a letter
// when its first code point is Alphabetic and a number when its first code point has any
// numeric type, so fractions, Roman numerals and Arabic-Indic digits are numbers too.
struct ImportPlanner {
    ImportPlanner() = delete;

    // One non-empty line of a pasted text.
    struct PastedTimecode {
        enum class Kind { value, unparsed };
        Kind kind = Kind::unparsed;
        // value: the trimmed line with ";" read as ":"; unparsed: the trimmed line as pasted.
        QString text;

        static PastedTimecode value(QString text) { return {Kind::value, std::move(text)}; }
        static PastedTimecode unparsed(QString text) { return {Kind::unparsed, std::move(text)}; }
        bool operator==(const PastedTimecode&) const = default;
    };

    // New slots, one per grouping key, in the natural order of their first files; the rows
    // of a slot in natural order, the last one active and the one before it compared. Rows
    // without a key get a slot each.
    static std::vector<ImportPlanSlot> groupIntoSlots(const std::vector<ImportPlanRow>& rows);
    // Stable: rows whose names compare equal keep their order.
    static std::vector<ImportPlanRow> naturallyOrdered(std::vector<ImportPlanRow> rows);
    // "ep2" before "ep10": digit runs by value, letters lower-cased; equal names are then
    // ordered by the full names.
    static bool naturalOrder(const QString& a, const QString& b);
    // Without extension, dates and version tags, lower-cased, every separator taken out:
    // "Show_Name_v2.mov" gives "showname".
    static QString normalizedName(const QString& fileName);
    // "episode:N" for a file with an episode number, else "name:" and the normalised name;
    // none for files that are not imported and for names that normalise to nothing.
    static std::optional<QString> groupingKey(const ImportPlanRow& row);
    // The number after "episode", "ep" or "e" at the start of a word: "s01e05_final" gives 5.
    static std::optional<int64_t> episodeNumber(const QString& fileName);

    // "HH:MM:SS:FF"; none for a negative count, 100 hours or more, or a drop-frame rate.
    static std::optional<QString> timecodeText(int64_t absoluteFrames, const FrameRate& frameRate);
    // One entry per non-empty line, in order.
    static std::vector<PastedTimecode> parsePastedTimecodes(const QString& text,
                                                            const FrameRate& frameRate);
    // Hour n for the first of slots whose episode numbers run n, n + 1, …; none unless at
    // least two slots are placed, every one has a number and the first is below 100.
    static std::optional<SMPTETimecode>
    episodeGridStart(const std::vector<ImportPlanSlot>& slotList, const FrameRate& frameRate);

    // A slot a scheme places: new, ticked and holding a file that can be imported.
    static bool isPlaceable(const ImportPlanSlot& slot);

    // The k-th placed slot starts at start + k × step, whatever its length.
    static std::vector<ImportPlanSlot> placeOnGrid(std::vector<ImportPlanSlot> slotList,
                                                   const SMPTETimecode& start,
                                                   const SMPTETimecode& step,
                                                   const FrameRate& frameRate);
    // Each placed slot starts on the frame after the previous one ends; the chain stops at
    // the first slot whose length is unknown.
    static std::vector<ImportPlanSlot> placeBackToBack(std::vector<ImportPlanSlot> slotList,
                                                       const FrameRate& frameRate);
};
