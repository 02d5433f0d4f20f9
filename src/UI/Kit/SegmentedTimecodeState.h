#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

// What the segmented timecode entry knows and does, apart from any widget: four two-digit
// groups "HH:MM:SS:FF" typed digit by digit into the selected group, stepped with arrows and
// the scroll wheel, pasted and copied whole. The widget feeds it keys, clicks and scrolls and
// draws what it holds.
//
// Main thread only.
class SegmentedTimecodeState {
public:
    // What the entry needs of the desktop.
    struct Services {
        // The clipboard's plain text; none when it holds no text.
        std::function<std::optional<QString>()> readClipboard;
        std::function<void(const QString& text)> writeClipboard;
        // The refusal sound.
        std::function<void()> beep;
    };

    enum class Key { tab, left, right, deleteBackward, deleteForward, down, up, other };

    // One key press as the entry judges it. `command` is the menu shortcut modifier (Ctrl on
    // Linux), `option` Alt and `control` the remaining modifier (Meta).
    struct KeyInput {
        Key key = Key::other;
        // The characters of the key without modifiers.
        QString characters;
        bool command = false;
        bool shift = false;
        bool option = false;
        bool control = false;
    };

    static constexpr int groupCount = 4;

    explicit SegmentedTimecodeState(Services services);

    // --- what the container sets ---
    // Raised to at least 1 by the container's wrapper.
    int frameBase = 25;
    // Called with the whole text after every change the user makes.
    std::function<void(const QString& text)> onValueChange;
    // Called when a group is activated: the widget takes the keyboard and shows the selection.
    std::function<void(int group)> onActivate;

    // An update from outside: blank empties the entry; a text that masks to four two-digit
    // groups is shown; anything else is ignored. Never reports a change.
    void setTimecode(const QString& text);

    // --- what the entry holds ---
    const std::array<QString, groupCount>& values() const { return m_values; }
    // The groups joined by ":"; "00:00:00:00" while empty.
    QString text() const;
    bool isEmpty() const { return m_isEmpty; }
    int selectedGroup() const { return m_selectedGroup; }
    // Two en dashes while empty, else the group's digits.
    QString displayText(int group) const;
    const QString& entryBuffer(int group) const { return m_entryBuffers.at(group); }
    double scrollAccumulator(int group) const { return m_scrollAccumulators.at(group); }
    // The largest value of the group: 99, 59, 59 and frameBase − 1 (at least 0).
    int limit(int group) const;

    // --- input ---
    // Whether the key is one the entry takes before anything around it may.
    static bool handles(const KeyInput& key);
    // Runs the key; false when it is not the entry's and goes on to the views around it.
    bool keyDown(const KeyInput& key);
    void enterDigit(const QString& digit, int group);
    void applyPastedValue(const QString& text, int startingAt);
    void adjust(int group, int64_t delta);
    void clear(int group);
    void activate(int group);
    void copy();
    void paste();
    // A click on a group: a fresh start of typing there.
    void mouseDown(int group);
    // A scroll over a group: precise (trackpad) deltas are summed until they make whole steps;
    // line (wheel) deltas step once per event by their sign.
    void scroll(int group, double deltaY, bool precise);

private:
    void valueChanged();
    void emptyOtherBuffers(int keep);

    Services m_services;
    std::array<QString, groupCount> m_values{QStringLiteral("01"), QStringLiteral("00"),
                                             QStringLiteral("00"), QStringLiteral("00")};
    bool m_isEmpty = false;
    int m_selectedGroup = 0;
    std::array<QString, groupCount> m_entryBuffers;
    std::array<double, groupCount> m_scrollAccumulators{};
};
