#include "Midi/VirtualMIDIDevice.h"
#include "Platform/LoopbackMidiPort.h"
#include "Platform/RtMidiVirtualPort.h"
#include "support/EventLoopWaiting.h"
#include "support/HuiPeer.h"
#include "support/JackServerGuard.h"
#include "support/MachineStallWatch.h"
#include "support/ManualScheduler.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/UnavailableMidiSystems.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

// How long the peer waits after a message before the next: every reply the message calls for
// arrives within it, even on a machine that stalls for a fifth of a second now and then.
const QString replyWindow = QStringLiteral("sleep:400");

// JACK drops the events of a period its client misses, and a virtual machine held back by its
// host misses many at once: an exchange that lost messages while the whole machine stalled is
// run again, a few times at most. A loss on a machine that ran steadily is judged at once.
bool mayTryAgain(std::chrono::milliseconds longestStall, int attempt) {
    constexpr std::chrono::milliseconds excusableStall{20};
    constexpr int maximumAttempts = 3;
    return longestStall >= excusableStall && attempt < maximumAttempts;
}

using Bytes = std::vector<uint8_t>;
const Bytes reply{0x90, 0x00, 0x7F};

struct HandedPacket {
    Bytes bytes;
    uint64_t hostTime = 0;
    std::thread::id thread;
};

// The owner's side: records every hand-over and debug command, and reads a clock
// that counts its readings.
struct Owner {
    std::shared_ptr<LoopbackMidiPort::Link> link = std::make_shared<LoopbackMidiPort::Link>();
    std::mutex mutex;
    std::vector<HandedPacket> packets;
    std::vector<OrsanDebugCommand> commands;
    std::atomic<uint64_t> clockReadings{0};
    QStringList logLines;
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    // The device made last, for handOver().
    VirtualMIDIDevice* device = nullptr;

    std::expected<std::unique_ptr<VirtualMIDIDevice>, VirtualMIDIDevice::DeviceError>
    makeDevice(VirtualMidiPort::Opener opener = {}, std::size_t inputCapacity = 0) {
        VirtualMIDIDevice::Options options;
        options.openPort = opener ? opener : LoopbackMidiPort::opener(link);
        // Host time n × 1 000 for the n-th reading.
        options.now = [this] { return (clockReadings.fetch_add(1) + 1) * 1000; };
        options.log = [this](const QString& line) { logLines << line; };
        options.scheduler = scheduler;
        if (inputCapacity > 0) {
            options.inputCapacity = inputCapacity;
        }
        auto made = VirtualMIDIDevice::create(
            QStringLiteral("Orsan"),
            [this](OrsanDebugCommand command) {
                std::lock_guard lock(mutex);
                commands.push_back(command);
            },
            [this](std::span<const uint8_t> bytes, uint64_t hostTime,
                   const HUITimeDisplayDecoder::Snapshot&) {
                std::lock_guard lock(mutex);
                packets.push_back(
                    {Bytes(bytes.begin(), bytes.end()), hostTime, std::this_thread::get_id()});
            },
            options);
        device = made ? made->get() : nullptr;
        return made;
    }

    // Runs the event loop until the device has handed on (or dropped) all it received.
    bool handOver() {
        return device != nullptr && waitUntil([this] {
                   const VirtualMIDIDevice::Counts counts = device->counts();
                   return counts.handedOn + counts.dropped == counts.received;
               });
    }

    std::vector<Bytes> handedBytes() {
        handOver();
        std::lock_guard lock(mutex);
        std::vector<Bytes> result;
        for (const HandedPacket& packet : packets) {
            result.push_back(packet.bytes);
        }
        return result;
    }
};

} // namespace

