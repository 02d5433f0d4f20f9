#include "Model/AppModel.h"

#include "Midi/VirtualMIDIDevice.h"
#include "Model/AppModelTestSupport.h"
#include "Platform/RtMidiVirtualPort.h"
#include "Timeline/TimelineTestSupport.h"
#include "support/BusyProcesses.h"
#include "support/EventLoopWaiting.h"
#include "support/HuiPeer.h"
#include "support/JackServerGuard.h"
#include "support/MachineStallWatch.h"

#include <QSet>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <iostream>
#include <thread>

using namespace AppModelTestSupport;

namespace {

using Bytes = std::vector<uint8_t>;

// The timecode a HUI time display of all eight digits shows, "HH:MM:SS:FF"; empty for any
// other message.
QString displayedTimecode(const Bytes& bytes) {
    const Bytes header{0xF0, 0x00, 0x00, 0x66, 0x05, 0x00, 0x11};
    if (bytes.size() != header.size() + 9 ||
        !std::equal(header.begin(), header.end(), bytes.begin()) || bytes.back() != 0xF7) {
        return {};
    }
    // Rightmost digit first.
    QString text;
    for (size_t i = 0; i < 8; ++i) {
        if (i > 0 && i % 2 == 0) {
            text.prepend(u':');
        }
        text.prepend(QChar(u'0' + bytes[header.size() + i]));
    }
    return text;
}

QString sendStep(const Bytes& bytes) {
    QStringList hex;
    for (const uint8_t byte : bytes) {
        hex << QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    }
    return QStringLiteral("send:") + hex.join(QLatin1Char(','));
}

// The harness on the real clock, its device a JACK client.
void followRealClockOverJack(Harness& h) {
    h.followRealClock();
    h.opener = [](const QString& portName, const QString& clientName,
                  VirtualMidiPort::ReceiveFunction receive) {
        return RtMidiVirtualPort::open(portName, clientName, std::move(receive),
                                       {VirtualMidiPort::Backend::jack});
    };
}

} // namespace

