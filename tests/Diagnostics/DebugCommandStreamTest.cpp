/*
 * Checks a filter that lifts six-byte debug commands (F0 7D 4F 44, a value from 1 to 8, F7) out of
 * a MIDI byte stream and passes the rest on. ingest gives back a Take with the bytes to forward
 * and the commands found, and withholds the start of a possible command until later bytes settle
 * it, so packets have to go into the same stream in order. Further tests cover the mapping from
 * values to commands and log names, and the environment variable that opens the channel.
 */
#include "Diagnostics/DebugCommandStream.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;
using Commands = std::vector<OrsanDebugCommand>;

// Feeds the packets to one stream in order and joins what comes out, so the totals can be compared
// with a single expected result however the input was cut.
DebugCommandStream::Take feed(DebugCommandStream& stream, const std::vector<Bytes>& packets) {
    DebugCommandStream::Take all;
    for (const auto& packet : packets) {
        const auto take = stream.ingest(packet);
        all.bytes.insert(all.bytes.end(), take.bytes.begin(), take.bytes.end());
        all.commands.insert(all.commands.end(), take.commands.begin(), take.commands.end());
    }
    return all;
}

TEST(DebugCommandStreamTest, TakesCommandsOutAndPassesEverythingElseOnInOrder) {
    const Bytes timeDisplay = {0xF0, 0x00, 0x00, 0x66, 0x05, 0x00, 0x11, 0x02, 0x01, 0xF7};
    // A sequence that fails to match comes out whole: with F0 F0 7D the second F0 ends the
    // candidate the first began and does not begin another, so the six bytes from it on are
    // forwarded too. A real-time byte such as F8 is let through without breaking the command
    // around it.
    const struct {
        const char* name;
        Bytes stream;
        Bytes bytes;
        Commands commands;
    } cases[] = {
        {"a command alone",
         {0xF0, 0x7D, 0x4F, 0x44, 0x01, 0xF7},
         {},
         {OrsanDebugCommand::toggleCompare}},
        {"a command between other messages",
         {0x90, 0x00, 0x00, 0xF0, 0x7D, 0x4F, 0x44, 0x07, 0xF7, 0xB0, 0x0F, 0x01},
         {0x90, 0x00, 0x00, 0xB0, 0x0F, 0x01},
         {OrsanDebugCommand::photographWindows}},
        {"command value 0",
         {0xF0, 0x7D, 0x4F, 0x44, 0x00, 0xF7},
         {0xF0, 0x7D, 0x4F, 0x44, 0x00, 0xF7},
         {}},
        {"command value 0F",
         {0xF0, 0x7D, 0x4F, 0x44, 0x0F, 0xF7},
         {0xF0, 0x7D, 0x4F, 0x44, 0x0F, 0xF7},
         {}},
        {"no F7 in sixth place",
         {0xF0, 0x7D, 0x4F, 0x44, 0x01, 0x00},
         {0xF0, 0x7D, 0x4F, 0x44, 0x01, 0x00},
         {}},
        {"a HUI time display", timeDisplay, timeDisplay, {}},
        {"real time inside a command",
         {0xF0, 0xF8, 0x7D, 0x4F, 0x44, 0x03, 0xF7},
         {0xF8},
         {OrsanDebugCommand::openImportPlanner}},
        {"the mismatching F0 starts nothing",
         {0xF0, 0xF0, 0x7D, 0x4F, 0x44, 0x01, 0xF7},
         {0xF0, 0xF0, 0x7D, 0x4F, 0x44, 0x01, 0xF7},
         {}},
        {"every command",
         {0xF0, 0x7D, 0x4F, 0x44, 0x02, 0xF7, 0xF0, 0x7D, 0x4F, 0x44, 0x04, 0xF7, 0xF0, 0x7D, 0x4F,
          0x44, 0x05, 0xF7, 0xF0, 0x7D, 0x4F, 0x44, 0x06, 0xF7, 0xF0, 0x7D, 0x4F, 0x44, 0x08, 0xF7},
         {},
         {OrsanDebugCommand::holdChrome, OrsanDebugCommand::confirmImportPlanner,
          OrsanDebugCommand::dropIntoFirstTimelineSlot, OrsanDebugCommand::dropIntoLastTimelineSlot,
          OrsanDebugCommand::openAllWindows}},
    };
    for (const auto& c : cases) {
        // Whole, and cut at every place: the result must not depend on the packets.
        for (std::size_t cut = 0; cut <= c.stream.size(); ++cut) {
            // A fresh stream for each cut, so nothing withheld in one round reaches the next. A
            // six-byte command gives seven rounds; at cut 0 and cut 6 one of the two packets is
            // empty.
            DebugCommandStream stream;
            const auto take =
                feed(stream, {Bytes(c.stream.begin(), c.stream.begin() + static_cast<long>(cut)),
                              Bytes(c.stream.begin() + static_cast<long>(cut), c.stream.end())});
            EXPECT_EQ(take.bytes, c.bytes) << c.name << " cut at " << cut;
            EXPECT_EQ(take.commands, c.commands) << c.name << " cut at " << cut;
            // Once a case's last byte is in, nothing may still be withheld, or bytes would be
            // waiting for a packet that never comes.
            EXPECT_TRUE(stream.candidate().empty()) << c.name << " cut at " << cut;
        }
    }
}

