/*
 * Turns key presses, pastes, clicks and scrolls into edits of four two-digit groups. keyDown picks
 * the editing method; an edit stores its result in m_values, reports it through valueChanged and
 * then sets the selection through activate. Digits of a pair still being typed wait in the group's
 * own entry buffer, apart from the value, which already shows them padded. m_isEmpty decides only
 * what is displayed: the zeros behind it stay in m_values, so an edit of an empty entry starts
 * from them. A service that is not set is skipped.
 */
#include "UI/Kit/SegmentedTimecodeState.h"

#include "Timecode/SMPTETimecode.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {

// A text of ASCII digits only, as a number; none for anything else.
std::optional<int> asciiNumber(const QString& text) {
    // Without this test an empty text would fall through the loop and come back as the number 0.
    if (text.isEmpty()) {
        return std::nullopt;
    }
    int value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return std::nullopt;
        }
        // "42" is built as 4, then 4 × 10 + 2.
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// Counts code points, not QChar units, so a digit stored as a surrogate pair is still one
// character. Digits of any script pass here; asciiNumber is stricter, so enterDigit refuses the
// others with a beep.
bool isOneNumericCharacter(const QString& text) {
    const QList<uint> scalars = text.toUcs4();
    return scalars.size() == 1 && QChar::isDigit(static_cast<char32_t>(scalars.front()));
}

} // namespace

SegmentedTimecodeState::SegmentedTimecodeState(Services services)
    : m_services(std::move(services)) {}

QString SegmentedTimecodeState::text() const {
    return QStringList(m_values.begin(), m_values.end()).join(QLatin1Char(':'));
}

QString SegmentedTimecodeState::displayText(int group) const {
    return m_isEmpty ? QStringLiteral("\u2013\u2013") : m_values.at(group);
}

int SegmentedTimecodeState::limit(int group) const {
    switch (group) {
    case 0:
        return 99;
    case 1:
    case 2:
        return 59;
    default:
        // A frame base of 25 gives 24; a base of 0 would give −1 and is raised to 0.
        return std::max(frameBase - 1, 0);
    }
}

// Leaves the entry buffers and the selection alone, so a container that hands the reported text
// straight back between two digits does not break up the pair.
void SegmentedTimecodeState::setTimecode(const QString& text) {
    if (text.trimmed().isEmpty()) {
        if (!m_isEmpty) {
            m_isEmpty = true;
            // text() reads the values without looking at m_isEmpty, so the old digits must go too.
            m_values.fill(QStringLiteral("00"));
        }
        return;
    }
    const QStringList groups = SMPTETimecode::maskedInput(text).split(QLatin1Char(':'));
    // The count must be checked before the copy, which writes as many groups as the source has.
    if (groups.size() != groupCount ||
        std::any_of(groups.begin(), groups.end(), [](const QString& g) { return g.size() != 2; })) {
        return;
    }
    m_isEmpty = false;
    std::copy(groups.begin(), groups.end(), m_values.begin());
}

// Has to name the same keys as keyDown acts on. Only this method looks at control and option;
// keyDown runs such a key if it is given one.
bool SegmentedTimecodeState::handles(const KeyInput& key) {
    if (key.command) {
        const QString lower = key.characters.toLower();
        return lower == QStringLiteral("c") || lower == QStringLiteral("v");
    }
    if (key.control || key.option) {
        return false;
    }
    return key.key != Key::other || isOneNumericCharacter(key.characters);
}