// The model as the DAW meets it: its own device on a private JACK server, driven by a peer
// program, with the real 50 ms tick running.
TEST(AppModelOverJackTest, PingsTimeDisplaysSilenceAndTheRawLogFromADAW) {
    JackServerGuard jack;
    ASSERT_TRUE(jack.isRunning()) << jack.errorText().toStdString();

    Harness h;
    followRealClockOverJack(h);
    AppModel& model = h.make();
    // The sync controller is given a timeline of its own; the model's is empty, so no
    // display may reach it.
    using namespace TimelineTestSupport;
    const VideoTimeline timeline = TimelineTestSupport::timeline(
        {slot("01:00:00:00", {inspected("reel", FrameRate::fps25(), 10)})});
    model.playback().syncController().configure(TimelineResolver::resolve(timeline),
                                                {{timeline.items.front().id, "/movies/reel.mov"}});
    model.start();
    ASSERT_NE(model.midiDevice(), nullptr)
        << model.mainWindow().errorMessage().value_or("").toStdString();

    // A ping: answered at once by the device, logged raw, and alive without a display.
    const HuiPeer::Run pingRun = HuiPeer::run({"send:90,00,00"});
    ASSERT_EQ(pingRun.exitCode, 0) << pingRun.errorOutput.toStdString();
    EXPECT_EQ(pingRun.receivedAfterSend(0), (std::vector<Bytes>{{0x90, 0x00, 0x7F}}));
    ASSERT_TRUE(waitUntil([&] { return model.dawInput().logEntries().size() == 1; }));
    EXPECT_EQ(h.logLinesStartingWith("HUI raw="), QStringList{"HUI raw=90 00 00"});
    EXPECT_TRUE(model.dawInput().isConnected());
    EXPECT_EQ(model.dawInput().huiConnectionState(), HUIConnectionState::disconnected);

    // A complete display, then one split over two messages: each sets the timecode once.
    // The split one comes twice, as a DAW repeats its display, so that a message lost on
    // a machine under load cannot keep it from arriving; the repeat announces nothing.
    QStringList announced;
    QObject::connect(&model.dawInput(), &DawInputService::timecodeChanged,
                     [&] { announced << model.dawInput().timecode(); });
    const Bytes split = timeDisplay("01:00:00:06");
    const QString firstPart = sendStep(Bytes(split.begin(), split.begin() + 11));
    const QString lastPart = sendStep(Bytes(split.begin() + 11, split.end()));
    const HuiPeer::Run displayRun = HuiPeer::run({
        sendStep(timeDisplay("01:00:00:05")),
        QStringLiteral("sleep:100"),
        firstPart,
        QStringLiteral("sleep:100"),
        lastPart,
        QStringLiteral("sleep:100"),
        firstPart,
        QStringLiteral("sleep:100"),
        lastPart,
    });
    ASSERT_EQ(displayRun.exitCode, 0) << displayRun.errorOutput.toStdString();
    ASSERT_TRUE(waitUntil([&] { return model.dawInput().timecode() == "01:00:00:06"; }));
    // Whatever is still queued of the repeat is handled too.
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(announced.count("01:00:00:06"), 1) << announced.join(' ').toStdString();
    EXPECT_LE(announced.count("01:00:00:05"), 1) << announced.join(' ').toStdString();
    EXPECT_EQ(announced.last(), "01:00:00:06");
    EXPECT_EQ(model.dawInput().huiConnectionState(), HUIConnectionState::connected);
    EXPECT_TRUE(model.dawInput().hasReceivedHUITimeDisplay());
    EXPECT_FALSE(model.playback().syncController().latestEvent().has_value());

    // Two seconds of silence: the tick takes both back.
    h.advanceClock(2 * s);
    ASSERT_TRUE(waitUntil([&] { return !model.dawInput().isConnected(); }));
    EXPECT_EQ(model.dawInput().huiConnectionState(), HUIConnectionState::disconnected);
    EXPECT_FALSE(model.dawInput().hasReceivedHUITimeDisplay());
    EXPECT_EQ(model.dawInput().timecode(), "01:00:00:06");

    // A burst of 300 more packets: the log keeps exactly the last 250 the model handled, in
    // order. A machine under load may drop a few of a burst on the way, so what arrived is
    // read from the raw lines, which are not capped. (The exact 251st-packet boundary is
    // also shown without JACK.)
    QStringList burst;
    for (int i = 0; i < 300; ++i) {
        burst << sendStep({0xB0, static_cast<uint8_t>(i >> 7), static_cast<uint8_t>(i & 0x7F)})
              << QStringLiteral("sleep:2");
    }
    const HuiPeer::Run burstRun = HuiPeer::run(burst);
    ASSERT_EQ(burstRun.exitCode, 0) << burstRun.errorOutput.toStdString();
    // The peer has finished; what it sent waits in the event queue as hand-overs.
    waitUntil([] { return false; }, 300);
    const QStringList raw = h.logLinesStartingWith("HUI raw=");
    ASSERT_GT(raw.size(), 250) << "too few packets arrived to fill the log";
    ASSERT_EQ(model.dawInput().logEntries().size(), 250u);
    for (qsizetype i = 0; i < 250; ++i) {
        const QByteArray bytes = model.dawInput().logEntries()[static_cast<size_t>(i)].bytes;
        EXPECT_EQ("HUI raw=" + QString::fromLatin1(bytes.toHex(' ').toUpper()),
                  raw[raw.size() - 250 + i]);
    }
}

