#include "UI/Kit/SegmentedTimecodeState.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

using Key = SegmentedTimecodeState::Key;

SegmentedTimecodeState::KeyInput press(Key key, const QString& characters = QString(),
                                       bool command = false, bool shift = false,
                                       bool option = false, bool control = false) {
    return {key, characters, command, shift, option, control};
}

// An entry over a clipboard of its own and a beep that is counted; every reported text is kept.
struct Entry {
    Entry()
        : state(services()) {
        state.onValueChange = [this](const QString& text) { reported.push_back(text); };
    }

    SegmentedTimecodeState::Services services() {
        return {[this] { return clipboard; }, [this](const QString& text) { clipboard = text; },
                [this] { ++beeps; }};
    }

    void type(const QString& digits) {
        for (const QChar digit : digits) {
            state.keyDown(press(Key::other, QString(digit)));
        }
    }

    std::optional<QString> clipboard;
    int beeps = 0;
    std::vector<QString> reported;
    SegmentedTimecodeState state;
};

} // namespace

TEST(SegmentedTimecodeStateTest, AFreshEntryShowsOneHourAndABlankOneShowsDashes) {
    Entry e;
    EXPECT_EQ(e.state.text(), QStringLiteral("01:00:00:00"));
    EXPECT_FALSE(e.state.isEmpty());
    e.state.setTimecode(QStringLiteral("  "));
    EXPECT_TRUE(e.state.isEmpty());
    for (int group = 0; group < 4; ++group) {
        EXPECT_EQ(e.state.displayText(group), QStringLiteral("\u2013\u2013"));
    }
    // A text that masks to a one-digit last group is ignored.
    e.state.setTimecode(QStringLiteral("02:00:00:00"));
    e.state.setTimecode(QStringLiteral("1:00:00:00"));
    EXPECT_EQ(e.state.text(), QStringLiteral("02:00:00:00"));
    EXPECT_TRUE(e.reported.empty());
}