bool SegmentedTimecodeState::keyDown(const KeyInput& key) {
    if (key.command) {
        const QString lower = key.characters.toLower();
        if (lower == QStringLiteral("v")) {
            paste();
            return true;
        }
        if (lower == QStringLiteral("c")) {
            copy();
            return true;
        }
        return false;
    }
    // At either end the selection stays put: Tab in group 3 asks for 4 and gets 3. The key still
    // counts as handled, so it does not go on to the views around.
    const auto clamped = [](int group) { return std::clamp(group, 0, groupCount - 1); };
    switch (key.key) {
    case Key::tab:
        activate(clamped(m_selectedGroup + (key.shift ? -1 : 1)));
        return true;
    case Key::left:
        activate(clamped(m_selectedGroup - 1));
        return true;
    case Key::right:
        activate(clamped(m_selectedGroup + 1));
        return true;
    case Key::deleteBackward:
    case Key::deleteForward:
        clear(m_selectedGroup);
        return true;
    case Key::down:
        adjust(m_selectedGroup, -1);
        return true;
    case Key::up:
        adjust(m_selectedGroup, +1);
        return true;
    case Key::other:
        break;
    }
    if (isOneNumericCharacter(key.characters)) {
        enterDigit(key.characters, m_selectedGroup);
        return true;
    }
    return false;
}

// A digit takes effect at once: in the hours, 1 gives 01, then 2 gives 12 and the selection moves
// to the minutes. Both digits are reported, so one pair makes two calls of onValueChange.
void SegmentedTimecodeState::enterDigit(const QString& digit, int group) {
    if (group < 0 || group >= groupCount || !isOneNumericCharacter(digit)) {
        return;
    }
    // Remembered so that a refused digit leaves an empty entry empty.
    const bool wasEmpty = m_isEmpty;
    m_isEmpty = false;
    QString& buffer = m_entryBuffers[group];
    const bool firstDigit = buffer.isEmpty();
    buffer += digit;
    const QString candidate = buffer.size() == 1 ? QStringLiteral("0") + buffer : buffer;
    const std::optional<int> number = asciiNumber(candidate);
    // In the minutes, 7 is taken as 07 and a 5 after it makes 75, above 59. The group keeps 07,
    // the buffer becomes "5", and a 2 then gives 52.
    if (!number || *number > limit(group)) {
        if (m_services.beep) {
            m_services.beep();
        }
        // The refused digit starts the next pair, so that typing on completes it.
        buffer = digit;
        m_isEmpty = wasEmpty;
        return;
    }
    const std::optional<QString> replaced =
        SMPTETimecode::replacingGroup(text(), group, *number, frameBase, firstDigit);
    if (!replaced) {
        m_isEmpty = wasEmpty;
        return;
    }
    const QStringList groups = replaced->split(QLatin1Char(':'));
    std::copy(groups.begin(), groups.end(), m_values.begin());
    // A half-typed digit left in a later group would otherwise pair up with the next one typed
    // there.
    if (firstDigit && group < groupCount - 1) {
        for (int later = group + 1; later < groupCount; ++later) {
            m_entryBuffers[later].clear();
        }
    }
    valueChanged();
    // Read again after the callback: if that activated another group, the buffer is empty by now
    // and the selection is not moved. The buffer is cleared by hand because activate spares the
    // group it selects, and after the last group that is this same one.
    if (buffer.size() == 2) {
        buffer.clear();
        activate(std::min(group + 1, groupCount - 1));
    }
}

// Only the digits count, so any separators do. Eight or more replace the whole value in one
// change; fewer are typed in one by one.
void SegmentedTimecodeState::applyPastedValue(const QString& text, int startingAt) {
    QString digits;
    for (const char32_t scalar : text.toUcs4()) {
        if (QChar::isDigit(scalar)) {
            digits += QString::fromUcs4(&scalar, 1);
        }
    }
    if (digits.toUcs4().size() < 8) {
        for (const char32_t scalar : digits.toUcs4()) {
            // The selection is read anew for each digit because enterDigit moves it: "1234" pasted
            // into the hours puts 12 there and 34 in the minutes.
            enterDigit(QString::fromUcs4(&scalar, 1), m_selectedGroup);
        }
        return;
    }
    const QStringList groups = SMPTETimecode::maskedInput(digits).split(QLatin1Char(':'));
    bool fits = groups.size() == groupCount;
    // All groups are checked before one is stored, so a refused paste changes nothing. At a frame
    // base of 25 a last group of 25 fails, its limit being 24.
    for (int group = 0; fits && group < groupCount; ++group) {
        const std::optional<int> number = asciiNumber(groups[group]);
        fits = number && *number <= limit(group);
    }
    if (!fits) {
        if (m_services.beep) {
            m_services.beep();
        }
        return;
    }
    std::copy(groups.begin(), groups.end(), m_values.begin());
    m_isEmpty = false;
    for (QString& buffer : m_entryBuffers) {
        buffer.clear();
    }
    valueChanged();
    activate(std::min(startingAt, groupCount - 1));
}

