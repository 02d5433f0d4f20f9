#include "Model/AppModel.h"

#include "Model/AppModelTestSupport.h"
#include "Platform/RtMidiVirtualPort.h"
#include "Timeline/TimelineTestSupport.h"
#include "support/EventLoopWaiting.h"
#include "support/HuiPeer.h"
#include "support/JackServerGuard.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace AppModelTestSupport;

namespace {

using Bytes = std::vector<uint8_t>;

QString sendStep(const Bytes& bytes) {
    QStringList hex;
    for (const uint8_t byte : bytes) {
        hex << QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    }
    return QStringLiteral("send:") + hex.join(QLatin1Char(','));
}

} // namespace

// The model as the DAW meets it: its own device on a private JACK server, driven by a peer
// program, with the real 50 ms tick running.
TEST(AppModelOverJackTest, PingsTimeDisplaysSilenceAndTheRawLogFromADAW) {
    JackServerGuard jack;
    ASSERT_TRUE(jack.isRunning()) << jack.errorText().toStdString();

    Harness h;
    h.followRealClock();
    h.opener = [](const QString& portName, const QString& clientName,
                  VirtualMidiPort::ReceiveFunction receive) {
        return RtMidiVirtualPort::open(portName, clientName, std::move(receive),
                                       {VirtualMidiPort::Backend::jack});
    };
    AppModel& model = h.make();
    // The sync controller is given a timeline of its own; the model's is empty, so no
    // display may reach it.
    using namespace TimelineTestSupport;
    const VideoTimeline timeline = TimelineTestSupport::timeline(
        {slot("01:00:00:00", {inspected("reel", FrameRate::fps25(), 10)})});
    model.playbackSyncController().configure(TimelineResolver::resolve(timeline),
                                             {{timeline.items.front().id, "/movies/reel.mov"}});
    model.start();
    ASSERT_NE(model.midiDevice(), nullptr) << model.errorMessage().value_or("").toStdString();

    // A ping: answered at once by the device, logged raw, and alive without a display.
    const HuiPeer::Run pingRun = HuiPeer::run({"send:90,00,00"});
    ASSERT_EQ(pingRun.exitCode, 0) << pingRun.errorOutput.toStdString();
    EXPECT_EQ(pingRun.receivedAfterSend(0), (std::vector<Bytes>{{0x90, 0x00, 0x7F}}));
    ASSERT_TRUE(waitUntil([&] { return model.logEntries().size() == 1; }));
    EXPECT_EQ(h.logLinesStartingWith("HUI raw="), QStringList{"HUI raw=90 00 00"});
    EXPECT_TRUE(model.isConnected());
    EXPECT_EQ(model.huiConnectionState(), HUIConnectionState::disconnected);

    // A complete display, then one split over two messages: each sets the timecode once.
    // The split one comes twice, as a DAW repeats its display, so that a message lost on
    // a machine under load cannot keep it from arriving; the repeat announces nothing.
    QSignalSpy timecodes(&model, &AppModel::timecodeChanged);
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
    ASSERT_TRUE(waitUntil([&] { return model.timecode() == "01:00:00:06"; }));
    // Whatever is still queued of the repeat is handled too.
    waitUntil([] { return false; }, 200);
    QStringList announced;
    for (const QList<QVariant>& arguments : timecodes) {
        announced << arguments.at(0).toString();
    }
    EXPECT_EQ(announced.count("01:00:00:06"), 1) << announced.join(' ').toStdString();
    EXPECT_LE(announced.count("01:00:00:05"), 1) << announced.join(' ').toStdString();
    EXPECT_EQ(announced.last(), "01:00:00:06");
    EXPECT_EQ(model.huiConnectionState(), HUIConnectionState::connected);
    EXPECT_TRUE(model.hasReceivedHUITimeDisplay());
    EXPECT_FALSE(model.playbackSyncController().latestEvent().has_value());

    // Two seconds of silence: the tick takes both back.
    h.advanceClock(2 * s);
    ASSERT_TRUE(waitUntil([&] { return !model.isConnected(); }));
    EXPECT_EQ(model.huiConnectionState(), HUIConnectionState::disconnected);
    EXPECT_FALSE(model.hasReceivedHUITimeDisplay());
    EXPECT_EQ(model.timecode(), "01:00:00:06");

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
    ASSERT_EQ(model.logEntries().size(), 250u);
    for (qsizetype i = 0; i < 250; ++i) {
        const QByteArray bytes = model.logEntries()[static_cast<size_t>(i)].bytes;
        EXPECT_EQ("HUI raw=" + QString::fromLatin1(bytes.toHex(' ').toUpper()),
                  raw[raw.size() - 250 + i]);
    }
}
