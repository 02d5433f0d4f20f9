/*
 * Checks that a MIDI byte parser turns a raw stream into whole messages, however the bytes were
 * split into packets. Tables of streams are fed through a new parser for each way of cutting them,
 * and the messages are compared in order of completion. Further tests keep one parser across
 * several calls, because an open SysEx and the running status live in the parser between packets.
 * The last parts pin the SysEx length cap from both sides and compare the list and callback forms
 * of ingesting.
 */
#include "Midi/MIDIByteStreamParser.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Bytes = std::vector<uint8_t>;
using Messages = std::vector<Bytes>;

// Passes the chunks to the one parser in order, so a message begun in one chunk can finish in a
// later one. Chunk borders are lost in the joined result, which lets every chunking be compared
// with the same expected list.
Messages feed(MIDIByteStreamParser& parser, const std::vector<Bytes>& chunks) {
    Messages all;
    for (const auto& chunk : chunks) {
        for (auto& message : parser.ingest(chunk)) {
            all.push_back(std::move(message));
        }
    }
    return all;
}

// Every way of cutting the stream in two, and one byte per packet: a message may
// straddle packets anywhere.
std::vector<std::vector<Bytes>> chunkings(const Bytes& stream) {
    // The uncut stream comes first. Cuts run from 1 to size - 1, so neither half is empty: a
    // 3-byte stream gives the whole, two cuts and the single bytes, four chunkings in all.
    std::vector<std::vector<Bytes>> result{{stream}};
    for (std::size_t cut = 1; cut < stream.size(); ++cut) {
        result.push_back({Bytes(stream.begin(), stream.begin() + static_cast<long>(cut)),
                          Bytes(stream.begin() + static_cast<long>(cut), stream.end())});
    }
    std::vector<Bytes> single;
    for (uint8_t b : stream) {
        single.push_back({b});
    }
    result.push_back(single);
    return result;
}

// Shows the packet borders in a failure message: {0x90, 0x00} followed by {0xF8} reads "[90 00
// ][F8 ]".
std::string describe(const std::vector<Bytes>& chunks) {
    std::string text;
    for (const auto& chunk : chunks) {
        text += "[";
        for (uint8_t b : chunk) {
            static const char* hex = "0123456789ABCDEF";
            text += hex[b >> 4];
            text += hex[b & 15];
            text += ' ';
        }
        text += "]";
    }
    return text;
}

// The expected messages stand in the order they complete, not the order they begin, and must hold
// for every chunking of the stream.
struct StreamCase {
    const char* name;
    Bytes stream;
    Messages expected;
};

TEST(MIDIByteStreamParserTest, SplitsTheStreamIntoMessagesWhateverThePacketBoundaries) {
    // A SysEx cut off by a status byte yields nothing itself. In F0 01 90 02 03 F7 the 90 discards
    // F0 01, 02 03 complete the note, and the F7, with no SysEx left to close, comes out as a
    // message of its own.
    const StreamCase cases[] = {
        {"ping", {0x90, 0x00, 0x00}, {{0x90, 0x00, 0x00}}},
        {"running status makes a second ping",
         {0x90, 0x00, 0x00, 0x00, 0x00},
         {{0x90, 0x00, 0x00}, {0x90, 0x00, 0x00}}},
        {"two-byte running status", {0xC0, 0x05, 0x06}, {{0xC0, 0x05}, {0xC0, 0x06}}},
        {"pitch bend", {0xE3, 0x01, 0x40}, {{0xE3, 0x01, 0x40}}},
        {"real time inside a note comes out first",
         {0x90, 0x40, 0xF8, 0x7F},
         {{0xF8}, {0x90, 0x40, 0x7F}}},
        {"real time inside a time display",
         {0xF0, 0x00, 0x00, 0x66, 0x05, 0x00, 0x11, 0xF8, 0x01, 0x02, 0xF7},
         {{0xF8}, {0xF0, 0x00, 0x00, 0x66, 0x05, 0x00, 0x11, 0x01, 0x02, 0xF7}}},
        {"a status byte ends an unfinished SysEx and starts its own message",
         {0xF0, 0x01, 0x90, 0x02, 0x03, 0xF7},
         {{0x90, 0x02, 0x03}, {0xF7}}},
        {"F0 inside a SysEx drops it and starts a new one",
         {0xF0, 0x01, 0xF0, 0x02, 0xF7},
         {{0xF0, 0x02, 0xF7}}},
        {"a cut SysEx does not swallow the time display after it",
         {0xF0, 0x7E, 0x01, 0x02, 0xF0, 0x00, 0x00, 0x66, 0x05, 0x00, 0x11, 0x03, 0xF7},
         {{0xF0, 0x00, 0x00, 0x66, 0x05, 0x00, 0x11, 0x03, 0xF7}}},
        {"SysEx clears running status",
         {0x90, 0x01, 0x02, 0xF0, 0xF7, 0x03, 0x04},
         {{0x90, 0x01, 0x02}, {0xF0, 0xF7}}},
        {"data without running status at start-up", {0x40, 0x40}, {}},
        {"F1 clears running status", {0x90, 0x10, 0xF1, 0x20, 0x30}, {{0xF1, 0x20}}},
        {"song position", {0xF2, 0x01, 0x02, 0x03}, {{0xF2, 0x01, 0x02}}},
        {"song select", {0xF3, 0x05}, {{0xF3, 0x05}}},
        {"lone F7 and tune request", {0xF7, 0xF6}, {{0xF7}, {0xF6}}},
        {"F4 keeps running status",
         {0x90, 0x01, 0x02, 0xF4, 0x03, 0x04},
         {{0x90, 0x01, 0x02}, {0x90, 0x03, 0x04}}},
        {"F5 drops a half message", {0x90, 0x01, 0xF5, 0x03, 0x04}, {{0x90, 0x03, 0x04}}},
        {"new status drops a half message", {0x90, 0x01, 0xB0, 0x0F, 0x01}, {{0xB0, 0x0F, 0x01}}},
        {"F6 clears running status",
         {0x90, 0x01, 0x02, 0xF6, 0x03, 0x04},
         {{0x90, 0x01, 0x02}, {0xF6}}},
        {"real time keeps running status",
         {0x90, 0x01, 0x02, 0xFE, 0x03, 0x04},
         {{0x90, 0x01, 0x02}, {0xFE}, {0x90, 0x03, 0x04}}},
    };
    for (const auto& c : cases) {
        for (const auto& chunks : chunkings(c.stream)) {
            // A new parser for each chunking: running status or an open SysEx left by the previous
            // one would change how the next stream reads.
            MIDIByteStreamParser parser;
            EXPECT_EQ(feed(parser, chunks), c.expected) << c.name << " fed as " << describe(chunks);
        }
    }
}

