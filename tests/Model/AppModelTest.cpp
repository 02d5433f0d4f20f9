/*
 * Takes AppModel from its making through start() to its destruction and checks what its services
 * report on the way. The Harness supplies the MIDI link, clock, scheduler, defaults and log, and
 * tests prepare stored values before h.make(), because the model reads its settings while it is
 * being made. The MIDI device, the 50 ms timer and the launch switches wait for start(). Packets
 * delivered on the link are queued for the model's thread, so a test lets the event loop run,
 * usually through waitUntil, before it checks their effect. Delayed steps sit on the scheduler,
 * which tests advance by hand.
 */
#include "Model/AppModel.h"

#include "Midi/VirtualMIDIDevice.h"
#include "Model/AppModelTestSupport.h"
#include "Playback/PictureTransitionController.h"
#include "Timeline/TimelineTestSupport.h"
#include "Waveform/VisualTimelinePositionProvider.h"
#include "support/EventLoopWaiting.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/UnavailableMidiSystems.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace AppModelTestSupport;
using namespace std::chrono_literals;

TEST(AppModelTest, AFreshUserStartsFromTheStandardState) {
    Harness h;
    // Held as const because the test only reads; start() is not called, so whatever shows here
    // comes from making the model alone.
    const AppModel& model = h.make();
    EXPECT_EQ(model.dawInput().timecode(), "--:--:--:--");
    EXPECT_TRUE(model.timelineEditor().timeline().items.empty());
    EXPECT_EQ(model.timelineEditor().timeline().frameRate, FrameRate::fps25());
    // 25 fps is only the rate to begin with; as long as this flag is false, it does not count as
    // settled.
    EXPECT_FALSE(model.timelineEditor().timeline().isFrameRateEstablished);
    EXPECT_EQ(model.timelineEditor().resolvedTimeline(), ResolvedTimeline::empty());
    EXPECT_EQ(model.dawInput().videoStartTCText(), "01:00:00:00");
    EXPECT_EQ(model.mainWindow().defaultWindowSize(), DefaultWindowSize::rememberLast);
    EXPECT_EQ(model.mainWindow().pictureOffAnimationStyle(), PictureOffAnimationStyle::crt);
    EXPECT_FALSE(model.mainWindow().alwaysOnTop());
    EXPECT_FALSE(model.settings().debugLoggingEnabled());
    EXPECT_EQ(model.dawInput().syncStateText(), "Stopped");
    EXPECT_EQ(model.dawInput().syncDriftFrames(), std::nullopt);
    EXPECT_EQ(model.dawInput().huiConnectionState(), HUIConnectionState::disconnected);
    EXPECT_FALSE(model.dawInput().isConnected());
    EXPECT_FALSE(model.dawInput().hasReceivedHUITimeDisplay());
    EXPECT_EQ(model.dawInput().videoSurfaceState(), VideoSurfaceState::noVideo());
    EXPECT_EQ(model.mainWindow().errorMessage(), std::nullopt);
    EXPECT_EQ(model.timelineEditor().mediaInfo(), std::nullopt);
    EXPECT_FALSE(model.movieIntake().isInspectingMedia());
    EXPECT_FALSE(model.dawInput().isFreeRunning());
    EXPECT_FALSE(model.mainWindow().prefersReducedMotion());
    EXPECT_TRUE(model.dawInput().logEntries().empty());
    EXPECT_EQ(model.settings().pictureAdjustments(), PictureAdjustments::standard());
    EXPECT_EQ(model.settings().pictureNavigatorSnap(), PictureNavigatorSnap::tenMinutes);
    EXPECT_EQ(model.settings().videoAudioSettings(), VideoAudioSettings::standard());
    EXPECT_TRUE(model.projectDocument().recentProjects().urls.isEmpty());
    EXPECT_EQ(model.settings().startupOverlayPresetName(), std::nullopt);
    EXPECT_TRUE(model.pictureTransition().pictureOutputEnabled());
    EXPECT_TRUE(model.visualTimelineProvider().snapshot().isUnavailable());

    // Making the model starts nothing.
    EXPECT_FALSE(model.hasStarted());
    // The device and the timer exist only after start(), so code that can run earlier has to
    // expect null from both.
    EXPECT_EQ(model.midiDevice(), nullptr);
    EXPECT_EQ(model.signalTimer(), nullptr);
    EXPECT_EQ(h.link->openCount(), 0);
    EXPECT_EQ(h.scheduler->pendingCount(), 0u);
}