TEST(VirtualMIDIDeviceTest, EveryPingMessageIsAnsweredOnceAndOtherNotesNever) {
    struct Case {
        const char* name;
        std::vector<Bytes> packets;
        // Replies expected after each packet.
        std::vector<size_t> replies;
    };
    const std::vector<Case> cases{
        {"ping", {{0x90, 0x00, 0x00}}, {1}},
        {"two pings", {{0x90, 0x00, 0x00, 0x90, 0x00, 0x00}}, {2}},
        {"running status", {{0x90, 0x00, 0x00, 0x00, 0x00}}, {2}},
        {"split ping", {{0x90}, {0x00, 0x00}}, {0, 1}},
        {"velocity 1", {{0x90, 0x00, 0x01}}, {0}},
        {"note 1", {{0x90, 0x01, 0x00}}, {0}},
        {"note off", {{0x80, 0x00, 0x00}}, {0}},
        // Its status byte ends the unfinished SysEx.
        {"ping inside a SysEx", {{0xF0, 0x90, 0x00, 0x00, 0xF7}}, {1}},
    };
    for (const Case& c : cases) {
        Owner owner;
        auto device = owner.makeDevice();
        ASSERT_TRUE(device.has_value());
        for (size_t i = 0; i < c.packets.size(); ++i) {
            owner.link->deliver(c.packets[i]);
            const auto sent = owner.link->takeSent();
            EXPECT_EQ(sent, std::vector<Bytes>(c.replies[i], reply)) << c.name << " packet " << i;
        }
        // Every packet is handed over unchanged, pings included.
        EXPECT_EQ(owner.handedBytes(), c.packets) << c.name;
    }
}

namespace {

// The loopback port, noting with every message sent how many entries the device had taken
// for its owner by then.
class CountingPort final : public VirtualMidiPort {
public:
    CountingPort(std::unique_ptr<VirtualMidiPort> port, const VirtualMIDIDevice* const* device,
                 std::vector<uint64_t>* receivedAtSend)
        : m_port(std::move(port))
        , m_device(device)
        , m_receivedAtSend(receivedAtSend) {}

    void send(std::span<const uint8_t> bytes) override {
        m_receivedAtSend->push_back(*m_device ? (*m_device)->counts().received : 0);
        m_port->send(bytes);
    }
    Backend backend() const override { return m_port->backend(); }

private:
    std::unique_ptr<VirtualMidiPort> m_port;
    const VirtualMIDIDevice* const* m_device;
    std::vector<uint64_t>* m_receivedAtSend;
};

} // namespace

TEST(VirtualMIDIDeviceTest, EachPacketIsTakenWithOneClockReadingBeforeItsPingIsAnswered) {
    Owner owner;
    std::vector<uint64_t> receivedAtSend;
    const VirtualMidiPort::Opener loopback = LoopbackMidiPort::opener(owner.link);
    const VirtualMIDIDevice* const* device = &owner.device;
    auto made = owner.makeDevice(
        [&](const QString& portName, const QString& clientName,
            VirtualMidiPort::ReceiveFunction receive) -> VirtualMidiPort::OpenResult {
            auto port = loopback(portName, clientName, std::move(receive));
            if (!port) {
                return port;
            }
            return std::make_unique<CountingPort>(std::move(*port), device, &receivedAtSend);
        });
    ASSERT_TRUE(made.has_value());

    std::thread::id receiveThread;
    std::thread receiver([&] {
        receiveThread = std::this_thread::get_id();
        owner.link->deliver({0x90, 0x00, 0x00});
        owner.link->deliver({0xB0, 0x0F, 0x01});
        owner.link->deliver({0x90, 0x00, 0x00, 0x00, 0x00});
    });
    receiver.join();
    // Taken, and the pings answered, on the receive thread; nothing handed on yet, as that
    // is the main thread's work.
    EXPECT_EQ(owner.clockReadings.load(), 3u);
    EXPECT_EQ(owner.link->sentCount(), 3u);
    EXPECT_TRUE(owner.packets.empty());
    // Each packet was taken before its own replies left.
    EXPECT_EQ(receivedAtSend, (std::vector<uint64_t>{1, 3, 3}));

    ASSERT_TRUE(owner.handOver());
    ASSERT_EQ(owner.packets.size(), 3u);
    for (size_t i = 0; i < owner.packets.size(); ++i) {
        EXPECT_EQ(owner.packets[i].hostTime, (i + 1) * 1000) << i;
        EXPECT_EQ(owner.packets[i].thread, std::this_thread::get_id()) << i;
    }
    EXPECT_EQ(owner.handedBytes(),
              (std::vector<Bytes>{
                  {0x90, 0x00, 0x00}, {0xB0, 0x0F, 0x01}, {0x90, 0x00, 0x00, 0x00, 0x00}}));
    EXPECT_EQ((*made)->counts(), (VirtualMIDIDevice::Counts{3, 3, 0}));
}

