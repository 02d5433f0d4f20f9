#include "Midi/MidiInputHandOver.h"

#include "support/EventLoopWaiting.h"
#include "support/ManualScheduler.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

// The main thread's side: what was handed on, in order, with the thread it ran on.
struct Receiver {
    // Packets as their bytes, a command as {0xC0, command}.
    std::vector<Bytes> entries;
    std::vector<uint64_t> hostTimes;
    std::vector<std::thread::id> threads;
    QStringList logLines;
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();

    std::unique_ptr<MidiInputHandOver> make(std::size_t capacity) {
        return std::make_unique<MidiInputHandOver>(
            [this](std::span<const uint8_t> bytes, uint64_t hostTime,
                   const HUITimeDisplayDecoder::Snapshot&) {
                entries.emplace_back(bytes.begin(), bytes.end());
                hostTimes.push_back(hostTime);
                threads.push_back(std::this_thread::get_id());
            },
            [this](OrsanDebugCommand command) {
                entries.push_back({0xC0, static_cast<uint8_t>(command)});
                threads.push_back(std::this_thread::get_id());
            },
            MidiInputHandOver::Options{
                capacity, scheduler, [this](const QString& line) { logLines << line; }, {}});
    }
};

bool handOver(MidiInputHandOver& handOver) {
    return waitUntil([&] {
        const MidiInputHandOver::Counts counts = handOver.counts();
        return counts.handedOn + counts.dropped == counts.received;
    });
}

Bytes controlChange(int value) {
    return {0xB0, static_cast<uint8_t>(value >> 7), static_cast<uint8_t>(value & 0x7F)};
}

} // namespace

// A burst from the receive thread wakes the main thread once; the main thread hands every
// entry on in the order it arrived, with the host time taken on arrival.
TEST(MidiInputHandOverTest, ABatchWakesTheMainThreadOnceAndArrivesInOrder) {
    Receiver receiver;
    auto handOverPtr = receiver.make(64);
    MidiInputHandOver& hand = *handOverPtr;

    for (int batch = 1; batch <= 2; ++batch) {
        receiver.entries.clear();
        receiver.threads.clear();
        std::thread receiveThread([&] {
            for (int i = 0; i < 40; ++i) {
                hand.offerPacket(controlChange(i), static_cast<uint64_t>(batch * 1000 + i));
                if (i == 20) {
                    hand.offerDebugCommand(OrsanDebugCommand::photographWindows);
                }
            }
        });
        receiveThread.join();
        // Nothing is handed on the receive thread.
        EXPECT_TRUE(receiver.entries.empty());
        ASSERT_TRUE(handOver(hand));
        EXPECT_EQ(hand.wakeUpCount(), static_cast<uint64_t>(batch)) << batch;

        std::vector<Bytes> expected;
        for (int i = 0; i < 40; ++i) {
            expected.push_back(controlChange(i));
            if (i == 20) {
                expected.push_back({0xC0, 7});
            }
        }
        EXPECT_EQ(receiver.entries, expected) << batch;
        for (const std::thread::id thread : receiver.threads) {
            EXPECT_EQ(thread, std::this_thread::get_id());
        }
        EXPECT_EQ(hand.counts(), (MidiInputHandOver::Counts{static_cast<uint64_t>(batch) * 41,
                                                            static_cast<uint64_t>(batch) * 41, 0}));
    }
    EXPECT_EQ(receiver.hostTimes.size(), 80u);
    EXPECT_EQ(receiver.hostTimes.front(), 1000u);
    EXPECT_EQ(receiver.hostTimes.back(), 2039u);
    // No further wake-up comes once the ring is empty.
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(hand.wakeUpCount(), 2u);
    EXPECT_TRUE(receiver.logLines.isEmpty());
}

