/*
 * Cuts file names into user-perceived characters and derives three things from them: a natural
 * sort order, a grouping key and an episode number. Grouping sorts the rows first and then looks
 * up keys, so the order of the slots and of the rows inside them follows from that one sort. The
 * timecode half works on the resulting slots: the placement methods take the list by value, change
 * only the start timecodes of placeable slots and return the list. Apart from the date patterns,
 * compiled once, nothing is kept between calls.
 */
#include "Import/ImportPlanner.h"

#include <QHash>
#include <QStringView>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace {

// ---- characters -------------------------------------------------------------------------

// User-perceived characters: a base with its marks, a surrogate pair, a flag, … are one.
std::vector<QStringView> characters(const QString& text) {
    // The views point into the buffer of the given text, so the caller must keep that string alive
    // and unchanged while it uses them.
    std::vector<QStringView> result;
    result.reserve(static_cast<size_t>(text.size()));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // The finder returns -1 past the last boundary, which ends the loop, also for an empty text.
    for (qsizetype next = finder.toNextBoundary(); next > start; next = finder.toNextBoundary()) {
        result.push_back(QStringView(text).mid(start, next - start));
        start = next;
    }
    return result;
}

// The first code point stands for the whole character, so a letter with combining marks is still a
// letter. An empty view gives 0, and a lone surrogate gives its own code unit.
char32_t firstScalar(QStringView character) {
    if (character.size() >= 2 && character[0].isHighSurrogate() && character[1].isLowSurrogate()) {
        return QChar::surrogateToUcs4(character[0], character[1]);
    }
    return character.isEmpty() ? 0 : character[0].unicode();
}

bool isLetter(QStringView character) {
    return u_hasBinaryProperty(static_cast<UChar32>(firstScalar(character)), UCHAR_ALPHABETIC);
}