// A main thread that falls behind loses the newest packets, never the ping replies, and
// hears of it once a second while the loss goes on.
TEST(VirtualMIDIDeviceTest, AFullInputDropsTheNewestPacketsCountsThemAndStillAnswersPings) {
    Owner owner;
    auto device = owner.makeDevice({}, /*inputCapacity=*/4);
    ASSERT_TRUE(device.has_value());
    owner.logLines.clear();
    std::thread receiver([&] {
        for (uint8_t i = 0; i < 6; ++i) {
            owner.link->deliver({0x90, 0x00, 0x00, 0xB0, 0x0F, i});
        }
    });
    receiver.join();
    EXPECT_EQ(owner.link->sentCount(), 6u);
    EXPECT_EQ(owner.handedBytes(), (std::vector<Bytes>{{0x90, 0x00, 0x00, 0xB0, 0x0F, 0},
                                                       {0x90, 0x00, 0x00, 0xB0, 0x0F, 1},
                                                       {0x90, 0x00, 0x00, 0xB0, 0x0F, 2},
                                                       {0x90, 0x00, 0x00, 0xB0, 0x0F, 3}}));
    EXPECT_EQ((*device)->counts(), (VirtualMIDIDevice::Counts{6, 4, 2}));
    EXPECT_EQ(owner.logLines, QStringList{"midi input overflow dropped=2"});

    // Room again: what comes now is handed on.
    owner.link->deliver({0xB0, 0x0F, 0x07});
    EXPECT_EQ(owner.handedBytes().back(), (Bytes{0xB0, 0x0F, 0x07}));
    EXPECT_EQ((*device)->counts(), (VirtualMIDIDevice::Counts{7, 5, 2}));
}

TEST(VirtualMIDIDeviceTest, LongPacketsAreCutForTheOwnerButReadWholeForPings) {
    // 256 bytes of a control change stream; beyond the cut a debug command, a ping and 35
    // zero bytes: 17 more pings by running status and a byte left over.
    Bytes longPacket{0xB0};
    longPacket.resize(256, 0x01);
    const Bytes firstPart = longPacket;
    longPacket.insert(longPacket.end(), {0xF0, 0x7D, 0x4F, 0x44, 0x01, 0xF7, 0x90, 0x00, 0x00});
    longPacket.resize(300, 0x00);

    struct Case {
        bool debugChannel;
        // The empty packet after the long one is handed over only with the channel off.
        std::vector<Bytes> handed;
        std::vector<OrsanDebugCommand> commands;
    };
    const std::vector<Case> cases{
        {false, {firstPart, Bytes{}}, {}},
        {true, {firstPart}, {OrsanDebugCommand::toggleCompare}},
    };
    for (const Case& c : cases) {
        ScopedEnvironmentVariable channel(
            "ORSAN_DEBUG_COMMANDS", c.debugChannel ? std::optional(QByteArray("1")) : std::nullopt);
        Owner owner;
        auto device = owner.makeDevice();
        ASSERT_TRUE(device.has_value());
        owner.link->deliver(longPacket);
        owner.link->deliver(std::span<const uint8_t>());

        EXPECT_EQ(owner.handedBytes(), c.handed) << c.debugChannel;
        EXPECT_EQ(owner.commands, c.commands) << c.debugChannel;
        EXPECT_EQ(owner.link->sentCount(), 18u) << c.debugChannel;
    }
}

