#pragma once

#include "Diagnostics/DebugCommandStream.h"
#include "Diagnostics/OrsanDebugCommand.h"
#include "Midi/HUIPacketReader.h"
#include "Midi/MidiInputHandOver.h"
#include "Platform/AppLanguage.h"
#include "Platform/HostClock.h"
#include "Platform/OneShotScheduler.h"
#include "Platform/VirtualMidiPort.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <span>

// The entry of everything the DAW sends: one virtual MIDI input and one virtual
// MIDI output, both carrying the device name, so that a DAW can drive the
// program as a HUI control surface (the DAW's MIDI arrives on the input, replies
// leave on the output).
//
// On the port's receive thread, for every packet: debug-command SysEx is taken
// out of the stream (when the channel is on), the host clock is read once, the
// bytes are read once (for pings, and for the time display, so that the owner gets
// the displays each packet completed without reading a byte again, and takes the
// display up again after packets were dropped on the way to it), the bytes, that
// time and the display are stored for the owner, and then every HUI ping (90 00 00)
// is answered at once with 90 00 7F, without waiting for the main thread. That
// thread is real-time under JACK, so it allocates nothing, takes no lock the main
// thread holds and posts no Qt event: packets and commands reach the owner's
// callbacks through a MidiInputHandOver, on the thread that made the device (the
// main thread), in arrival order.
class VirtualMIDIDevice {
public:
    using PacketCallback = MidiInputHandOver::PacketCallback;
    using DebugCommandCallback = MidiInputHandOver::DebugCommandCallback;
    using LogFunction = std::function<void(const QString& line)>;
    using Counts = MidiInputHandOver::Counts;

    struct DeviceError {
        // One of the operation texts below.
        QString operation;
        // The MIDI backend's error number.
        int32_t status = 0;
        // The backend's own words, for every backend tried.
        QString backendMessage;

        // "<operation> failed (MIDI error <status>)." then the backend's words.
        QString errorDescription() const;
        QString message(AppLanguage language) const;
        // What the user is shown: the failed step in the language, and what to do (a MIDI
        // system to start); the backend's words are for the log.
        QString userMessage(AppLanguage language) const;

        bool operator==(const DeviceError&) const = default;
    };

    static inline const QString clientCreationOperation = QStringLiteral("MIDI client creation");
    static inline const QString sourceCreationOperation =
        QStringLiteral("Virtual MIDI source creation");
    static inline const QString destinationCreationOperation =
        QStringLiteral("Virtual MIDI destination creation");
    // Endpoints have no stable unique IDs under ALSA or JACK, so this step cannot fail here;
    // the text is kept for the error's full set of operations.
    static inline const QString endpointRegistrationOperation =
        QStringLiteral("Stable MIDI endpoint registration");

    // Four-character codes 'ORSS' and 'ORSD', most significant byte first. Kept and logged at
    // creation: neither ALSA nor JACK has a place for them.
    static constexpr uint32_t sourceUniqueID = 0x4F525353;
    static constexpr uint32_t destinationUniqueID = 0x4F525344;
    static inline const QString manufacturer = QStringLiteral("Orsan");
    static inline const QString model = QStringLiteral("HUI Time Display");

    // A longer packet is handed over as its first this many bytes; the ping parser still
    // reads all of it.
    static constexpr std::size_t maximumPacketLength = MidiInputRing::maximumPacketLength;

    struct Options {
        VirtualMidiPort::Opener openPort = VirtualMidiPort::systemOpener();
        HostClock::NowFunction now = HostClock::system();
        // Gets the creation line and the overflow lines; nothing is built without it.
        LogFunction log;
        // Packets and commands that may wait for the main thread at once.
        std::size_t inputCapacity = MidiInputHandOver::standardCapacity;
        // Times the overflow lines; Qt timers when none is given.
        std::shared_ptr<OneShotScheduler> scheduler;
        // Takes the packets that follow dropped ones, with the time display as this device
        // read it from every packet (see MidiInputHandOver); the packet callback otherwise.
        MidiInputHandOver::PacketAfterDropCallback onPacketAfterDrop;
    };

    // The client is named name + " HUI Client"; both ports are named name. The debug
    // channel's state is read here, once. Packets may arrive before this returns; the
    // callbacks run on the calling thread's event loop, never inside this call.
    static std::expected<std::unique_ptr<VirtualMIDIDevice>, DeviceError>
    create(const QString& name, DebugCommandCallback onDebugCommand, PacketCallback onPacket,
           Options options);
    static std::expected<std::unique_ptr<VirtualMIDIDevice>, DeviceError>
    create(const QString& name, DebugCommandCallback onDebugCommand, PacketCallback onPacket);

    // Closes the ports: no callback runs after this returns.
    ~VirtualMIDIDevice();
    VirtualMIDIDevice(const VirtualMIDIDevice&) = delete;
    VirtualMIDIDevice& operator=(const VirtualMIDIDevice&) = delete;

    const QString& name() const { return m_name; }
    bool isDebugChannelEnabled() const { return m_isDebugChannelEnabled; }
    VirtualMidiPort::Backend backend() const { return m_port->backend(); }

    // Packets (and debug commands, one each) received, handed on to the owner and dropped
    // because the main thread fell too far behind. Read on the main thread.
    Counts counts() const { return m_handOver.counts(); }

private:
    VirtualMIDIDevice(const QString& name, DebugCommandCallback onDebugCommand,
                      PacketCallback onPacket, Options& options);

    void receive(std::span<const uint8_t> packet);
    // handsOver: whether the owner gets these bytes (only a packet's first piece).
    void receivePiece(std::span<const uint8_t> bytes, bool handsOver);
    void handOverAndAnswer(std::span<const uint8_t> bytes, bool handsOver);

    QString m_name;
    std::unique_ptr<VirtualMidiPort> m_port;
    // The port as the receive thread sees it. The port's input is live before the port
    // reaches the device, so a packet may arrive while m_port is still being set; until
    // this is published, pings are handed over but cannot be answered.
    std::atomic<VirtualMidiPort*> m_replyPort{nullptr};

    // Finds pings and follows the time display, under m_readerLock.
    HUIPacketReader m_reader;
    std::mutex m_readerLock;
    DebugCommandStream m_commandStream;
    // Reused under m_commandStreamLock, so the receive thread does not allocate.
    DebugCommandStream::Take m_commandTake;
    std::mutex m_commandStreamLock;

    HostClock::NowFunction m_now;
    // What waits for the main thread; entries still waiting when the device goes are
    // dropped with it (the destructor closes the port first, so none arrive meanwhile).
    MidiInputHandOver m_handOver;
    bool m_isDebugChannelEnabled = false;
};
