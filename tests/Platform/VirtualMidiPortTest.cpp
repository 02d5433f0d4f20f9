/*
 * Drives the virtual MIDI port end to end: a port is opened with a receive callback and a list of
 * backends, and a separate peer run sends messages and collects the replies. The other tests cover
 * how the backend list is chosen from the environment, how opening moves on to the next entry when
 * one is unavailable, and what the error holds when none works. The tests that need a working port
 * start a JACK server first and stop early if it isn't running.
 */
#include "Platform/RtMidiVirtualPort.h"
#include "support/HuiPeer.h"
#include "support/JackServerGuard.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/UnavailableMidiSystems.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

using Bytes = std::vector<uint8_t>;

// The receive thread appends packets while the test thread reads them, so both sides go through
// the mutex.
struct Recorder {
    std::mutex mutex;
    std::vector<Bytes> packets;

    // Copies the list under the lock without emptying it, so a second call returns the same
    // packets again.
    std::vector<Bytes> take() {
        std::lock_guard lock(mutex);
        return packets;
    }
};

} // namespace

TEST(VirtualMidiPortTest, OverJackEveryMessageArrivesRawAndRepliesReachThePeer) {
    JackServerGuard jack;
    ASSERT_TRUE(jack.isRunning()) << jack.errorText().toStdString();

    Recorder recorder;
    // The callback has to exist before the port does, so it captures this pointer by reference. It
    // must be set before the peer sends anything, or the echo would go through null.
    VirtualMidiPort* portPointer = nullptr;
    auto opened =
        RtMidiVirtualPort::open(QStringLiteral("Orsan"), QStringLiteral("Orsan HUI Client"),
                                [&](std::span<const uint8_t> bytes) {
                                    {
                                        // The inner scope drops the lock before the echo, so
                                        // sending never happens with the mutex held.
                                        std::lock_guard lock(recorder.mutex);
                                        recorder.packets.emplace_back(bytes.begin(), bytes.end());
                                    }
                                    // Echo from the receive thread, as the device answers pings.
                                    portPointer->send(bytes);
                                },
                                {VirtualMidiPort::Backend::jack});
    ASSERT_TRUE(opened.has_value()) << opened.error().backendMessage.toStdString();
    portPointer = opened->get();
    EXPECT_EQ((*opened)->backend(), VirtualMidiPort::Backend::jack);

    // SysEx, timing clock and active sensing must all pass the backend's filters.
    const HuiPeer::Run run =
        HuiPeer::run({QStringLiteral("send:F0,00,00,66,05,00,11,01,F7"), QStringLiteral("send:F8"),
                      QStringLiteral("send:FE"), QStringLiteral("send:90,00,00,00,00")});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput.toStdString();

    // The last entry is five bytes long, more than a three-byte note-on, and must arrive as one
    // packet, neither split nor trimmed.
    const std::vector<Bytes> expected{{0xF0, 0x00, 0x00, 0x66, 0x05, 0x00, 0x11, 0x01, 0xF7},
                                      {0xF8},
                                      {0xFE},
                                      {0x90, 0x00, 0x00, 0x00, 0x00}};
    EXPECT_EQ(recorder.take(), expected);
    // The echo sends back the bytes it was given, so the peer must see the same packets in the
    // same order.
    EXPECT_EQ(run.received(), expected);
}

TEST(VirtualMidiPortTest, BackendChoiceFollowsTheEnvironment) {
    using Backend = VirtualMidiPort::Backend;
    // Case and surrounding spaces are ignored. An empty or unknown value selects both backends,
    // with ALSA first.
    const std::vector<std::pair<QByteArray, std::vector<Backend>>> cases{
        {"alsa", {Backend::alsa}},
        {"jack", {Backend::jack}},
        {" JACK ", {Backend::jack}},
        {"", {Backend::alsa, Backend::jack}},
        {"coremidi", {Backend::alsa, Backend::jack}},
    };
    for (const auto& [value, backends] : cases) {
        ScopedEnvironmentVariable variable("ORSAN_MIDI_BACKEND", value);
        EXPECT_EQ(RtMidiVirtualPort::backendsFromEnvironment(), backends) << value.toStdString();
    }
}

TEST(VirtualMidiPortTest, FallsBackToJackWhenTheSequencerCannotBeOpened) {
    JackServerGuard jack;
    ASSERT_TRUE(jack.isRunning()) << jack.errorText().toStdString();
    // With ALSA gone and JACK still up, opening can succeed only through the second entry of the
    // list.
    UnavailableMidiSystems noAlsa(UnavailableMidiSystems::Scope::alsaOnly);

    auto opened =
        RtMidiVirtualPort::open(QStringLiteral("Orsan"), QStringLiteral("Orsan HUI Client"),
                                [](std::span<const uint8_t>) {},
                                {VirtualMidiPort::Backend::alsa, VirtualMidiPort::Backend::jack});
    ASSERT_TRUE(opened.has_value()) << opened.error().backendMessage.toStdString();
    EXPECT_EQ((*opened)->backend(), VirtualMidiPort::Backend::jack);
}

TEST(VirtualMidiPortTest, WithNeitherBackendTheErrorCarriesEveryBackendsWords) {
    UnavailableMidiSystems nothing;

    auto opened =
        RtMidiVirtualPort::open(QStringLiteral("Orsan"), QStringLiteral("Orsan HUI Client"),
                                [](std::span<const uint8_t>) {},
                                {VirtualMidiPort::Backend::alsa, VirtualMidiPort::Backend::jack});
    ASSERT_FALSE(opened.has_value());
    const QString message = opened.error().backendMessage;
    // Failures are joined in the order the backends were tried, as "alsa: ...; jack: ...".
    EXPECT_TRUE(message.startsWith(QStringLiteral("alsa: "))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("; jack: "))) << message.toStdString();
    EXPECT_NE(opened.error().status, 0);

    // Forcing one backend reports only that one.
    auto alsaOnly =
        RtMidiVirtualPort::open(QStringLiteral("Orsan"), QStringLiteral("Orsan HUI Client"),
                                [](std::span<const uint8_t>) {}, {VirtualMidiPort::Backend::alsa});
    ASSERT_FALSE(alsaOnly.has_value());
    EXPECT_EQ(alsaOnly.error().step, VirtualMidiPort::Step::client);
    EXPECT_FALSE(alsaOnly.error().backendMessage.contains(QStringLiteral("jack")))
        << alsaOnly.error().backendMessage.toStdString();
}