// A character can be a letter and a number at once: the Roman numeral "Ⅳ" is alphabetic and has a
// numeric value. Callers that test for both depend on the order of their tests.
bool isNumber(QStringView character) {
    return u_getIntPropertyValue(static_cast<UChar32>(firstScalar(character)),
                                 UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isAsciiDigit(QStringView character) {
    return character.size() == 1 && character[0] >= u'0' && character[0] <= u'9';
}

bool isAscii(const QString& text) {
    return std::ranges::all_of(text, [](QChar c) { return c.unicode() < 0x80; });
}

// The Unicode default lower-case mapping, with its full mappings ("İ" becomes two code
// points) and the final sigma.
QString lowercased(const QString& text) {
    if (isAscii(text)) {
        return text.toLower();
    }
    icu::UnicodeString unicode(reinterpret_cast<const UChar*>(text.utf16()),
                               static_cast<int32_t>(text.size()));
    // The root locale keeps the result the same on every machine; with a Turkish locale "I" would
    // become a dotless "ı" and names would sort and group differently.
    unicode.toLower(icu::Locale::getRoot());
    return QString(reinterpret_cast<const QChar*>(unicode.getBuffer()), unicode.length());
}

// Texts order by their code points once composed, so that "é" typed either way is one text
// and no locale or UTF-16 surrogate order decides.
std::u32string orderingForm(const QString& text) {
    // ASCII text is already composed and has one code point per unit, so it skips the
    // normalisation.
    if (isAscii(text)) {
        std::u32string scalars;
        scalars.reserve(static_cast<size_t>(text.size()));
        for (const QChar c : text) {
            scalars.push_back(c.unicode());
        }
        return scalars;
    }
    const QList<uint> scalars = text.normalized(QString::NormalizationForm_C).toUcs4();
    return std::u32string(scalars.begin(), scalars.end());
}

// The name without its extension: the last full stop and what follows. A leading full stop
// starts a hidden file's name, not an extension.
QString withoutExtension(const QString& fileName) {
    // Only the last part goes: "a.b.mov" gives "a.b". With no full stop the index is -1 and the
    // name stays whole.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? fileName.left(dot) : fileName;
}

// The size test means that a letter followed by a combining mark does not match the bare letter.
bool equalsAscii(QStringView character, char ascii) {
    return character.size() == 1 && character[0] == QLatin1Char(ascii);
}

// ---- natural order ----------------------------------------------------------------------

struct NaturalChunk {
    // The kind tells which of the two values counts; the other stays at its default.
    enum class Kind { text, number };
    Kind kind = Kind::text;
    std::u32string text;
    int64_t number = 0;

    bool operator==(const NaturalChunk&) const = default;
};

// Cuts a name into runs of letters and runs of digits. Each branch flushes the other buffer before
// it fills its own, so at most one is non-empty at a time. "Ep_02b" is lower-cased and gives the
// text "ep", the number 2 and the text "b".
std::vector<NaturalChunk> naturalChunks(const QString& name) {
    const QString lower = lowercased(name);
    std::vector<NaturalChunk> chunks;
    QString text;
    QString digits;
    const auto flushText = [&] {
        if (!text.isEmpty()) {
            chunks.push_back({NaturalChunk::Kind::text, orderingForm(text), 0});
            text.clear();
        }
    };
    const auto flushDigits = [&] {
        if (digits.isEmpty()) {
            return;
        }
        bool fits = false;
        // Reading the run by value drops leading zeros, so "007" and "7" give equal chunks and
        // only the final comparison of full names tells them apart.
        const qlonglong value = digits.toLongLong(&fits, 10);
        if (fits) {
            chunks.push_back({NaturalChunk::Kind::number, {}, value});
        } else {
            // A run too large for 64 bits is kept as text instead of being lost. It then sorts
            // after numbers, as other text does.
            chunks.push_back({NaturalChunk::Kind::text, orderingForm(digits), 0});
        }
        digits.clear();
    };
    for (const QStringView character : characters(lower)) {
        if (isAsciiDigit(character)) {
            flushText();
            digits.append(character);
        } else if (isLetter(character)) {
            flushDigits();
            text.append(character);
        } else {
            // Separators, symbols and digits of other scripts only divide chunks.
            flushText();
            flushDigits();
        }
    }
    flushText();
    flushDigits();
    return chunks;
}

// A name cut once, so that a sort does not cut it again for every comparison.
struct NaturalKey {
    // Must stay declared before the chunks: members are initialised in declaration order, and the
    // chunks are cut from this member after the parameter has been moved away.
    QString name;
    std::vector<NaturalChunk> chunks;

    explicit NaturalKey(QString fileName)
        : name(std::move(fileName))
        , chunks(naturalChunks(withoutExtension(name))) {}
};

// Compares chunk by chunk, and the first difference decides. "ep2" and "ep10" share the text "ep",
// then 2 < 10 puts "ep2" first, where a plain text comparison would put "ep10" first.
bool naturallyBefore(const NaturalKey& a, const NaturalKey& b) {
    const size_t common = std::min(a.chunks.size(), b.chunks.size());
    for (size_t i = 0; i < common; ++i) {
        const NaturalChunk& x = a.chunks[i];
        const NaturalChunk& y = b.chunks[i];
        if (x.kind != y.kind) {
            // Where one name has a number and the other has text, the number comes first: "10
            // intro" sorts before "intro".
            return x.kind == NaturalChunk::Kind::number;
        }
        if (x.kind == NaturalChunk::Kind::number && x.number != y.number) {
            return x.number < y.number;
        }
        if (x.kind == NaturalChunk::Kind::text && x.text != y.text) {
            return x.text < y.text;
        }
    }
    if (a.chunks.size() != b.chunks.size()) {
        // All shared chunks are equal here, so the shorter name leads: "show" comes before "show
        // 2".
        return a.chunks.size() < b.chunks.size();
    }
    // Equal chunks: the full names, case and extension included, settle the order.
    return orderingForm(a.name) < orderingForm(b.name);
}

// ---- normalised names -------------------------------------------------------------------

// Dates in names: year first, day or month first, and six digits in a row. ICU's "\b" is
// the boundary the names were written against: letters, digits, marks and connector
// punctuation such as "_" are word characters, so "Show_2024-05-17" keeps its date.
const std::array<std::unique_ptr<icu::RegexPattern>, 3>& datePatterns() {
    // Compiled on the first call and shared afterwards; the initialisation of a local static is
    // thread-safe.
    static const std::array<std::unique_ptr<icu::RegexPattern>, 3> patterns = [] {
        const std::array<const char16_t*, 3> sources = {
            u"\\b[0-9]{4}[-._][0-9]{2}[-._][0-9]{2}\\b",
            u"\\b[0-9]{2}[-._][0-9]{2}[-._][0-9]{2,4}\\b",
            u"\\b[0-9]{6}\\b",
        };
        std::array<std::unique_ptr<icu::RegexPattern>, 3> compiled;
        for (size_t i = 0; i < sources.size(); ++i) {
            UParseError parseError{};
            UErrorCode status = U_ZERO_ERROR;
            compiled[i].reset(
                icu::RegexPattern::compile(icu::UnicodeString(sources[i]), 0, parseError, status));
            // The assertion is active only in debug builds. Elsewhere a pattern that did not
            // compile stays null, and withoutDates passes over it.
            Q_ASSERT(U_SUCCESS(status));
        }
        return compiled;
    }();
    return patterns;
}

// Replaces each date with a space. This has to happen while the separators are still in the text,
// because the patterns need them and the word boundaries to recognise a date.
QString withoutDates(const QString& text) {
    // Every pattern needs digits; most names have none worth a regular expression.
    if (std::ranges::none_of(text, [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        return text;
    }
    icu::UnicodeString unicode(reinterpret_cast<const UChar*>(text.utf16()),
                               static_cast<int32_t>(text.size()));
    for (const auto& pattern : datePatterns()) {
        if (!pattern) {
            continue;
        }
        UErrorCode status = U_ZERO_ERROR;
        const std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(unicode, status));
        if (U_FAILURE(status)) {
            continue;
        }
        // The matcher refers to the current text instead of copying it, so the result is built in
        // a separate string and taken over only on success. After a failure the text stays as the
        // earlier patterns left it.
        icu::UnicodeString replaced = matcher->replaceAll(icu::UnicodeString(u" "), status);
        if (U_SUCCESS(status)) {
            unicode = replaced;
        }
    }
    return QString(reinterpret_cast<const QChar*>(unicode.getBuffer()), unicode.length());
}

bool startsWith(const std::vector<QStringView>& token, std::string_view prefix) {
    if (token.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (!equalsAscii(token[i], prefix[i])) {
            return false;
        }
    }
    return true;
}

// "v2", "ver03", "rev1", "version12"; not "v", "vfx", "v2a" or "r2".
bool isVersionToken(const std::vector<QStringView>& token) {
    // "ver03" is too short for "version" but passes with "ver", which leaves the numbers 0 and 3.
    // The strict size comparison rejects a bare prefix, since all_of would be true for an empty
    // rest.
    for (const std::string_view prefix : {"version", "ver", "rev", "v"}) {
        if (token.size() > prefix.size() && startsWith(token, prefix) &&
            std::all_of(token.begin() + static_cast<ptrdiff_t>(prefix.size()), token.end(),
                        isNumber)) {
            return true;
        }
    }
    return false;
}

// ---- timecodes --------------------------------------------------------------------------

const QString backToBackDefaultStart = QStringLiteral("01:00:00:00");

bool isNewline(QChar c) {
    switch (c.unicode()) {
    case 0x000A: // line feed
    case 0x000B: // vertical tab
    case 0x000C: // form feed
    case 0x000D: // carriage return
    case 0x0085: // next line
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
        return true;
    default:
        return false;
    }
}

// The tab and the space separators; line breaks are not white space here.
bool isWhiteSpace(QChar c) {
    // The space separators include the no-break space, which often comes along with pasted text.
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString trimmedWhiteSpace(QStringView line) {
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && isWhiteSpace(line[begin])) {
        ++begin;
    }
    while (end > begin && isWhiteSpace(line[end - 1])) {
        --end;
    }
    return line.mid(begin, end - begin).toString();
}

} // namespace

// ---- grouping ---------------------------------------------------------------------------

std::vector<ImportPlanSlot> ImportPlanner::groupIntoSlots(const std::vector<ImportPlanRow>& rows) {
    std::vector<ImportPlanSlot> result;
    QHash<QString, size_t> slotOfKey;
    // The sort works on a copy of the rows, so each row can be moved into its slot. The key has to
    // be taken before that move.
    for (ImportPlanRow& row : naturallyOrdered(rows)) {
        const std::optional<QString> key = groupingKey(row);
        if (key) {
            // The map holds indexes, not pointers, because the result vector may reallocate as it
            // grows.
            if (const auto found = slotOfKey.constFind(*key); found != slotOfKey.cend()) {
                result[*found].append(std::move(row));
                continue;
            }
            // The current size is the index the new slot is about to get, so this must come before
            // the push_back below. Rows without a key never enter the map and therefore never
            // attract later rows.
            slotOfKey.insert(*key, result.size());
        }
        std::vector<ImportPlanRow> single;
        single.push_back(std::move(row));
        result.push_back(ImportPlanSlot::make(std::move(single)));
    }
    return result;
}

std::vector<ImportPlanRow> ImportPlanner::naturallyOrdered(std::vector<ImportPlanRow> rows) {
    std::vector<std::pair<NaturalKey, size_t>> keyed;
    keyed.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        // Only keys and indexes are sorted; each row is moved just once, at the end, through its
        // index.
        keyed.emplace_back(NaturalKey(rows[i].fileName()), i);
    }
    std::ranges::stable_sort(
        keyed, [](const auto& a, const auto& b) { return naturallyBefore(a.first, b.first); });
    std::vector<ImportPlanRow> sorted;
    sorted.reserve(rows.size());
    for (const auto& entry : keyed) {
        sorted.push_back(std::move(rows[entry.second]));
    }
    return sorted;
}

// Cuts both names on every call. To sort a list, naturallyOrdered is cheaper because it cuts each
// name once.
bool ImportPlanner::naturalOrder(const QString& a, const QString& b) {
    return naturallyBefore(NaturalKey(a), NaturalKey(b));
}

// The order of the steps matters: version prefixes are matched in lower case, and dates go before
// the text is split. "Promo-2024-05-17 v3.mov" becomes "promo-  v3", then the tokens "promo" and
// "v3", and the result is "promo". A name made only of dates and version tags gives an empty text.
QString ImportPlanner::normalizedName(const QString& fileName) {
    const QString text = withoutDates(lowercased(withoutExtension(fileName)));
    QString result;
    std::vector<QStringView> token;
    // Ends the current token and drops it if it is a version tag. The token holds views into the
    // text above, which has to outlive it.
    const auto flush = [&] {
        if (!token.empty() && !isVersionToken(token)) {
            for (const QStringView character : token) {
                result.append(character);
            }
        }
        token.clear();
    };
    for (const QStringView character : characters(text)) {
        if (isLetter(character) || isNumber(character)) {
            token.push_back(character);
        } else {
            flush();
        }
    }
    // The last token has no separator after it to flush it.
    flush();
    return result;
}

std::optional<QString> ImportPlanner::groupingKey(const ImportPlanRow& row) {
    if (!row.isImportable()) {
        return std::nullopt;
    }
    // The episode number wins over the name, so differently named files of one episode share a
    // slot. The prefixes keep the two sorts of key apart: a file called "5" gets "name:5", not
    // "episode:5".
    if (row.episodeNumber) {
        return QStringLiteral("episode:") + QString::number(*row.episodeNumber);
    }
    const QString name = normalizedName(row.fileName());
    // Without this, unrelated files such as "v1.mov" and "v2.mov" would all share one empty key.
    if (name.isEmpty()) {
        return std::nullopt;
    }
    return QStringLiteral("name:") + name;
}

// Tries the markers at each word start and returns the first usable number. In "s01e05_final" the
// "e" follows the digit 1, not a letter, so it counts as a start; the run "05" after it gives 5.
std::optional<int64_t> ImportPlanner::episodeNumber(const QString& fileName) {
    const QString text = lowercased(withoutExtension(fileName));
    const std::vector<QStringView> c = characters(text);
    const size_t n = c.size();
    for (size_t i = 0; i < n; ++i) {
        // A marker begins a word: the "e" of "the" or "keep" is no marker.
        if (i > 0 && isLetter(c[i - 1])) {
            continue;
        }
        // A marker without a usable number does not end the search: "e_learning ep3" matches "e"
        // first, finds no number after the "_", and goes on to "ep" and 3.
        for (const std::string_view marker : {"episode", "ep", "e"}) {
            if (i + marker.size() > n) {
                continue;
            }
            bool matches = true;
            for (size_t k = 0; k < marker.size() && matches; ++k) {
                matches = equalsAscii(c[i + k], marker[k]);
            }
            if (!matches) {
                continue;
            }
            size_t j = i + marker.size();
            while (j < n && (equalsAscii(c[j], '_') || equalsAscii(c[j], '-') ||
                             equalsAscii(c[j], '.') || equalsAscii(c[j], ' '))) {
                ++j;
            }
            QString run;
            bool asciiDigitsOnly = true;
            // The run takes in numeric characters of every sort, so that one which is not an ASCII
            // digit rejects the whole run: "ep5½" is not read as episode 5.
            for (; j < n && isNumber(c[j]); ++j) {
                asciiDigitsOnly = asciiDigitsOnly && isAsciiDigit(c[j]);
                run.append(c[j]);
            }
            if (run.isEmpty() || !asciiDigitsOnly) {
                continue;
            }
            bool fits = false;
            const qlonglong value = run.toLongLong(&fits, 10);
            if (fits) {
                return value;
            }
        }
    }
    return std::nullopt;
}

// ---- start timecodes --------------------------------------------------------------------

bool ImportPlanner::isPlaceable(const ImportPlanSlot& slot) {
    return slot.isNew() && slot.isChecked && slot.canBeChecked();
}

std::optional<QString> ImportPlanner::timecodeText(int64_t absoluteFrames,
                                                   const FrameRate& frameRate) {
    const auto timecode = SMPTETimecode::fromAbsoluteFrames(absoluteFrames, frameRate);
    if (!timecode) {
        return std::nullopt;
    }
    return timecode->description();
}

std::vector<ImportPlanSlot> ImportPlanner::placeOnGrid(std::vector<ImportPlanSlot> slotList,
                                                       const SMPTETimecode& start,
                                                       const SMPTETimecode& step,
                                                       const FrameRate& frameRate) {
    const int64_t startFrames = start.absoluteFrames();
    const int64_t stepFrames = step.absoluteFrames();
    // Counts placeable slots only, so slots that are passed over leave no gap and keep their
    // start. At 25 frames per second, a start of 01:00:00:00 and a step of 00:10:00:00 put the
    // third placed slot at 90000 + 2 × 15000 = 120000 frames, 01:20:00:00.
    int64_t k = 0;
    for (ImportPlanSlot& slot : slotList) {
        if (!isPlaceable(slot)) {
            continue;
        }
        int64_t offset = 0;
        int64_t frames = 0;
        // Signed overflow is undefined in C++, so both operations are checked. A position that
        // cannot be counted clears the start instead of leaving an old one.
        if (__builtin_mul_overflow(k, stepFrames, &offset) ||
            __builtin_add_overflow(startFrames, offset, &frames)) {
            slot.startTimecode.reset();
        } else {
            slot.startTimecode = timecodeText(frames, frameRate);
        }
        // Advances even when no timecode could be written, so a slot's position depends only on
        // its rank.
        ++k;
    }
    return slotList;
}

std::vector<ImportPlanSlot> ImportPlanner::placeBackToBack(std::vector<ImportPlanSlot> slotList,
                                                           const FrameRate& frameRate) {
    const auto first = std::ranges::find_if(slotList, isPlaceable);
    if (first == slotList.end()) {
        return slotList;
    }
    // The chain begins at the first placeable slot's own start, so changing that start moves the
    // whole chain. A missing or unreadable start falls back to the default, which is then written
    // into the slot.
    auto start =
        SMPTETimecode::parse(first->startTimecode.value_or(backToBackDefaultStart), frameRate);
    if (!start) {
        start = SMPTETimecode::parse(backToBackDefaultStart, frameRate);
    }
    // Even the default may not parse at this frame rate; the list is then returned unchanged.
    if (!start) {
        return slotList;
    }
    int64_t cursor = start->absoluteFrames();
    bool chainBroken = false;
    for (ImportPlanSlot& slot : slotList) {
        if (!isPlaceable(slot)) {
            continue;
        }
        // Slots after the break lose their start, so that none keeps one from an earlier
        // placement.
        if (chainBroken) {
            slot.startTimecode.reset();
            continue;
        }
        // Written before the length is looked at, so the slot that breaks the chain still gets its
        // start. A length of 250 frames moves the cursor from 90000 to 90250, which at 25 frames
        // per second is 01:00:10:00 for the next slot.
        slot.startTimecode = timecodeText(cursor, frameRate);
        const ImportPlanRow* active = slot.activeVersion();
        const bool ready = active != nullptr &&
                           active->inspection.kind == ImportPlanRow::Inspection::Kind::ready &&
                           active->inspection.mediaInfo.has_value();
        const int64_t length =
            ready ? frameRate.frameCount(active->inspection.mediaInfo->duration) : 0;
        // A length still unknown, or a cursor past any count, ends the chain: what follows
        // cannot be placed yet.
        if (length <= 0 || __builtin_add_overflow(cursor, length, &cursor)) {
            chainBroken = true;
        }
    }
    return slotList;
}

std::vector<ImportPlanner::PastedTimecode>
ImportPlanner::parsePastedTimecodes(const QString& text, const FrameRate& frameRate) {
    std::vector<PastedTimecode> result;
    qsizetype lineStart = 0;
    const auto takeLine = [&](qsizetype lineEnd) {
        const QString line =
            trimmedWhiteSpace(QStringView(text).mid(lineStart, lineEnd - lineStart));
        // Moves past the break character before the early return, so that empty lines advance too.
        // A "\r\n" pair counts as two breaks with an empty line between them, which is dropped.
        lineStart = lineEnd + 1;
        if (line.isEmpty()) {
            return;
        }
        QString timecode = line;
        // Drop-frame timecodes are often written with a semicolon before the frames. The change is
        // made on a copy, so an unparsed entry keeps the line as it was pasted.
        timecode.replace(QLatin1Char(';'), QLatin1Char(':'));
        if (SMPTETimecode::parse(timecode, frameRate)) {
            result.push_back(PastedTimecode::value(timecode));
        } else {
            result.push_back(PastedTimecode::unparsed(line));
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isNewline(text[i])) {
            takeLine(i);
        }
    }
    // Takes the last line, which has no break after it. If the text ends with a break, this line
    // is empty and adds nothing.
    takeLine(text.size());
    return result;
}

std::optional<SMPTETimecode>
ImportPlanner::episodeGridStart(const std::vector<ImportPlanSlot>& slotList,
                                const FrameRate& frameRate) {
    // Filled in list order and not sorted: 3, 4, 5 is a run, while 3, 5, 4 is not.
    std::vector<int64_t> numbers;
    for (const ImportPlanSlot& slot : slotList) {
        if (!isPlaceable(slot)) {
            continue;
        }
        const ImportPlanRow* active = slot.activeVersion();
        if (active == nullptr || !active->episodeNumber) {
            return std::nullopt;
        }
        numbers.push_back(*active->episodeNumber);
    }
    // This also covers a list with nothing to place, so front() below has an element.
    if (numbers.size() < 2) {
        return std::nullopt;
    }
    for (size_t i = 1; i < numbers.size(); ++i) {
        // The test for the maximum must come first, since adding 1 to it would overflow.
        if (numbers[i - 1] == std::numeric_limits<int64_t>::max() ||
            numbers[i] != numbers[i - 1] + 1) {
            return std::nullopt;
        }
    }
    const int64_t first = numbers.front();
    // The number becomes the hour field, which has two digits.
    if (first < 0 || first >= 100 || frameRate.countingMode == FrameRate::CountingMode::dropFrame) {
        return std::nullopt;
    }
    // Gives only the start; the step is up to the caller. If the first episode is 3, a one-hour
    // step in placeOnGrid puts episode 4 at hour 4.
    return SMPTETimecode{first, 0, 0, 0, frameRate};
}