TEST(VirtualMIDIDeviceTest, DebugCommandsAreTakenOutBeforeTheOwnerAndThePingParser) {
    std::optional<ScopedEnvironmentVariable> channel;
    channel.emplace("ORSAN_DEBUG_COMMANDS", QByteArray("1"));
    Owner owner;
    auto device = owner.makeDevice();
    ASSERT_TRUE(device.has_value());
    // The channel's state was read once, when the device was made.
    channel.reset();
    ScopedEnvironmentVariable off("ORSAN_DEBUG_COMMANDS", QByteArray("0"));
    EXPECT_TRUE((*device)->isDebugChannelEnabled());

    // Only a command: no hand-over and no clock reading.
    owner.link->deliver({0xF0, 0x7D, 0x4F, 0x44, 0x01, 0xF7});
    ASSERT_TRUE(owner.handOver());
    EXPECT_TRUE(owner.packets.empty());
    EXPECT_EQ(owner.clockReadings.load(), 0u);
    EXPECT_EQ(owner.commands, std::vector<OrsanDebugCommand>{OrsanDebugCommand::toggleCompare});

    owner.link->deliver(std::span<const uint8_t>());
    ASSERT_TRUE(owner.handOver());
    EXPECT_TRUE(owner.packets.empty());

    owner.link->deliver({0x90, 0x00, 0x00, 0xF0, 0x7D, 0x4F, 0x44, 0x07, 0xF7, 0xB0, 0x0F, 0x01});
    ASSERT_TRUE(owner.handOver());
    EXPECT_EQ(owner.commands,
              (std::vector<OrsanDebugCommand>{OrsanDebugCommand::toggleCompare,
                                              OrsanDebugCommand::photographWindows}));
    EXPECT_EQ(owner.link->takeSent(), std::vector<Bytes>{reply});

    // A packet ending in F0 loses it to the next packet.
    owner.link->deliver({0x90, 0x00, 0x00, 0xF0});
    EXPECT_EQ(owner.link->takeSent(), std::vector<Bytes>{reply});
    owner.link->deliver({0x00, 0x00, 0x66, 0x05, 0x00, 0x11, 0x01, 0xF7});

    EXPECT_EQ(owner.handedBytes(),
              (std::vector<Bytes>{{0x90, 0x00, 0x00, 0xB0, 0x0F, 0x01},
                                  {0x90, 0x00, 0x00},
                                  {0xF0, 0x00, 0x00, 0x66, 0x05, 0x00, 0x11, 0x01, 0xF7}}));
    EXPECT_EQ(owner.clockReadings.load(), 3u);
}

TEST(VirtualMIDIDeviceTest, WithTheChannelOffDebugBytesPassAsTheyAre) {
    ScopedEnvironmentVariable off("ORSAN_DEBUG_COMMANDS", std::nullopt);
    Owner owner;
    auto device = owner.makeDevice();
    ASSERT_TRUE(device.has_value());
    EXPECT_FALSE((*device)->isDebugChannelEnabled());
    const Bytes command{0xF0, 0x7D, 0x4F, 0x44, 0x01, 0xF7};
    owner.link->deliver(command);
    EXPECT_EQ(owner.handedBytes(), std::vector<Bytes>{command});
    EXPECT_TRUE(owner.commands.empty());
}

TEST(VirtualMIDIDeviceTest, CreationNamesThePortsAndLogsTheFixedIdentity) {
    Owner owner;
    auto device = owner.makeDevice();
    ASSERT_TRUE(device.has_value());
    EXPECT_EQ(owner.link->portName(), QStringLiteral("Orsan"));
    EXPECT_EQ(owner.link->clientName(), QStringLiteral("Orsan HUI Client"));

    // 'ORSS' and 'ORSD' as ASCII, most significant byte first.
    EXPECT_EQ(VirtualMIDIDevice::sourceUniqueID,
              (uint32_t('O') << 24) | (uint32_t('R') << 16) | (uint32_t('S') << 8) | uint32_t('S'));
    EXPECT_EQ(VirtualMIDIDevice::destinationUniqueID,
              (uint32_t('O') << 24) | (uint32_t('R') << 16) | (uint32_t('S') << 8) | uint32_t('D'));
    ASSERT_EQ(owner.logLines.size(), 1);
    const QString line = owner.logLines.first();
    EXPECT_TRUE(line.startsWith(QStringLiteral("virtual MIDI device created name=Orsan "
                                               "client=\"Orsan HUI Client\" backend=loopback "
                                               "source_unique_id=ORSS destination_unique_id=ORSD "
                                               "manufacturer=Orsan model=\"HUI Time Display\"")))
        << line.toStdString();

    // Closing the device closes its ports: nothing arrives any more.
    device->reset();
    EXPECT_FALSE(owner.link->isOpen());
    EXPECT_FALSE(owner.link->deliver({0x90, 0x00, 0x00}));
}