// While the main thread is away, a full ring refuses the newest entries without waiting; the
// drops are counted, and logged from the main thread at most once a second while they go on.
TEST(MidiInputHandOverTest, OverflowDropsTheNewestAndIsLoggedOncePerSecondWhileItLasts) {
    Receiver receiver;
    auto handOverPtr = receiver.make(4);
    MidiInputHandOver& hand = *handOverPtr;
    const auto offer = [&](int from, int count) {
        std::thread receiveThread([&] {
            for (int i = from; i < from + count; ++i) {
                hand.offerPacket(controlChange(i), static_cast<uint64_t>(i));
            }
        });
        receiveThread.join();
    };

    // Ten into room for four: the first four are kept.
    offer(0, 10);
    ASSERT_TRUE(handOver(hand));
    EXPECT_EQ(receiver.entries, (std::vector<Bytes>{controlChange(0), controlChange(1),
                                                    controlChange(2), controlChange(3)}));
    EXPECT_EQ(hand.counts(), (MidiInputHandOver::Counts{10, 4, 6}));
    EXPECT_EQ(receiver.logLines, QStringList{"midi input overflow dropped=6"});

    // More drops within that second wait for its end; two seconds' worth give two lines.
    offer(10, 7);
    ASSERT_TRUE(handOver(hand));
    EXPECT_EQ(receiver.logLines.size(), 1);
    receiver.scheduler->advance(999ms);
    EXPECT_EQ(receiver.logLines.size(), 1);
    receiver.scheduler->advance(1ms);
    EXPECT_EQ(receiver.logLines,
              (QStringList{"midi input overflow dropped=6", "midi input overflow dropped=3"}));
    offer(17, 5);
    ASSERT_TRUE(handOver(hand));
    receiver.scheduler->advance(1s);
    EXPECT_EQ(receiver.logLines.last(), "midi input overflow dropped=1");

    // A second without drops ends the lines; the next drop is logged at once.
    receiver.scheduler->advance(1s);
    EXPECT_EQ(receiver.logLines.size(), 3);
    EXPECT_EQ(receiver.scheduler->pendingCount(), 0u);
    offer(22, 4);
    ASSERT_TRUE(handOver(hand));
    EXPECT_EQ(receiver.logLines.size(), 3);
    offer(26, 6);
    ASSERT_TRUE(handOver(hand));
    EXPECT_EQ(receiver.logLines.size(), 4);
    EXPECT_EQ(receiver.logLines.last(), "midi input overflow dropped=2");

    const MidiInputHandOver::Counts counts = hand.counts();
    EXPECT_EQ(counts.received, 32u);
    EXPECT_EQ(counts.received, counts.handedOn + counts.dropped);
    EXPECT_EQ(counts.handedOn, receiver.entries.size());
    // The sum of the lines is every drop.
    EXPECT_EQ(counts.dropped, 6u + 3u + 1u + 2u);
}

// The hand-over may run a callback that spins an event loop of its own (a dialog, say);
// entries arriving meanwhile keep their order and are not left behind.
TEST(MidiInputHandOverTest, ACallbackThatRunsTheEventLoopKeepsTheOrder) {
    std::vector<Bytes> entries;
    MidiInputHandOver* self = nullptr;
    MidiInputHandOver hand(
        [&](std::span<const uint8_t> bytes, uint64_t, const HUITimeDisplayDecoder::Snapshot&) {
            entries.emplace_back(bytes.begin(), bytes.end());
            if (entries.size() == 1) {
                std::thread receiveThread([&] { self->offerPacket(controlChange(9), 9); });
                receiveThread.join();
                QCoreApplication::processEvents();
                QCoreApplication::processEvents();
            }
        },
        {}, MidiInputHandOver::Options{8, std::make_shared<ManualScheduler>(), {}, {}});
    self = &hand;
    std::thread receiveThread([&] {
        hand.offerPacket(controlChange(1), 1);
        hand.offerPacket(controlChange(2), 2);
    });
    receiveThread.join();
    ASSERT_TRUE(handOver(hand));
    EXPECT_EQ(entries, (std::vector<Bytes>{controlChange(1), controlChange(2), controlChange(9)}));
}