TEST(AppModelTest, StoredSettingsAreReadWhenTheModelIsMade) {
    struct Case {
        const char* name;
        // Written to the defaults before the model is made; a value stored later would not show
        // what reading at that moment does.
        std::vector<std::pair<QString, UserDefaults::Value>> stored;
        std::function<bool(const AppModel&)> holds;
    };
    // The inner lambda copies the expected value, since it runs long after this one has returned.
    const auto style = [](PictureOffAnimationStyle expected) {
        return [expected](const AppModel& m) {
            return m.mainWindow().pictureOffAnimationStyle() == expected;
        };
    };
    const auto size = [](DefaultWindowSize expected) {
        return [expected](const AppModel& m) {
            return m.mainWindow().defaultWindowSize() == expected;
        };
    };
    // Stored names must match exactly. "Instant" with a capital and "full" are not known names,
    // and true is not text, so these rows fall back to crt and rememberLast. Switches are read
    // more loosely: the text "YES" counts as true.
    const std::vector<Case> cases{
        {"instant", {{"PictureOffAnimation", "instant"}}, style(PictureOffAnimationStyle::instant)},
        {"Instant", {{"PictureOffAnimation", "Instant"}}, style(PictureOffAnimationStyle::crt)},
        {"crt", {{"PictureOffAnimation", "crt"}}, style(PictureOffAnimationStyle::crt)},
        {"animation not text",
         {{"PictureOffAnimation", true}},
         style(PictureOffAnimationStyle::crt)},
        {"full", {{"DefaultWindowSize", "full"}}, size(DefaultWindowSize::rememberLast)},
        {"half", {{"DefaultWindowSize", "half"}}, size(DefaultWindowSize::half)},
        {"fullScreen", {{"DefaultWindowSize", "fullScreen"}}, size(DefaultWindowSize::fullScreen)},
        {"actual", {{"DefaultWindowSize", "actual"}}, size(DefaultWindowSize::actual)},
        {"start timecode",
         {{"VideoStartTimecode", "02:00:00:00"}},
         [](const AppModel& m) { return m.dawInput().videoStartTCText() == "02:00:00:00"; }},
        {"always on top",
         {{"AlwaysOnTop", true}},
         [](const AppModel& m) { return m.mainWindow().alwaysOnTop(); }},
        {"debug logging",
         {{"DebugLoggingEnabled", "YES"}},
         [](const AppModel& m) { return m.settings().debugLoggingEnabled(); }},
        {"recent projects",
         {{"RecentProjects", UserDefaults::Array{"/p/a.orsan", "/p/b.orsan"}}},
         [](const AppModel& m) {
             // The order of the list is part of the comparison, not just its contents.
             return m.projectDocument().recentProjects().urls ==
                    QStringList{"/p/a.orsan", "/p/b.orsan"};
         }},
        {"start-up preset",
         {{"OverlayStartupPreset", "Dailies"}},
         [](const AppModel& m) {
             return m.settings().startupOverlayPresetName() == QStringLiteral("Dailies");
         }},
        {"navigator snap",
         {{"PictureNavigatorSnap", "oneHour"}},
         [](const AppModel& m) {
             return m.settings().pictureNavigatorSnap() == PictureNavigatorSnap::oneHour;
         }},
        // Clamped on reading, and handed to the player engine as read.
        {"picture",
         {{"PictureBrightness", -2.0}, {"PictureSaturation", 3.0}},
         [](const AppModel& m) {
             // Brightness -2 is raised to -0.5 and saturation 3 is lowered to 2. No contrast is
             // stored, so it takes its standard 1.
             const PictureAdjustments expected{-0.5, 1.0, 2.0};
             return m.settings().pictureAdjustments() == expected &&
                    m.playerEngine().pictureAdjustments() == expected;
         }},
        {"audio",
         {{"VideoAudioEnabled", true}, {"VideoAudioVolume", 1.5}},
         [](const AppModel& m) {
             // The volume of 1.5 is lowered to 1, and the two parts that are not stored stay
             // false.
             const VideoAudioSettings expected{true, false, 1.0, false};
             return m.settings().videoAudioSettings() == expected &&
                    m.playerEngine().audioSettings() == expected;
         }},
    };
    for (const Case& c : cases) {
        Harness h;
        for (const auto& [key, value] : c.stored) {
            // A write that failed would leave the key absent, and the rows that expect a fallback
            // would then pass for the wrong reason.
            ASSERT_TRUE(h.defaults.set(key, value)) << c.name;
        }
        EXPECT_TRUE(c.holds(h.make())) << c.name;
    }

    // The desktop's reduce-motion wish as it is when the model is made.
    Harness h;
    // Set before the model is made and without start(), so the wish has to be read during the
    // making.
    h.motion.set(true);
    EXPECT_TRUE(h.make().mainWindow().prefersReducedMotion());
}