// The port's input is live before the port object reaches the device, so a packet may
// arrive while the device is still being made. It is handed over; a ping in it cannot be
// answered yet, but the ones after creation are.
TEST(VirtualMIDIDeviceTest, APacketArrivingDuringCreationIsHandedOverWithoutAReply) {
    Owner owner;
    const VirtualMidiPort::Opener loopback = LoopbackMidiPort::opener(owner.link);
    const auto deliversAtOnce = [&](const QString& portName, const QString& clientName,
                                    VirtualMidiPort::ReceiveFunction receive) {
        VirtualMidiPort::OpenResult port = loopback(portName, clientName, std::move(receive));
        std::thread receiveThread([&] { owner.link->deliver({0x90, 0x00, 0x00}); });
        receiveThread.join();
        return port;
    };
    auto device = owner.makeDevice(deliversAtOnce);
    ASSERT_TRUE(device.has_value());
    EXPECT_EQ(owner.handedBytes(), (std::vector<Bytes>{{0x90, 0x00, 0x00}}));
    EXPECT_EQ(owner.link->takeSent(), std::vector<Bytes>{});

    owner.link->deliver({0x90, 0x00, 0x00});
    EXPECT_EQ(owner.link->takeSent(), std::vector<Bytes>{reply});
}

TEST(VirtualMIDIDeviceTest, FailedCreationCarriesTheStepAndTheBackendsError) {
    struct Case {
        VirtualMidiPort::Step step;
        QString description;
        QString russian;
    };
    const std::vector<Case> cases{
        {VirtualMidiPort::Step::client,
         QStringLiteral("MIDI client creation failed (MIDI error 8). alsa: no sequencer"),
         QStringLiteral("Не удалось создать MIDI-клиент (ошибка MIDI 8). alsa: no sequencer")},
        {VirtualMidiPort::Step::source,
         QStringLiteral("Virtual MIDI source creation failed (MIDI error 8). alsa: no sequencer"),
         QStringLiteral(
             "Не удалось создать виртуальный MIDI-источник (ошибка MIDI 8). alsa: no sequencer")},
        {VirtualMidiPort::Step::destination,
         QStringLiteral(
             "Virtual MIDI destination creation failed (MIDI error 8). alsa: no sequencer"),
         QStringLiteral(
             "Не удалось создать виртуальный MIDI-приёмник (ошибка MIDI 8). alsa: no sequencer")},
    };
    for (const Case& c : cases) {
        Owner owner;
        owner.link->failNextOpening({c.step, 8, QStringLiteral("alsa: no sequencer")});
        auto device = owner.makeDevice();
        ASSERT_FALSE(device.has_value());
        EXPECT_EQ(device.error().errorDescription(), c.description);
        EXPECT_EQ(device.error().message(AppLanguage::english), c.description);
        EXPECT_EQ(device.error().message(AppLanguage::russian), c.russian);
        // The user is told the step and what to do; the backend's words are for the log.
        const QString step = c.description.section(QStringLiteral(". "), 0, 0) + u'.';
        const QString russianStep = c.russian.section(QStringLiteral(". "), 0, 0) + u'.';
        EXPECT_EQ(device.error().userMessage(AppLanguage::english),
                  step + QStringLiteral(" Orsan could not make its MIDI ports, so no DAW can "
                                        "connect to it. Start a JACK server or load the ALSA "
                                        "sequencer (sudo modprobe snd-seq), then start Orsan "
                                        "again."));
        EXPECT_TRUE(device.error().userMessage(AppLanguage::russian).startsWith(russianStep))
            << device.error().userMessage(AppLanguage::russian).toStdString();
        EXPECT_TRUE(
            device.error()
                .userMessage(AppLanguage::russian)
                .contains(QStringLiteral("Запустите сервер JACK или загрузите секвенсор ALSA")));
        EXPECT_FALSE(owner.link->isOpen());
        EXPECT_TRUE(owner.logLines.isEmpty());
    }
}