TEST(DebugCommandStreamTest, WithheldBytesWaitForTheNextPacket) {
    DebugCommandStream stream;
    EXPECT_EQ(stream.ingest(Bytes{0xF0, 0x7D, 0x4F}), DebugCommandStream::Take{});
    EXPECT_EQ(stream.ingest(Bytes{0x44, 0x02, 0xF7}),
              (DebugCommandStream::Take{{}, {OrsanDebugCommand::holdChrome}}));

    // A packet ending in F0 keeps it back; it arrives in front of the next packet.
    EXPECT_EQ(stream.ingest(Bytes{0x90, 0x00, 0x00, 0xF0}),
              (DebugCommandStream::Take{{0x90, 0x00, 0x00}, {}}));
    // 00 cannot follow F0 in a command, so the F0 withheld from the last packet is released ahead
    // of it.
    EXPECT_EQ(stream.ingest(Bytes{0x00, 0x00, 0x66}),
              (DebugCommandStream::Take{{0xF0, 0x00, 0x00, 0x66}, {}}));

    // Reusing a caller's take clears it first.
    DebugCommandStream::Take reused{{0x01, 0x02}, {OrsanDebugCommand::openAllWindows}};
    stream.ingest(Bytes{0x03}, reused);
    EXPECT_EQ(reused, (DebugCommandStream::Take{{0x03}, {}}));
}

TEST(DebugCommandStreamTest, CommandsHaveTheirValuesAndLogNames) {
    const struct {
        uint8_t value;
        OrsanDebugCommand command;
        const char* name;
    } table[] = {
        {1, OrsanDebugCommand::toggleCompare, "toggle compare"},
        {2, OrsanDebugCommand::holdChrome, "hold chrome"},
        {3, OrsanDebugCommand::openImportPlanner, "open import planner"},
        {4, OrsanDebugCommand::confirmImportPlanner, "confirm import planner"},
        {5, OrsanDebugCommand::dropIntoFirstTimelineSlot, "drop into first timeline slot"},
        {6, OrsanDebugCommand::dropIntoLastTimelineSlot, "drop into last timeline slot"},
        {7, OrsanDebugCommand::photographWindows, "photograph windows"},
        {8, OrsanDebugCommand::openAllWindows, "open all windows"},
    };
    for (const auto& row : table) {
        EXPECT_EQ(orsanDebugCommandFromRawValue(row.value), row.command);
        EXPECT_EQ(orsanDebugCommandName(row.command), QString::fromLatin1(row.name));
    }
    // 0 and 9 lie just outside the range 1 to 8, and 7F is the largest MIDI data byte; none of
    // them names a command.
    EXPECT_EQ(orsanDebugCommandFromRawValue(0), std::nullopt);
    EXPECT_EQ(orsanDebugCommandFromRawValue(9), std::nullopt);
    EXPECT_EQ(orsanDebugCommandFromRawValue(0x7F), std::nullopt);
}

TEST(DebugCommandStreamTest, TheChannelOpensOnlyForOneTrueOrYes) {
    const struct {
        const char* value;
        bool enabled;
    } cases[] = {
        {"1", true},  {"true", true}, {"yes", true},  {"TRUE", false}, {"on", false},
        {"2", false}, {"", false},    {"Yes", false}, {"1 ", false},
    };
    // The variable is read again on each call, so a change between calls takes effect. The match
    // is exact: case counts, and the trailing space in "1 " is not trimmed.
    for (const auto& c : cases) {
        qputenv("ORSAN_DEBUG_COMMANDS", c.value);
        EXPECT_EQ(orsanDebugCommandChannelEnabled(), c.enabled) << '"' << c.value << '"';
    }
    // Unset counts as closed, like empty, and leaves no value behind for later tests in the
    // process.
    qunsetenv("ORSAN_DEBUG_COMMANDS");
    EXPECT_FALSE(orsanDebugCommandChannelEnabled());
}

} // namespace