TEST(AppModelTest, StartTwiceMakesOneDeviceAndOnePreciseFiftyMillisecondTick) {
    Harness h;
    AppModel& model = h.make();
    model.start();
    // A second start must neither open the link again nor add a timer; the counts below would show
    // either.
    model.start();
    EXPECT_TRUE(model.hasStarted());
    EXPECT_EQ(h.link->openCount(), 1);
    EXPECT_EQ(h.link->portName(), "Orsan");
    EXPECT_EQ(h.link->clientName(), "Orsan HUI Client");
    ASSERT_NE(model.midiDevice(), nullptr);
    EXPECT_EQ(model.midiDevice()->name(), "Orsan");
    EXPECT_EQ(model.mainWindow().errorMessage(), std::nullopt);

    // Only direct children are asked for, so timers that belong to objects further down do not
    // count.
    const auto timers = model.findChildren<QTimer*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(timers.size(), 1);
    EXPECT_EQ(timers.front(), model.signalTimer());
    EXPECT_EQ(timers.front()->interval(), 50);
    // Qt lets a coarse timer, its default kind, be off by about five percent; a precise one aims
    // at the millisecond.
    EXPECT_EQ(timers.front()->timerType(), Qt::PreciseTimer);
    EXPECT_FALSE(timers.front()->isSingleShot());
    EXPECT_TRUE(timers.front()->isActive());
    EXPECT_EQ(h.logLinesStartingWith("virtual MIDI device created name=Orsan").size(), 1);

    // The timer drives the tick: two seconds after a packet it takes the connection down.
    h.link->deliver({0x90, 0x00, 0x00});
    // The packet reaches the model through the event loop, so the connection is up only after some
    // turns of it.
    ASSERT_TRUE(waitUntil([&] { return model.dawInput().isConnected(); }));
    // Only the harness's clock jumps; the timer goes on in real time. Its next tick compares the
    // new time with that of the last packet and finds the packet too old.
    h.setClock(1002 * s);
    EXPECT_TRUE(waitUntil([&] { return !model.dawInput().isConnected(); }));
}

TEST(AppModelTest, PacketsFromTheReceiveThreadArriveInOrderWithTheDevicesHostTime) {
    Harness h;
    AppModel& model = h.make();
    model.start();
    // Set before the thread begins, so both packets get the same time, which the connection
    // monitor must show below.
    h.setClock(1234 * ms);
    std::thread receiver([&] {
        h.link->deliver({0x90, 0x00, 0x00});
        h.link->deliver(timeDisplay("01:00:00:07"));
    });
    // After the join both packets are certainly delivered, and this thread has not run its event
    // loop meanwhile. The empty log below therefore means that they wait in the queue, not that
    // they have yet to be sent.
    receiver.join();
    // Handed over, not handled on the receive thread.
    EXPECT_TRUE(model.dawInput().logEntries().empty());
    // Two entries, one for each packet. The first must be the ping, which shows that the order of
    // delivery was kept.
    ASSERT_TRUE(waitUntil([&] { return model.dawInput().logEntries().size() == 2; }));
    EXPECT_EQ(model.dawInput().logEntries()[0].bytes, QByteArray::fromHex("900000"));
    EXPECT_EQ(model.dawInput().timecode(), "01:00:00:07");
    EXPECT_EQ(model.dawInput().connectionMonitor().lastPacketHostTimeNanoseconds, 1234 * ms);
    // The device answered the ping itself.
    EXPECT_EQ(h.link->takeSent(), (std::vector<std::vector<uint8_t>>{{0x90, 0x00, 0x7F}}));
}