// Over a real JACK server, with the DAW played by a separate program. The test's
// main thread sits in a blocking wait for that program the whole time, so every
// reply it gets was sent without the main thread, and the packets are handed on to
// it only afterwards, in order, with the host times they arrived at.
TEST(VirtualMIDIDeviceTest, OverJackAPeerGetsExactlyTheRepliesItsPingsCallFor) {
    JackServerGuard jack;
    ASSERT_TRUE(jack.isRunning()) << jack.errorText().toStdString();

    const auto jackOnly = [](const QString& portName, const QString& clientName,
                             VirtualMidiPort::ReceiveFunction receive) {
        return RtMidiVirtualPort::open(portName, clientName, std::move(receive),
                                       {VirtualMidiPort::Backend::jack});
    };
    struct Handed {
        std::mutex mutex;
        std::vector<uint64_t> hostTimes;
        std::vector<Bytes> bytes;
        std::vector<std::thread::id> threads;
    };
    std::unique_ptr<Handed> handedTo;
    HuiPeer::Run run;
    uint64_t before = 0;
    uint64_t after = 0;
    for (int attempt = 1;; ++attempt) {
        handedTo = std::make_unique<Handed>();
        MachineStallWatch watch;
        {
            VirtualMIDIDevice::Options options;
            options.openPort = jackOnly;
            Handed& into = *handedTo;
            auto device = VirtualMIDIDevice::create(
                QStringLiteral("Orsan"), [](OrsanDebugCommand) {},
                [&into](std::span<const uint8_t> bytes, uint64_t hostTime,
                        const HUITimeDisplayDecoder::Snapshot&) {
                    std::lock_guard lock(into.mutex);
                    into.bytes.emplace_back(bytes.begin(), bytes.end());
                    into.hostTimes.push_back(hostTime);
                    into.threads.push_back(std::this_thread::get_id());
                },
                options);
            ASSERT_TRUE(device.has_value()) << device.error().errorDescription().toStdString();
            EXPECT_EQ((*device)->backend(), VirtualMidiPort::Backend::jack);

            // Pauses of many JACK periods (5.3 ms each), and longer than a loaded machine's
            // stalls, keep each reply next to its cause.
            before = HostClock::nowNanoseconds();
            run = HuiPeer::run({
                QStringLiteral("send:90,00,00"),
                replyWindow,
                QStringLiteral("send:90,00,00,00,00"),
                replyWindow,
                QStringLiteral("send:90"),
                replyWindow,
                QStringLiteral("send:00,00"),
                replyWindow,
                QStringLiteral("send:90,00,01"),
                QStringLiteral("send:90,01,00"),
                QStringLiteral("send:80,00,00"),
            });
            after = HostClock::nowNanoseconds();
            waitUntil([&] {
                const VirtualMIDIDevice::Counts counts = (*device)->counts();
                return counts.handedOn + counts.dropped == counts.received;
            });
        }
        const bool delivered = handedTo->bytes.size() == 7 && run.received().size() == 4;
        if (delivered || !mayTryAgain(watch.stop(), attempt)) {
            break;
        }
    }
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput.toStdString();

    EXPECT_EQ(run.receivedAfterSend(0), std::vector<Bytes>{reply});
    EXPECT_EQ(run.receivedAfterSend(1), (std::vector<Bytes>{reply, reply}));
    EXPECT_EQ(run.receivedAfterSend(2), std::vector<Bytes>{});
    EXPECT_EQ(run.receivedAfterSend(3), std::vector<Bytes>{reply});
    EXPECT_EQ(run.receivedAfterSend(4), std::vector<Bytes>{});
    EXPECT_EQ(run.receivedAfterSend(5), std::vector<Bytes>{});
    EXPECT_EQ(run.receivedAfterSend(6), std::vector<Bytes>{});
    EXPECT_EQ(run.received().size(), 4u);

    std::lock_guard lock(handedTo->mutex);
    const std::vector<Bytes>& handed = handedTo->bytes;
    const std::vector<uint64_t>& hostTimes = handedTo->hostTimes;
    const std::vector<std::thread::id>& threads = handedTo->threads;
    EXPECT_EQ(handed, (std::vector<Bytes>{{0x90, 0x00, 0x00},
                                          {0x90, 0x00, 0x00, 0x00, 0x00},
                                          {0x90},
                                          {0x00, 0x00},
                                          {0x90, 0x00, 0x01},
                                          {0x90, 0x01, 0x00},
                                          {0x80, 0x00, 0x00}}));
    // Host times from the one host clock, read on the receive thread as packets arrived,
    // and handed on in the main thread.
    ASSERT_EQ(hostTimes.size(), handed.size());
    for (size_t i = 0; i < hostTimes.size(); ++i) {
        EXPECT_GE(hostTimes[i], before);
        EXPECT_LE(hostTimes[i], after);
        EXPECT_EQ(threads[i], std::this_thread::get_id());
        if (i > 0) {
            EXPECT_GE(hostTimes[i], hostTimes[i - 1]);
        }
    }
    // The pauses between the first four sends show in the host times.
    EXPECT_GE(hostTimes[3] - hostTimes[2], 100'000'000u);
}