// A DAW rolls for a minute while every core runs a busy process, and a second JACK client
// listening to the DAW's output witnesses every display it sent. The model, on its real event
// loop, takes every display the witness heard, in order, and the device drops nothing: its
// receive thread never waits for the busy main thread.
TEST(AppModelOverJackTest, EveryDisplayTheWitnessHeardReachesTheModelWhileEveryCoreIsBusy) {
    JackServerGuard jack;
    ASSERT_TRUE(jack.isRunning()) << jack.errorText().toStdString();

    Harness h;
    followRealClockOverJack(h);
    AppModel& model = h.make();
    model.start();
    ASSERT_NE(model.midiDevice(), nullptr)
        << model.mainWindow().errorMessage().value_or("").toStdString();
    QStringList timecodes;
    QObject::connect(&model.dawInput(), &DawInputService::timecodeChanged,
                     [&] { timecodes << model.dawInput().timecode(); });

    // 60 s at 25 fps from 01:00:00:00.
    constexpr int displays = 1500;
    HuiPeer::Run roll;
    std::atomic<bool> rolled{false};
    std::chrono::milliseconds longestStall{0};
    int busyCount = 0;
    {
        BusyProcesses busy;
        busyCount = busy.count();
        MachineStallWatch watch;
        std::thread daw([&] {
            roll = HuiPeer::run({QStringLiteral("roll:01:00:00:00,%1,25").arg(displays)},
                                /*lingerMs=*/300, QStringLiteral("Orsan"), /*withWitness=*/true);
            rolled = true;
        });
        // The peer gives up on its own after three minutes; the model's event loop runs until
        // then, and the thread is always joined, so a stuck roll fails with what the peer said.
        waitUntil([&] { return rolled.load(); }, 200'000);
        daw.join();
        longestStall = watch.stop();
    }
    // A roll that did not end may have been held by the server: what it logged says.
    ASSERT_EQ(roll.exitCode, 0) << roll.errorOutput.toStdString() << "\n"
                                << jack.readServerLog().right(4000).toStdString();
    const VirtualMIDIDevice& device = *model.midiDevice();
    ASSERT_TRUE(waitUntil([&] {
        const VirtualMIDIDevice::Counts counts = device.counts();
        return counts.handedOn + counts.dropped == counts.received;
    }));

    QStringList witnessed;
    for (const Bytes& message : roll.witnessed) {
        witnessed << displayedTimecode(message);
    }
    const VirtualMIDIDevice::Counts counts = device.counts();
    const QString figures =
        QStringLiteral("busy=%1 realtime_jack=%2 sent=%3 witnessed=%4 received=%5 handed=%6 "
                       "dropped=%7 taken=%8 longest_stall_ms=%9 %10")
            .arg(busyCount)
            .arg(jack.isRealTime() ? 1 : 0)
            .arg(roll.events.size())
            .arg(witnessed.size())
            .arg(counts.received)
            .arg(counts.handedOn)
            .arg(counts.dropped)
            .arg(timecodes.size())
            .arg(longestStall.count())
            .arg(roll.notes.join(u' '));
    // Which displays went missing where, for the record of a run.
    const auto missing = [](const QStringList& from, const QStringList& in) {
        QStringList absent;
        const QSet<QString> present(in.begin(), in.end());
        for (const QString& text : from) {
            if (!present.contains(text)) {
                absent << text;
            }
        }
        return absent.mid(0, 40).join(u' ');
    };
    QStringList sent;
    for (const HuiPeer::Event& event : roll.events) {
        sent << displayedTimecode(event.bytes);
    }
    std::cout << figures.toStdString()
              << "\nnot witnessed: " << missing(sent, witnessed).toStdString()
              << "\nwitnessed, not taken: " << missing(witnessed, timecodes).toStdString()
              << std::endl;

    EXPECT_EQ(counts.dropped, 0u) << figures.toStdString();
    EXPECT_EQ(counts.handedOn, counts.received) << figures.toStdString();
    EXPECT_GE(witnessed.size(), displays * 99 / 100) << figures.toStdString();
    EXPECT_EQ(witnessed.front(), "01:00:00:00");
    // The witness is a listener like the model and, on a starved machine, can itself miss a
    // message the model took: what the witness heard the model took, in the same order, and
    // the model took nothing that was not sent, in the order it was sent.
    const auto firstNotFollowed = [](const QStringList& part, const QStringList& whole) {
        qsizetype at = 0;
        for (qsizetype i = 0; i < part.size(); ++i) {
            at = whole.indexOf(part[i], at);
            if (at < 0) {
                return i;
            }
            ++at;
        }
        return qsizetype{-1};
    };
    const qsizetype notTaken = firstNotFollowed(witnessed, timecodes);
    EXPECT_EQ(notTaken, -1) << "witnessed display " << notTaken << " ("
                            << witnessed.value(notTaken).toStdString() << ") not taken in order; "
                            << figures.toStdString();
    const qsizetype notSent = firstNotFollowed(timecodes, sent);
    EXPECT_EQ(notSent, -1) << "taken display " << notSent << " ("
                           << timecodes.value(notSent).toStdString() << ") not sent in order; "
                           << figures.toStdString();
    EXPECT_GE(timecodes.size(), witnessed.size()) << figures.toStdString();
}