namespace {

// A HUI time display of some digits, rightmost first, as a DAW sends what changed.
std::vector<uint8_t> displayDigits(std::initializer_list<uint8_t> rightmostFirst) {
    std::vector<uint8_t> bytes;
    for (const uint8_t byte : {0xF0, 0x00, 0x00, 0x66, 0x05, 0x00, 0x11}) {
        bytes.push_back(byte);
    }
    for (const uint8_t digit : rightmostFirst) {
        bytes.push_back(digit);
    }
    bytes.push_back(0xF7);
    return bytes;
}

// Waits until every packet delivered so far has reached the model or was dropped on the way.
bool handedOver(AppModel& model) {
    return model.midiDevice() != nullptr && waitUntil([&] {
               const VirtualMIDIDevice::Counts counts = model.midiDevice()->counts();
               return counts.handedOn + counts.dropped == counts.received;
           });
}

} // namespace

// A packet is handed to the model as its first 256 bytes, so a long SysEx reaches it without
// its F7. The time display after it is shown all the same, however long the SysEx and however
// it was cut into packets, and the device answers a ping in the SysEx's packet even where the
// model never sees it.
TEST(AppModelTest, ATimeDisplayAfterASysExOfAnyLengthIsShown) {
    struct Case {
        int length;
        int packets;
    };
    // 200 bytes fit within the 256 and 257 go just past them. The last row cuts 600 bytes into
    // pieces that each fit, so there the model gets the F7 as well.
    const Case cases[] = {{200, 1}, {257, 1}, {600, 1}, {5000, 1}, {600, 3}};
    Harness h;
    AppModel& model = h.make();
    model.start();
    // Raised once a round, so each display differs from the one before and waiting for it cannot
    // succeed on an old text.
    uint8_t frame = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + " bytes in " + std::to_string(c.packets));
        // Filled with 0x01, a plain MIDI data byte. Bytes from 0x80 up are status bytes and could
        // end the SysEx early.
        std::vector<uint8_t> sysEx(static_cast<size_t>(c.length), 0x01);
        sysEx.front() = 0xF0;
        sysEx.back() = 0xF7;
        // Rounded up, so that no more pieces arise than asked for: 600 bytes in 3 packets give
        // (600 + 2) / 3 = 200 each.
        const size_t piece = (sysEx.size() + c.packets - 1) / c.packets;
        for (size_t at = 0; at < sysEx.size(); at += piece) {
            std::vector<uint8_t> packet(sysEx.begin() + static_cast<long>(at),
                                        sysEx.begin() +
                                            static_cast<long>(std::min(sysEx.size(), at + piece)));
            // Only the packet that ends the SysEx carries the ping, right behind the F7. In the
            // 257-byte row it therefore begins after the first 256 bytes, where the device sees it
            // and the model does not.
            if (at + piece >= sysEx.size()) {
                packet.insert(packet.end(), ping.begin(), ping.end());
            }
            h.link->deliver(packet);
        }
        ++frame;
        const QString display = QStringLiteral("01:00:00:%1").arg(frame, 2, 10, QLatin1Char('0'));
        h.link->deliver(timeDisplay(display.toLatin1().constData()));
        EXPECT_TRUE(waitUntil([&] { return model.dawInput().timecode() == display; }))
            << model.dawInput().timecode().toStdString();
        // Exactly one answer each round. This also relies on takeSent emptying the list; otherwise
        // the second round would find two answers.
        EXPECT_EQ(h.link->takeSent(), (std::vector<std::vector<uint8_t>>{{0x90, 0x00, 0x7F}}));
    }
}

