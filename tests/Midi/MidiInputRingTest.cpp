#include "Midi/MidiInputRing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Pops everything waiting: packets as their bytes, a command as {0xC0, command}.
std::vector<Bytes> popAll(MidiInputRing& ring, std::vector<uint64_t>* hostTimes = nullptr) {
    std::vector<Bytes> entries;
    while (const MidiInputRing::Entry* entry = ring.front()) {
        if (entry->kind == MidiInputRing::Entry::Kind::debugCommand) {
            entries.push_back({0xC0, static_cast<uint8_t>(entry->command)});
        } else {
            entries.emplace_back(entry->packet().begin(), entry->packet().end());
            if (hostTimes != nullptr) {
                hostTimes->push_back(entry->hostTimeNanoseconds);
            }
        }
        ring.pop();
    }
    return entries;
}

} // namespace

TEST(MidiInputRingTest, EntriesComeOutInOrderAcrossTheEndOfTheSlots) {
    MidiInputRing ring(3);
    EXPECT_EQ(ring.front(), nullptr);
    // Rounds of two and then three entries walk the slots past their end several times.
    uint8_t next = 0;
    for (int round = 0; round < 5; ++round) {
        const int count = round % 2 == 0 ? 2 : 3;
        Bytes expected;
        for (int i = 0; i < count; ++i) {
            const uint8_t value = next++;
            ASSERT_TRUE(ring.pushPacket(Bytes{0xB0, 0x0F, value}, 1000 + value)) << int(value);
            expected.push_back(value);
        }
        EXPECT_EQ(ring.size(), static_cast<std::size_t>(count));
        std::vector<uint64_t> hostTimes;
        const std::vector<Bytes> popped = popAll(ring, &hostTimes);
        ASSERT_EQ(popped.size(), expected.size()) << round;
        for (size_t i = 0; i < popped.size(); ++i) {
            EXPECT_EQ(popped[i], (Bytes{0xB0, 0x0F, expected[i]})) << round;
            EXPECT_EQ(hostTimes[i], 1000u + expected[i]) << round;
        }
        EXPECT_EQ(ring.size(), 0u);
    }
}

TEST(MidiInputRingTest, AFullRingRefusesTheNewestAndKeepsWhatItHolds) {
    MidiInputRing ring(2);
    EXPECT_TRUE(ring.pushPacket(Bytes{0x90, 0x00, 0x00}, 1));
    EXPECT_TRUE(ring.pushDebugCommand(OrsanDebugCommand::holdChrome));
    EXPECT_FALSE(ring.pushPacket(Bytes{0x90, 0x00, 0x01}, 2));
    EXPECT_FALSE(ring.pushDebugCommand(OrsanDebugCommand::toggleCompare));
    EXPECT_EQ(ring.size(), 2u);

    // One out makes room for one more.
    ring.pop();
    EXPECT_TRUE(ring.pushPacket(Bytes{0x90, 0x00, 0x02}, 3));
    EXPECT_FALSE(ring.pushPacket(Bytes{0x90, 0x00, 0x03}, 4));
    EXPECT_EQ(popAll(ring), (std::vector<Bytes>{{0xC0, 2}, {0x90, 0x00, 0x02}}));
    // Popping an empty ring does nothing.
    ring.pop();
    EXPECT_EQ(ring.size(), 0u);
    EXPECT_TRUE(ring.pushPacket(Bytes{}, 5));
    EXPECT_EQ(popAll(ring), std::vector<Bytes>{Bytes{}});
}

// The first packet stored after a refusal says so and carries the display it was offered with;
// a debug command stored in between does not take the mark away from the packet.
TEST(MidiInputRingTest, ThePacketAfterARefusalSaysThatEntriesWereDropped) {
    MidiInputRing ring(2);
    HUITimeDisplayDecoder::Snapshot display;
    display.digits = {'3', '0', '0', '0', '0', '1', '2', '0'};
    display.addCompleted(display.digits);
    ASSERT_TRUE(ring.pushPacket(Bytes{0xA0, 0x00, 0x10}, 1));
    ASSERT_TRUE(ring.pushPacket(Bytes{0xA0, 0x00, 0x11}, 2));
    EXPECT_FALSE(ring.pushPacket(Bytes{0xA0, 0x00, 0x12}, 3));
    ring.pop();
    ring.pop();
    ASSERT_TRUE(ring.pushDebugCommand(OrsanDebugCommand::holdChrome));
    ASSERT_TRUE(ring.pushPacket(Bytes{0xA0, 0x00, 0x13}, 4, display));
    EXPECT_FALSE(ring.front()->followsDroppedEntries);
    ring.pop();
    ASSERT_NE(ring.front(), nullptr);
    EXPECT_TRUE(ring.front()->followsDroppedEntries);
    EXPECT_EQ(ring.front()->display, display);
    ring.pop();
    ASSERT_TRUE(ring.pushPacket(Bytes{0xA0, 0x00, 0x14}, 5));
    EXPECT_FALSE(ring.front()->followsDroppedEntries);
}

TEST(MidiInputRingTest, ALongPacketKeepsItsFirstBytes) {
    MidiInputRing ring(1);
    Bytes longPacket(300);
    for (size_t i = 0; i < longPacket.size(); ++i) {
        longPacket[i] = static_cast<uint8_t>(i);
    }
    ASSERT_TRUE(ring.pushPacket(longPacket, 7));
    EXPECT_EQ(popAll(ring),
              std::vector<Bytes>{Bytes(longPacket.begin(), longPacket.begin() + 256)});
}

// One thread pushes while another pops, as the receive thread and the main thread do: every
// entry arrives once, in order, or is refused while the ring is full.
TEST(MidiInputRingTest, AProducerAndAConsumerOnTwoThreadsLoseNothingTheyDoNotCount) {
    MidiInputRing ring(16);
    constexpr int count = 200'000;
    std::vector<int> refused;
    std::atomic<bool> finished{false};
    std::thread producer([&] {
        for (int i = 0; i < count; ++i) {
            const Bytes bytes{static_cast<uint8_t>(i & 0x7F), static_cast<uint8_t>((i >> 7) & 0x7F),
                              static_cast<uint8_t>(i >> 14)};
            if (!ring.pushPacket(bytes, static_cast<uint64_t>(i))) {
                refused.push_back(i);
            }
        }
        finished = true;
    });
    std::vector<int> taken;
    const auto takeWaiting = [&] {
        while (const MidiInputRing::Entry* entry = ring.front()) {
            const auto bytes = entry->packet();
            const int value = bytes[0] | (bytes[1] << 7) | (bytes[2] << 14);
            EXPECT_EQ(entry->hostTimeNanoseconds, static_cast<uint64_t>(value));
            taken.push_back(value);
            ring.pop();
        }
    };
    while (!finished.load()) {
        takeWaiting();
    }
    producer.join();
    takeWaiting();
    ASSERT_EQ(taken.size() + refused.size(), static_cast<size_t>(count));
    // Taken and refused together are every number once; the taken ones in order.
    EXPECT_TRUE(std::is_sorted(taken.begin(), taken.end()));
    std::vector<int> all = taken;
    all.insert(all.end(), refused.begin(), refused.end());
    std::sort(all.begin(), all.end());
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(all[static_cast<size_t>(i)], i);
    }
}