TEST(SegmentedTimecodeStateTest, TypedDigitsFillTheSelectedGroupPairByPair) {
    struct Case {
        const char* start;
        int frameBase;
        int group;
        const char* typed;
        std::vector<QString> reported;
        int selectedAfter;
        int beeps;
    };
    const std::vector<Case> cases{
        // The first digit zeroes the lower groups; the second completes the pair and moves on.
        {"10:20:30:15", 25, 1, "45", {"10:04:00:00", "10:45:00:00"}, 2, 0},
        // 75 minutes is refused; the 5 then pairs with the next digit.
        {"10:20:30:15", 25, 1, "753", {"10:07:00:00", "10:53:00:00"}, 2, 1},
        // Frames at 25: 30 is refused, 09 taken, and the selection stays on frames.
        {"10:20:30:15", 25, 3, "309", {"10:20:30:03", "10:20:30:09"}, 3, 1},
        // With a frame base of 1 only 0 fits the frames group.
        {"10:20:30:15", 1, 3, "1", {}, 3, 1},
        {"10:20:30:15", 1, 3, "0", {"10:20:30:00"}, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Entry e;
        e.state.frameBase = c.frameBase;
        e.state.setTimecode(QString::fromLatin1(c.start));
        e.state.activate(c.group);
        e.type(QString::fromLatin1(c.typed));
        EXPECT_EQ(e.reported, c.reported);
        EXPECT_EQ(e.state.selectedGroup(), c.selectedAfter);
        EXPECT_EQ(e.beeps, c.beeps);
    }
}

TEST(SegmentedTimecodeStateTest, KeysMoveClearAndStepWithinTheirGroup) {
    struct Case {
        const char* start;
        int group;
        SegmentedTimecodeState::KeyInput key;
        const char* after;
        int selectedAfter;
    };
    const std::vector<Case> cases{
        {"10:59:00:00", 1, press(Key::up), "10:00:00:00", 1},
        {"10:00:00:00", 3, press(Key::down), "10:00:00:24", 3},
        {"10:20:30:15", 2, press(Key::deleteBackward), "10:20:00:15", 2},
        {"10:20:30:15", 3, press(Key::tab), "10:20:30:15", 3},
        {"10:20:30:15", 0, press(Key::tab, QString(), false, /*shift=*/true), "10:20:30:15", 0},
        {"10:20:30:15", 1, press(Key::tab), "10:20:30:15", 2},
        {"10:20:30:15", 1, press(Key::left), "10:20:30:15", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        Entry e;
        e.state.setTimecode(QString::fromLatin1(c.start));
        e.state.activate(c.group);
        EXPECT_TRUE(e.state.keyDown(c.key));
        EXPECT_EQ(e.state.text(), QString::fromLatin1(c.after));
        EXPECT_EQ(e.state.selectedGroup(), c.selectedAfter);
    }
    // On an empty entry a step starts from zero; a clear does nothing.
    Entry e;
    e.state.setTimecode(QString());
    e.state.activate(2);
    e.state.keyDown(press(Key::deleteForward));
    EXPECT_TRUE(e.reported.empty());
    e.state.keyDown(press(Key::up));
    EXPECT_EQ(e.reported, std::vector<QString>{QStringLiteral("00:00:01:00")});
    // Escape, Return and letters are not the entry's.
    EXPECT_FALSE(e.state.keyDown(press(Key::other, QStringLiteral("\x1b"))));
    EXPECT_FALSE(e.state.keyDown(press(Key::other, QStringLiteral("a"))));
}

TEST(SegmentedTimecodeStateTest, PasteAndCopyGoThroughTheClipboard) {
    Entry e;
    e.state.setTimecode(QStringLiteral("10:20:30:15"));
    e.state.activate(1);
    e.clipboard = QStringLiteral("10:75:00:00");
    e.state.keyDown(press(Key::other, QStringLiteral("v"), /*command=*/true));
    EXPECT_EQ(e.beeps, 1);
    EXPECT_EQ(e.state.text(), QStringLiteral("10:20:30:15"));
    EXPECT_TRUE(e.reported.empty());

    e.clipboard = QStringLiteral("01:02:03:04");
    e.state.keyDown(press(Key::other, QStringLiteral("v"), /*command=*/true));
    EXPECT_EQ(e.state.text(), QStringLiteral("01:02:03:04"));
    EXPECT_EQ(e.state.selectedGroup(), 1);

    // Fewer than eight digits are typed in from the selected group on.
    e.state.activate(0);
    e.clipboard = QStringLiteral("1234");
    e.state.paste();
    EXPECT_EQ(e.state.text(), QStringLiteral("12:34:00:00"));
    EXPECT_EQ(e.state.selectedGroup(), 2);

    e.state.setTimecode(QString());
    e.state.keyDown(press(Key::other, QStringLiteral("C"), /*command=*/true));
    EXPECT_EQ(e.clipboard, QStringLiteral("00:00:00:00"));
}

TEST(SegmentedTimecodeStateTest, TrackpadScrollsAddUpToWholeStepsAndWheelNotchesStepOnce) {
    Entry e;
    e.state.setTimecode(QStringLiteral("10:20:30:15"));
    e.state.scroll(2, 0.4, /*precise=*/true);
    EXPECT_TRUE(e.reported.empty());
    e.state.scroll(2, 0.7, /*precise=*/true);
    EXPECT_EQ(e.reported, std::vector<QString>{QStringLiteral("10:20:31:15")});
    EXPECT_NEAR(e.state.scrollAccumulator(2), 0.1, 1e-9);
    // The scrolled group is selected; a notch of any size steps by one.
    EXPECT_EQ(e.state.selectedGroup(), 2);
    e.state.scroll(0, -360, /*precise=*/false);
    EXPECT_EQ(e.state.text(), QStringLiteral("09:20:31:15"));
}

TEST(SegmentedTimecodeStateTest, OnlyUnderstoodKeysAreTakenBeforeOtherViews) {
    struct Case {
        SegmentedTimecodeState::KeyInput key;
        bool handled;
    };
    const std::vector<Case> cases{
        {press(Key::other, QStringLiteral("c"), /*command=*/true), true},
        {press(Key::other, QStringLiteral("a"), /*command=*/true), false},
        {press(Key::tab, QString(), false, /*shift=*/true), true},
        {press(Key::other, QStringLiteral("7")), true},
        {press(Key::other, QStringLiteral("7"), false, false, /*option=*/true), false},
        {press(Key::up, QString(), false, false, false, /*control=*/true), false},
        {press(Key::other, QStringLiteral("\r")), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SegmentedTimecodeState::handles(c.key), c.handled) << c.key.characters.size();
    }
}