// Steps from the value in text(), which is all zeros for an empty entry. When adjustedGroup gives
// none, nothing changes and nothing is reported.
void SegmentedTimecodeState::adjust(int group, int64_t delta) {
    if (delta == 0) {
        return;
    }
    const std::optional<QString> stepped =
        SMPTETimecode::adjustedGroup(text(), group, delta, frameBase);
    if (!stepped) {
        return;
    }
    // The selected group's buffer goes as well: the next digit starts a new pair instead of
    // completing one typed before the step.
    for (QString& buffer : m_entryBuffers) {
        buffer.clear();
    }
    // Also ends the empty state. It does not report, hence the separate valueChanged.
    setTimecode(*stepped);
    valueChanged();
    activate(group);
}

// Zeroes one group and does not make the entry empty: with all four cleared it shows "00", not
// dashes.
void SegmentedTimecodeState::clear(int group) {
    if (m_isEmpty || group < 0 || group >= groupCount) {
        return;
    }
    m_values[group] = QStringLiteral("00");
    m_entryBuffers[group].clear();
    valueChanged();
    activate(group);
}

// Keeps the buffer of the group it selects. The selection is stored before the callback, so the
// callback already reads the new one; it also runs when the group was selected before.
void SegmentedTimecodeState::activate(int group) {
    if (group < 0 || group >= groupCount) {
        return;
    }
    emptyOtherBuffers(group);
    m_selectedGroup = group;
    if (onActivate) {
        onActivate(group);
    }
}

void SegmentedTimecodeState::copy() {
    if (m_services.writeClipboard) {
        m_services.writeClipboard(text());
    }
}

void SegmentedTimecodeState::paste() {
    if (!m_services.readClipboard) {
        return;
    }
    if (const std::optional<QString> pasted = m_services.readClipboard()) {
        applyPastedValue(*pasted, m_selectedGroup);
    }
}

void SegmentedTimecodeState::mouseDown(int group) {
    if (group < 0 || group >= groupCount) {
        return;
    }
    // activate would keep this buffer, and a click has to drop it.
    m_entryBuffers[group].clear();
    activate(group);
}

void SegmentedTimecodeState::scroll(int group, double deltaY, bool precise) {
    if (deltaY == 0 || group < 0 || group >= groupCount) {
        return;
    }
    if (!precise) {
        adjust(group, deltaY > 0 ? 1 : -1);
        return;
    }
    // Truncation goes toward zero, so both directions behave alike: 0.6 and then 0.7 make 1.3, one
    // step up with 0.3 kept; −0.4 and −0.8 make one step down with −0.2 kept. Each group keeps its
    // own remainder.
    double& accumulator = m_scrollAccumulators[group];
    accumulator += deltaY;
    if (std::fabs(accumulator) >= 1) {
        const double steps = std::trunc(accumulator);
        accumulator -= steps;
        adjust(group, static_cast<int64_t>(steps));
    }
}

void SegmentedTimecodeState::valueChanged() {
    // A copy: the container may hand the entry a new callback while this one runs.
    if (const auto callback = onValueChange) {
        callback(text());
    }
}

void SegmentedTimecodeState::emptyOtherBuffers(int keep) {
    for (int group = 0; group < groupCount; ++group) {
        if (group != keep) {
            m_entryBuffers[group].clear();
        }
    }
}
