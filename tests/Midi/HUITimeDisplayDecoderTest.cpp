/*
 * Checks how HUI time display messages turn into text, first with single messages given to the
 * decoder and then with a raw byte stream passed through the MIDI parser. Digits arrive rightmost
 * first and persist between messages, so a short message changes the low positions and the text is
 * rebuilt from all eight. The decoder gives text once a full display has been seen, and nothing
 * for a message it rejects. The last test cuts one stream at each position and expects identical
 * texts and pings.
 */
#include "Midi/HUITimeDisplayDecoder.h"
#include "Midi/MIDIByteStreamParser.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;

// Wraps the digit bytes in the SysEx header and final F7. Neither their number nor their range is
// checked, which lets the tests build malformed displays with it as well.
Bytes display(const Bytes& digits, uint8_t command = 0x11) {
    Bytes message{0xF0, 0x00, 0x00, 0x66, 0x05, 0x00, command};
    message.insert(message.end(), digits.begin(), digits.end());
    message.push_back(0xF7);
    return message;
}

// 10:00:00:12, rightmost digit first.
const Bytes kTenHoursTwelveFrames = {0x02, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01};

// Returns an optional so that expected texts and std::nullopt fit the same column and compare
// directly with what ingest returns.
std::optional<QString> text(const char* s) {
    return QString::fromLatin1(s);
}

TEST(HUITimeDisplayDecoderTest, DecodesFullAndPartialDisplays) {
    // The earlier messages set up the decoder's digits, and the expected value applies to the last
    // message alone. For example, after 10:00:00:12 the bytes 0x0A, 0x1F put A in the frame units
    // and F in the frame tens, the 0x10 bit being dropped, which gives 10:00:00:FA.
    const struct {
        const char* name;
        std::vector<Bytes> earlier;
        Bytes message;
        std::optional<QString> expected;
    } cases[] = {
        {"eight digits", {}, display(kTenHoursTwelveFrames), text("10:00:00:12")},
        {"one digit after a full display",
         {display(kTenHoursTwelveFrames)},
         display({0x03}),
         text("10:00:00:13")},
        {"one digit before any full display", {}, display({0x03}), std::nullopt},
        {"an unchanged display is given again",
         {display(kTenHoursTwelveFrames)},
         display(kTenHoursTwelveFrames),
         text("10:00:00:12")},
        {"decimal point bit is ignored",
         {display(kTenHoursTwelveFrames)},
         display({0x13}),
         text("10:00:00:13")},
        {"letters pass through",
         {display(kTenHoursTwelveFrames)},
         display({0x0A, 0x1F}),
         text("10:00:00:FA")},
        {"full display built from partial messages",
         {display({0x04, 0x02, 0x09, 0x05}), display({0x04, 0x02, 0x09, 0x05, 0x09})},
         display({0x04, 0x02, 0x09, 0x05, 0x09, 0x05, 0x03, 0x02}),
         text("23:59:59:24")},
        {"digits from several messages complete the display",
         {display({0x01, 0x01, 0x01, 0x01})},
         display({0x02, 0x02, 0x02, 0x02, 0x03, 0x03, 0x03, 0x03}),
         text("33:33:22:22")},
        {"nine digit bytes",
         {display(kTenHoursTwelveFrames)},
         display({0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05}),
         std::nullopt},
        {"another HUI command",
         {display(kTenHoursTwelveFrames)},
         display({0x01}, 0x12),
         std::nullopt},
        {"no digit byte", {display(kTenHoursTwelveFrames)}, display({}), std::nullopt},
        {"no final F7",
         {display(kTenHoursTwelveFrames)},
         Bytes{0xF0, 0x00, 0x00, 0x66, 0x05, 0x00, 0x11, 0x03, 0x04},
         std::nullopt},
        {"a ping", {display(kTenHoursTwelveFrames)}, Bytes{0x90, 0x00, 0x00}, std::nullopt},
    };
    for (const auto& c : cases) {
        // A new decoder for each case, because digits left from the previous one would make a
        // partial message produce text.
        HUITimeDisplayDecoder decoder;
        for (const auto& message : c.earlier) {
            decoder.ingest(message);
        }
        EXPECT_EQ(decoder.ingest(c.message), c.expected) << c.name;
    }
}