// A debug command may open a modal dialog, which runs an event loop of its own until it is
// closed. The DAW's displays go on reaching the model meanwhile, in order, more of them than
// the receive ring holds.
TEST(AppModelTest, DisplaysKeepReachingTheModelWhileACommandHoldsAModalDialogOpen) {
    // Opens the debug command channel before the model is made; the dialog below is opened by such
    // a command.
    ScopedEnvironmentVariable channel("ORSAN_DEBUG_COMMANDS", QByteArray("1"));
    Harness h;
    AppModel& model = h.make();
    model.start();
    QStringList shown;
    // Records a text each time the timecode changes. Two equal displays in a row could count as
    // one, so the texts sent below are all different.
    QObject::connect(&model.dawInput(), &DawInputService::timecodeChanged,
                     [&] { shown << model.dawInput().timecode(); });
    constexpr int displays = 1100;
    // Counts at 25 frames a second: frame 30 gives 01:00:01:05, and the last one, 1099, gives
    // 01:00:43:24. No text occurs twice within the 1100.
    const auto text = [](int frame) {
        return QStringLiteral("01:00:%1:%2")
            .arg(frame / 25 % 60, 2, 10, QLatin1Char('0'))
            .arg(frame % 25, 2, 10, QLatin1Char('0'));
    };

    QStringList shownWhileOpen;
    qint64 openMilliseconds = 0;
    AppModel::WindowServices services;
    // Runs on the model's thread while the command is being handled, so the command does not
    // return until the dialog is closed.
    services.photographAllWindows = [&] {
        QDialog dialog;
        QElapsedTimer open;
        open.start();
        // Written by the sending thread and read by the timer's handler on this one, hence atomic.
        std::atomic<bool> sent{false};
        std::thread daw([&] {
            for (int frame = 0; frame < displays; ++frame) {
                h.link->deliver(timeDisplay(text(frame).toLatin1().constData()));
                // 1100 pauses of 2 ms make at least 2.2 seconds, so the displays are spread over
                // the time the dialog is up instead of arriving in one burst.
                std::this_thread::sleep_for(2ms);
            }
            sent = true;
        });
        // Up for five seconds at least, and until what the DAW sent has arrived; a model that
        // gets nothing while the dialog is up lets it close after half a minute.
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, [&] {
            // The count alone is not enough: the sender has to be done as well, so that nothing is
            // still on its way when the dialog closes.
            const bool arrived = sent && shown.size() == displays;
            if ((open.elapsed() >= 5000 && arrived) || open.elapsed() >= 30'000) {
                dialog.accept();
            }
        });
        check.start(50);
        // Runs the nested event loop in which both the check timer and the queued packets are
        // handled. It returns once the check accepts the dialog.
        dialog.exec();
        // Copied before the command returns, so that displays which arrive only after the dialog
        // is closed cannot make up for missing ones.
        shownWhileOpen = shown;
        // The test below waits for this to become greater than zero, so it is set only after the
        // list has been copied.
        openMilliseconds = open.elapsed();
        // The thread uses variables of this function and has to end before they go; destroying a
        // std::thread that is still joinable would also end the program.
        daw.join();
        return 0;
    };
    // Handed over before the command is sent, since the command calls the function set here.
    model.setWindowServices(services);

    h.link->deliver({0xF0, 0x7D, 0x4F, 0x44, 0x07, 0xF7});
    // The limit of 60 seconds has to exceed the 30 seconds after which the dialog closes by
    // itself; otherwise the test would give up while the dialog is still open.
    ASSERT_TRUE(waitUntil([&] { return openMilliseconds > 0; }, 60'000));
    EXPECT_GE(openMilliseconds, 5000);
    QStringList expected;
    for (int frame = 0; frame < displays; ++frame) {
        expected << text(frame);
    }
    // Comparing the whole lists shows loss, repetition and wrong order alike.
    EXPECT_EQ(shownWhileOpen, expected);
    ASSERT_NE(model.midiDevice(), nullptr);
    // Shows that no packet was lost on the way, even if the displays alone looked complete.
    EXPECT_EQ(model.midiDevice()->counts().dropped, 0u);
}

TEST(AppModelTest, DebugCommandsAreHandedToTheMainThreadWhenTheChannelIsOpen) {
    struct Case {
        // nullopt stands for the variable not being set at all.
        std::optional<QByteArray> channel;
        QStringList lines;
    };
    const std::vector<Case> cases{
        {QByteArray("1"), {"debug command channel open", "debug command received hold chrome"}},
        {std::nullopt, {}},
    };
    for (const Case& c : cases) {
        // Declared before the harness and so destroyed after it, which keeps the setting in place
        // for the model's whole life.
        ScopedEnvironmentVariable channel("ORSAN_DEBUG_COMMANDS", c.channel);
        Harness h;
        AppModel& model = h.make();
        model.start();
        h.link->deliver({0xF0, 0x7D, 0x4F, 0x44, 0x02, 0xF7});
        // Queued after the command: once the ping is handled, so is the command.
        h.link->deliver({0x90, 0x00, 0x00});
        // The wait matters most with the channel closed: an empty log proves something only once a
        // packet sent after the command has been handled.
        ASSERT_TRUE(waitUntil([&] {
            return !model.dawInput().logEntries().empty() &&
                   model.dawInput().logEntries().back().bytes == QByteArray::fromHex("900000");
        }));
        EXPECT_EQ(h.logLinesStartingWith("debug command"), c.lines) << c.channel.has_value();
    }
}

TEST(AppModelTest, WithNoMidiSystemTheErrorIsShownAndStartUpGoesOn) {
    // Comes first so that it is in force before the model is made and is lifted only after the
    // harness has gone.
    UnavailableMidiSystems nothing;
    Harness h;
    // Takes the system's own opener in place of the harness's link, so the failure comes from the
    // real way of opening a port.
    h.opener = VirtualMidiPort::systemOpener();
    // Gives start() a visible step to do after the device has failed: the picture must be off at
    // the end.
    ASSERT_TRUE(h.standard.set("OrsanPictureOffOnLaunch", true));
    AppModel& model = h.make();
    QSignalSpy errors(&model.mainWindow(), &MainWindowService::errorMessageChanged);

    model.start();
    ASSERT_TRUE(model.mainWindow().errorMessage().has_value());
    const QString message = *model.mainWindow().errorMessage();
    // Any of the three operations may be the one that failed, so the message may begin with any of
    // their names.
    EXPECT_TRUE(message.startsWith(VirtualMIDIDevice::clientCreationOperation) ||
                message.startsWith(VirtualMIDIDevice::sourceCreationOperation) ||
                message.startsWith(VirtualMIDIDevice::destinationCreationOperation))
        << message.toStdString();
    // The error number may be negative, as in " failed (MIDI error -1).", hence the optional minus
    // sign.
    EXPECT_TRUE(message.contains(QRegularExpression(" failed \\(MIDI error -?\\d+\\)\\.")))
        << message.toStdString();
    // What to do, in the user's words, and no library's own words.
    EXPECT_TRUE(message.contains(QStringLiteral("Start a JACK server or load the ALSA sequencer")))
        << message.toStdString();
    // The search minds the case, so the "MIDI" that the message does contain is no match; only a
    // spelling like "Midi" would be.
    EXPECT_FALSE(message.contains(QStringLiteral("Midi"))) << message.toStdString();
    EXPECT_EQ(errors.count(), 1);
    EXPECT_EQ(model.midiDevice(), nullptr);
    // No DAW can connect: the status says there are no ports, not that it waits for one.
    EXPECT_FALSE(model.dawInput().hasMidiPorts());
    // The steps after the device still ran.
    ASSERT_NE(model.signalTimer(), nullptr);
    EXPECT_TRUE(model.signalTimer()->isActive());
    EXPECT_FALSE(model.pictureTransition().pictureOutputEnabled());
}

TEST(AppModelTest, PictureOffOnLaunchSwitchesOffAtOnceWhateverTheAnimation) {
    struct Case {
        const char* name;
        // nullopt leaves the key out of the store, which is not the same case as storing false.
        std::optional<UserDefaults::Value> standardSwitch;
        std::optional<UserDefaults::Value> ownSwitch;
        bool pictureOn;
    };
    const std::vector<Case> cases{
        {"absent", std::nullopt, std::nullopt, true},
        {"false", false, std::nullopt, true},
        {"true", true, std::nullopt, false},
        {"YES", "YES", std::nullopt, false},
        // The switch belongs to the standard store, not to the model's own settings.
        {"only in the model's defaults", std::nullopt, true, true},
    };
    for (const Case& c : cases) {
        Harness h;
        // Asks for the crt animation, so a picture that goes off at once can only be the doing of
        // the launch switch.
        ASSERT_TRUE(h.defaults.set("PictureOffAnimation", "crt"));
        if (c.standardSwitch) {
            ASSERT_TRUE(h.standard.set("OrsanPictureOffOnLaunch", *c.standardSwitch));
        }
        if (c.ownSwitch) {
            ASSERT_TRUE(h.defaults.set("OrsanPictureOffOnLaunch", *c.ownSwitch));
        }
        AppModel& model = h.make();
        model.start();
        EXPECT_EQ(model.pictureTransition().pictureOutputEnabled(), c.pictureOn) << c.name;
        // Checked right after start() with no wait between: the change must already be complete,
        // not under way.
        EXPECT_EQ(model.pictureTransition().phase(), PictureTransitionPhase::idle) << c.name;
        // No step of an animation was ever scheduled.
        EXPECT_TRUE(h.scheduler->requestedDelays().empty()) << c.name;
        // Both lines must be there in this order, and the mode must read instant in spite of the
        // stored crt.
        const QStringList offLines{"picture_off_requested mode=instant", "picture_off_completed"};
        EXPECT_EQ(h.logLinesStartingWith("picture_off"), c.pictureOn ? QStringList{} : offLines)
            << c.name;
    }
}

TEST(AppModelTest, FreeRunOnLaunchStartsAfterTwelveSecondsOnlyWithAPictureAndWhenOff) {
    struct Case {
        const char* name;
        bool launchSwitch;
        // Whether a picture is shown five seconds after the start, which is before the launch
        // delay ends.
        bool pictureInformation;
        bool startedByHand;
        bool freeRunningAfter;
    };
    const std::vector<Case> cases{
        {"switch off", false, true, false, false},
        {"no picture information", true, false, false, false},
        {"picture information", true, true, false, true},
        // Started by hand before: the launch switch does not toggle it off.
        {"already running", true, true, true, true},
    };
    for (const Case& c : cases) {
        Harness h;
        ASSERT_TRUE(h.standard.set("OrsanFreeRunOnLaunch", c.launchSwitch));
        AppModel& model = h.make();
        model.start();
        // Without the switch nothing is scheduled at all; with it one step waits from start() on,
        // whether or not there is a picture yet.
        EXPECT_EQ(h.scheduler->pendingDelays(), c.launchSwitch
                                                    ? std::vector<std::chrono::nanoseconds>{12s}
                                                    : std::vector<std::chrono::nanoseconds>{})
            << c.name;
        h.scheduler->advance(5s);
        // The picture comes only after start(), so the condition has to be looked at when the
        // delay ends and not when it is set.
        if (c.pictureInformation) {
            showFocusedPicture(
                model, TimelineTestSupport::mediaInfo(FrameRate::fps25(), MediaTime(600, 60)));
        }
        if (c.startedByHand) {
            model.dawInput().toggleFreeRun();
            ASSERT_TRUE(model.dawInput().isFreeRunning()) << c.name;
        }
        // 5 s and 7 s less 1 ns stop one nanosecond short of the twelve. Only a free run started
        // by hand may be on at this point.
        h.scheduler->advance(7s - 1ns);
        EXPECT_EQ(model.dawInput().isFreeRunning(), c.startedByHand) << c.name;
        // Completes the twelve seconds exactly, so the waiting step comes due here.
        h.scheduler->advance(1ns);
        EXPECT_EQ(model.dawInput().isFreeRunning(), c.freeRunningAfter) << c.name;
        // One line also where it was started by hand: that start wrote it, and the launch switch
        // added no second one.
        EXPECT_EQ(h.logLinesStartingWith("free run started").size(), c.freeRunningAfter ? 1 : 0)
            << c.name;
    }
}

TEST(AppModelTest, TheReduceMotionWishIsFollowedFromStartUpOn) {
    Harness h;
    AppModel& model = h.make();
    QSignalSpy changes(&model.mainWindow(), &MainWindowService::prefersReducedMotionChanged);
    // The wish was off when the model was made, and a change before start() is not followed yet.
    h.motion.set(true);
    EXPECT_FALSE(model.mainWindow().prefersReducedMotion());
    model.start();
    // The wish has been on since before start(). Whether start() takes it in or this repeated set
    // does, the model must hold it from here on.
    h.motion.set(true);
    EXPECT_TRUE(model.mainWindow().prefersReducedMotion());
    // Says again what already holds and must not be announced as a change.
    h.motion.set(true);
    h.motion.set(false);
    EXPECT_FALSE(model.mainWindow().prefersReducedMotion());
    // One change to true and one to false. The set before start() and the repeated one add none.
    EXPECT_EQ(changes.count(), 2);
}

TEST(AppModelTest, TheUnsavedChangesQuestionGoesToThePanelsService) {
    Harness h;
    AppModel& model = h.make();
    // The answers are used up from the front, one a question, so discard belongs to the first call
    // and save to the second.
    h.panels.unsavedChangesAnswers = {UnsavedChangesAnswer::discard, UnsavedChangesAnswer::save};
    EXPECT_EQ(model.projectDocument().unsavedChangesPrompt(AppLanguage::russian),
              UnsavedChangesAnswer::discard);
    EXPECT_EQ(model.projectDocument().unsavedChangesPrompt(AppLanguage::english),
              UnsavedChangesAnswer::save);
    // The language of each question must reach the panels unchanged and in the order asked.
    EXPECT_EQ(h.panels.unsavedChangesQuestions,
              (std::vector<AppLanguage>{AppLanguage::russian, AppLanguage::english}));
}

TEST(AppModelTest, APacketQueuedWhenTheModelGoesIsDropped) {
    Harness h;
    h.make().start();
    EXPECT_TRUE(h.link->isOpen());
    // Goes in while the link is open, but no event loop runs before the model is destroyed, so it
    // is still waiting then.
    h.link->deliver({0x90, 0x00, 0x00});
    // The hand-over is queued; the model goes before the event loop runs it, and closes its
    // device first.
    h.model.reset();
    EXPECT_FALSE(h.link->isOpen());
    // Gives a hand-over left in the queue its chance to run. If it still pointed at the destroyed
    // model, this is where it would do harm.
    QCoreApplication::processEvents();
    // With the device closed the link has no receiver left, and deliver says so by returning
    // false.
    EXPECT_FALSE(h.link->deliver({0x90, 0x00, 0x00}));
}

TEST(AppModelTest, TheDiagnosticsSwitchStoresItselfAndAnnouncesItselfFirst) {
    Harness h;
    (void)h.standard.set(QStringLiteral("DebugLoggingEnabled"), false);
    AppModel& model = h.make();
    model.settings().setDebugLoggingEnabled(true);
    EXPECT_TRUE(model.settings().debugLoggingEnabled());
    EXPECT_TRUE(model.diagnostics().isEnabled());
    EXPECT_EQ(h.standard.boolValue(QStringLiteral("DebugLoggingEnabled")), true);
    // The whole log is compared, so the announcement must be the first line and also the only one.
    EXPECT_EQ(h.logLines(), QStringList{QStringLiteral("Diagnostics enabled")});

    // Emptied so that the last check sees only what switching off writes, which must be nothing.
    h.clearLog();
    model.settings().setDebugLoggingEnabled(false);
    EXPECT_FALSE(model.diagnostics().isEnabled());
    EXPECT_EQ(h.standard.boolValue(QStringLiteral("DebugLoggingEnabled")), false);
    EXPECT_TRUE(h.logLines().isEmpty());
}

TEST(AppModelTest, ClearingTheRecentProjectsEmptiesTheStoredListToo) {
    Harness h;
    (void)h.defaults.set(QStringLiteral("RecentProjects"),
                         UserDefaults::Array{"/p/a.orsan", "/p/b.orsan"});
    h.make().projectDocument().clearRecentProjects();
    // h.model is the model that make() returned above; its live list must be empty as well as the
    // stored one.
    EXPECT_TRUE(h.model->projectDocument().recentProjects().urls.isEmpty());
    EXPECT_EQ(h.defaults.arrayValue(QStringLiteral("RecentProjects")), UserDefaults::Array{});
    // Destroys the first model, so the next make() builds a second one that reads the same
    // defaults, as a new start of the program would.
    h.model.reset();
    EXPECT_TRUE(h.make().projectDocument().recentProjects().urls.isEmpty());
}