// A SysEx longer than what the owner is handed still ends at its F7 for the ping parser:
// cut at the hand-over length it would swallow every later ping up to the parser's cap.
// The one past that cap is dropped at the cap, and the pings after it are heard too.
TEST(VirtualMIDIDeviceTest, OverJackPingsAfterALongSysExAreAnswered) {
    JackServerGuard jack;
    ASSERT_TRUE(jack.isRunning()) << jack.errorText().toStdString();

    const std::vector<int> sysExLengths{300, 5000};
    QStringList steps;
    for (const int length : sysExLengths) {
        QStringList bytes{QStringLiteral("F0")};
        while (bytes.size() < length - 1) {
            bytes << QStringLiteral("01");
        }
        bytes << QStringLiteral("F7");
        steps << QStringLiteral("send:") + bytes.join(QLatin1Char(',')) << replyWindow
              << QStringLiteral("send:90,00,00") << replyWindow
              << QStringLiteral("send:90,00,00,00,00") << replyWindow;
    }
    std::unique_ptr<Owner> owner;
    HuiPeer::Run run;
    for (int attempt = 1;; ++attempt) {
        owner = std::make_unique<Owner>();
        MachineStallWatch watch;
        {
            auto device = owner->makeDevice([](const QString& portName, const QString& clientName,
                                               VirtualMidiPort::ReceiveFunction receive) {
                return RtMidiVirtualPort::open(portName, clientName, std::move(receive),
                                               {VirtualMidiPort::Backend::jack});
            });
            ASSERT_TRUE(device.has_value()) << device.error().errorDescription().toStdString();
            run = HuiPeer::run(steps);
            owner->handOver();
        }
        const bool delivered = owner->handedBytes().size() == 3 * sysExLengths.size() &&
                               run.received().size() == 3 * sysExLengths.size();
        if (delivered || !mayTryAgain(watch.stop(), attempt)) {
            break;
        }
    }
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput.toStdString();

    Bytes firstBytes{0xF0};
    firstBytes.resize(256, 0x01);
    const std::vector<Bytes> handed = owner->handedBytes();
    ASSERT_EQ(handed.size(), 3 * sysExLengths.size());
    for (size_t i = 0; i < sysExLengths.size(); ++i) {
        const int send = static_cast<int>(3 * i);
        EXPECT_EQ(run.receivedAfterSend(send), std::vector<Bytes>{}) << sysExLengths[i];
        EXPECT_EQ(run.receivedAfterSend(send + 1), std::vector<Bytes>{reply}) << sysExLengths[i];
        EXPECT_EQ(run.receivedAfterSend(send + 2), (std::vector<Bytes>{reply, reply}))
            << sysExLengths[i];
        // The owner still gets only the first 256 bytes of the packet.
        EXPECT_EQ(handed[3 * i], firstBytes) << sysExLengths[i];
    }
    EXPECT_EQ(run.received().size(), 3 * sysExLengths.size());
}

TEST(VirtualMIDIDeviceTest, WithNoMidiSystemTheErrorIsReportedAndTheProgramGoesOn) {
    UnavailableMidiSystems nothing;
    auto device = VirtualMIDIDevice::create(
        QStringLiteral("Orsan"), [](OrsanDebugCommand) {},
        [](std::span<const uint8_t>, uint64_t, const HUITimeDisplayDecoder::Snapshot&) {});
    ASSERT_FALSE(device.has_value());
    const QString text = device.error().errorDescription();
    EXPECT_TRUE(text.contains(QStringLiteral(" failed (MIDI error "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("alsa: "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("jack: "))) << text.toStdString();

    // The event loop still runs, and a device over another port still works.
    bool timerFired = false;
    QTimer::singleShot(0, [&] { timerFired = true; });
    QCoreApplication::processEvents();
    EXPECT_TRUE(timerFired);
    Owner owner;
    auto loopback = owner.makeDevice();
    ASSERT_TRUE(loopback.has_value());
    owner.link->deliver({0x90, 0x00, 0x00});
    EXPECT_EQ(owner.link->takeSent(), std::vector<Bytes>{reply});
}