// Data bytes and real-time bytes keep an unfinished SysEx open; the next status byte ends it.
TEST(MIDIByteStreamParserTest, AnUnfinishedSysExEndsAtTheNextStatusByte) {
    MIDIByteStreamParser parser;
    EXPECT_EQ(parser.ingest(Bytes{0xF0, 0x00, 0x00, 0x66}), Messages{});
    // 05 and 00 join the open SysEx while FE comes out at once, so only FE is returned.
    EXPECT_EQ(parser.ingest(Bytes{0x05, 0xFE, 0x00}), Messages{{0xFE}});
    EXPECT_TRUE(parser.isCollectingSystemExclusive());
    // The 90 discards the seven SysEx bytes collected so far. Its four data bytes then make two
    // notes, the second by running status.
    EXPECT_EQ(parser.ingest(Bytes{0x90, 0x00, 0x00, 0x00, 0x00}),
              (Messages{{0x90, 0x00, 0x00}, {0x90, 0x00, 0x00}}));
    EXPECT_FALSE(parser.isCollectingSystemExclusive());
}

// A SysEx may be at most 4096 bytes with its F0 and F7. One that reaches 4096 bytes
// without an F7 is dropped, so the pings that follow are heard again.
TEST(MIDIByteStreamParserTest, ASysExWithoutEndIsDroppedAtTheCap) {
    const std::size_t cap = MIDIByteStreamParser::maximumSystemExclusiveLength;
    ASSERT_EQ(cap, 4096u);

    // F0 and F7 overwrite the first and last filler bytes, so the total stays exactly at the cap.
    Bytes longest(cap, 0x01);
    longest.front() = 0xF0;
    longest.back() = 0xF7;
    MIDIByteStreamParser parser;
    EXPECT_EQ(parser.ingest(longest), Messages{longest}) << "4096 bytes with F7 still pass";

    // 4095 bytes after the F0 with no F7: the 4096th collected byte ends it. Real-time
    // bytes inside do not count towards the cap.
    Bytes runaway{0xF0, 0xF8};
    // F0 and 4095 data bytes make 4096 that count, although the vector holds 4097 with the F8.
    runaway.insert(runaway.end(), cap - 1, 0x02);
    // The second form cuts after 1000 bytes, of which 999 count, so the collected length has to
    // carry over from one call to the next.
    for (const auto& chunks : {std::vector<Bytes>{runaway},
                               std::vector<Bytes>{Bytes(runaway.begin(), runaway.begin() + 1000),
                                                  Bytes(runaway.begin() + 1000, runaway.end())}}) {
        MIDIByteStreamParser capped;
        Messages messages = feed(capped, chunks);
        EXPECT_EQ(messages, Messages{{0xF8}});
        EXPECT_FALSE(capped.isCollectingSystemExclusive());
        // The rest of the runaway message is stray data; then a ping and its F7 are parsed.
        EXPECT_EQ(capped.ingest(Bytes{0x02, 0x02, 0xF7, 0x90, 0x00, 0x00}),
                  (Messages{{0xF7}, {0x90, 0x00, 0x00}}));
    }

    // One byte short of the cap the SysEx is still open, and its F7 completes it.
    Bytes open{0xF0};
    // F0 and 4094 data bytes make 4095, leaving room for just the F7.
    open.insert(open.end(), cap - 2, 0x03);
    MIDIByteStreamParser stillOpen;
    EXPECT_EQ(stillOpen.ingest(open), Messages{});
    EXPECT_TRUE(stillOpen.isCollectingSystemExclusive());
    // Only the expected message is completed here. The parser gets the F7 alone, as it still holds
    // the other 4095 bytes.
    open.push_back(0xF7);
    EXPECT_EQ(stillOpen.ingest(Bytes{0xF7}), Messages{open});
}

TEST(MIDIByteStreamParserTest, IngestEachHandsOverTheSameMessages) {
    // Mixes running status, a real-time byte inside a SysEx and a two-byte message. By the rules
    // tested above it gives five messages: two pings, F8, F0 01 F7 and C0 05.
    const Bytes stream{0x90, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x01, 0xF8, 0xF7, 0xC0, 0x05};
    MIDIByteStreamParser byList;
    MIDIByteStreamParser byCallback;
    Messages seen;
    // The span does not own its bytes, so each message is copied before the callback returns.
    byCallback.ingestEach(stream, [&seen](std::span<const uint8_t> message) {
        seen.emplace_back(message.begin(), message.end());
    });
    EXPECT_EQ(seen, byList.ingest(stream));
}

} // namespace
