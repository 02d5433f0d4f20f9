#include "Midi/HUIPacketReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A time display of all eight digits of "HHMMSSFF", rightmost digit first.
Bytes wholeDisplay(const std::string& digits) {
    Bytes message{0xF0, 0x00, 0x00, 0x66, 0x05, 0x00, 0x11};
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        message.push_back(static_cast<uint8_t>(*it - '0'));
    }
    message.push_back(0xF7);
    return message;
}

Bytes packetOf(std::initializer_list<Bytes> pieces) {
    Bytes bytes;
    for (const Bytes& piece : pieces) {
        bytes.insert(bytes.end(), piece.begin(), piece.end());
    }
    return bytes;
}

std::vector<QString> completedTexts(const HUITimeDisplayDecoder::Snapshot& snapshot) {
    std::vector<QString> result;
    for (const HUITimeDisplayDecoder::Digits& digits : snapshot.completedDisplays()) {
        result.push_back(HUITimeDisplayDecoder::text(digits));
    }
    return result;
}

const Bytes pingBytes{0x90, 0x00, 0x00};
// The frame units alone, as a rolling DAW sends them between whole displays.
const Bytes frameUnitsSeven{0xF0, 0x00, 0x00, 0x66, 0x05, 0x00, 0x11, 0x07, 0xF7};

// Every packet is read once, and what it read travels with it: the pings to answer and each
// display the packet completed, in the order sent, so that nothing reads the bytes again.
TEST(HUIPacketReaderTest, APacketCarriesItsPingsAndEveryDisplayItCompleted) {
    HUIPacketReader reader;

    const HUIPacketReader::Reading pings = reader.read(packetOf({pingBytes, pingBytes}));
    EXPECT_EQ(pings.pings, 2);
    EXPECT_FALSE(pings.display.completedTimeDisplay());

    // Two whole displays, a ping between them and a step of the frame units: three positions.
    const HUIPacketReader::Reading three = reader.read(
        packetOf({wholeDisplay("01000005"), pingBytes, wholeDisplay("01000006"), frameUnitsSeven}));
    EXPECT_EQ(three.pings, 1);
    EXPECT_EQ(completedTexts(three.display),
              (std::vector<QString>{"01:00:00:05", "01:00:00:06", "01:00:00:07"}));
    EXPECT_EQ(HUITimeDisplayDecoder::text(three.display.digits), "01:00:00:07");

    // A display split over two packets is completed by the second, with the first's digits.
    const Bytes split = wholeDisplay("02000010");
    const HUIPacketReader::Reading head = reader.read(Bytes(split.begin(), split.begin() + 10));
    EXPECT_FALSE(head.display.completedTimeDisplay());
    EXPECT_EQ(HUITimeDisplayDecoder::text(head.display.digits), "01:00:00:07");
    const HUIPacketReader::Reading tail = reader.read(Bytes(split.begin() + 10, split.end()));
    EXPECT_EQ(completedTexts(tail.display), std::vector<QString>{"02:00:00:10"});
}

// The longest packet handed on holds 28 whole displays of nine bytes each (the frame units); all
// of them travel with it.
TEST(HUIPacketReaderTest, TheLongestPacketKeepsEveryDisplay) {
    HUIPacketReader reader;
    reader.read(wholeDisplay("01000000"));
    Bytes packet;
    for (int frame = 0; frame < 28; ++frame) {
        Bytes units = frameUnitsSeven;
        units[7] = static_cast<uint8_t>(frame % 10);
        packet.insert(packet.end(), units.begin(), units.end());
    }
    ASSERT_LE(packet.size(), 256u);
    const HUIPacketReader::Reading reading = reader.read(packet);
    ASSERT_EQ(reading.display.completedCount, 28u);
    EXPECT_EQ(HUITimeDisplayDecoder::text(reading.display.completed[0]), "01:00:00:00");
    EXPECT_EQ(HUITimeDisplayDecoder::text(reading.display.completed[27]), "01:00:00:07");
}

} // namespace