TEST(HUITimeDisplayDecoderTest, RejectedMessagesChangeNoDigitExceptTheLeadingGoodOnes) {
    HUITimeDisplayDecoder decoder;
    ASSERT_EQ(decoder.ingest(display(kTenHoursTwelveFrames)), text("10:00:00:12"));

    // Nine digit bytes are one too many, and the message is refused as a whole: none of its fives
    // is stored.
    EXPECT_EQ(decoder.ingest(display({0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05})),
              std::nullopt);
    EXPECT_EQ(decoder.ingest(display({0x07}, 0x12)), std::nullopt);
    // A valid single digit makes the stored state visible: it replaces the frame units, and the
    // other seven positions still read as before.
    EXPECT_EQ(decoder.ingest(display({0x00})), text("10:00:00:10")) << "nothing else changed";

    // The third digit byte is out of range: the first two keep their new values.
    EXPECT_EQ(decoder.ingest(display({0x09, 0x08, 0x20, 0x07})), std::nullopt);
    // Index 0 is the rightmost digit, and digits are held as characters. Position 2 keeps its old
    // value because 0x20 was refused, and position 3 because reading stopped there, so the 0x07
    // was not applied.
    EXPECT_EQ(decoder.digits()[0], '9');
    EXPECT_EQ(decoder.digits()[1], '8');
    EXPECT_EQ(decoder.digits()[2], '0');
    EXPECT_EQ(decoder.digits()[3], '0');
    // The 8 kept from the rejected message shows up in the next text, although that message gave
    // none itself.
    EXPECT_EQ(decoder.ingest(display({0x09})), text("10:00:00:89"));
}

// The DAW's bytes reach the decoder through the display parser, in packets cut
// anywhere, with running-status pings and clock bytes mixed in.
TEST(HUITimeDisplayDecoderTest, ParserAndDecoderTogetherGiveTheSameTextsForAnyPacketCut) {
    Bytes stream;
    auto append = [&stream](const Bytes& bytes) {
        stream.insert(stream.end(), bytes.begin(), bytes.end());
    };
    append({0x90, 0x00, 0x00, 0x00, 0x00}); // two pings by running status
    append(display({0x02, 0x01}));          // partial before any full display: nothing
    Bytes full = display(kTenHoursTwelveFrames);
    // Index 9 follows the seven header bytes and two digits, so the clock byte falls between the
    // second and third digit. If the parser left it in, the decoder would see nine bytes instead
    // of eight.
    full.insert(full.begin() + 9, 0xF8); // a clock byte inside the SysEx
    append(full);
    append({0x00, 0x00}); // the SysEx cleared running status: stray data, no ping
    append({0x90, 0x00, 0x00, 0x00, 0x00});
    append(display({0x13}));       // decimal point set
    append({0xFE});                // active sensing between messages
    append(display({0x04, 0x1B})); // letter B in frame tens
    // 0x21 is out of range, so this gives no text, but 5 and 1 are stored before it. The next
    // message replaces the 5 with 6, and the 1 remains in the frame tens: 10:00:00:16.
    append(display({0x05, 0x01, 0x21, 0x06}));
    append(display({0x06}));

    const std::vector<QString> expected = {
        QStringLiteral("10:00:00:12"), QStringLiteral("10:00:00:13"), QStringLiteral("10:00:00:B4"),
        QStringLiteral("10:00:00:16")};
    // The first packet holds the bytes before the cut and the rest follows in steps. A cut of 0
    // sends an empty first packet, and a cut at the end leaves nothing for the step loop.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        for (std::size_t step : {std::size_t{1}, std::size_t{3}, std::size_t{7}, stream.size()}) {
            // Both objects hold state between packets, so each combination of cut and step begins
            // with new ones.
            MIDIByteStreamParser parser;
            HUITimeDisplayDecoder decoder;
            std::vector<QString> texts;
            int pings = 0;
            auto deliver = [&](std::span<const uint8_t> packet) {
                for (const auto& message : parser.ingest(packet)) {
                    // The parser puts the running status back, so a ping sent as two data bytes
                    // also arrives here with its 0x90.
                    if (message == Bytes{0x90, 0x00, 0x00}) {
                        ++pings;
                    }
                    // Pings are passed on too; the decoder gives no text for them.
                    if (auto t = decoder.ingest(message)) {
                        texts.push_back(*t);
                    }
                }
            };
            const std::span<const uint8_t> all(stream);
            deliver(all.first(cut));
            for (std::size_t at = cut; at < stream.size(); at += step) {
                // The last packet may be shorter than the step, and a subspan must not reach past
                // the end of the stream.
                deliver(all.subspan(at, std::min(step, stream.size() - at)));
            }
            EXPECT_EQ(texts, expected) << "cut " << cut << " step " << step;
            // Two pairs of pings make four; the stray zeros after the SysEx must not add a fifth.
            EXPECT_EQ(pings, 4) << "cut " << cut << " step " << step;
        }
    }
}

} // namespace
