#pragma once

#include "Diagnostics/DebugCommandStream.h"
#include "Diagnostics/OrsanDebugCommand.h"
#include "Midi/MIDIByteStreamParser.h"
#include "Platform/AppLanguage.h"
#include "Platform/HostClock.h"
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
// bytes and that time go to the owner, and then every HUI ping (90 00 00) is
// answered at once with 90 00 7F, without waiting for the main thread. The
// owner's callbacks run on the receive thread and must hand their work on.
class VirtualMIDIDevice {
public:
    // The bytes are valid only during the call.
    using PacketCallback = std::function<void(std::span<const uint8_t> bytes, uint64_t hostTime)>;
    using DebugCommandCallback = std::function<void(OrsanDebugCommand command)>;
    using LogFunction = std::function<void(const QString& line)>;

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
    static constexpr std::size_t maximumPacketLength = 256;

    struct Options {
        VirtualMidiPort::Opener openPort = VirtualMidiPort::systemOpener();
        HostClock::NowFunction now = HostClock::system();
        // Gets the creation line; nothing is built without it.
        LogFunction log;
    };

    // The client is named name + " HUI Client"; both ports are named name. The debug
    // channel's state is read here, once. Packets may arrive before this returns.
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

private:
    VirtualMIDIDevice(const QString& name, DebugCommandCallback onDebugCommand,
                      PacketCallback onPacket, HostClock::NowFunction now);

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

    // Used only to find pings.
    MIDIByteStreamParser m_parser;
    std::mutex m_parserLock;
    DebugCommandStream m_commandStream;
    // Reused under m_commandStreamLock, so the receive thread does not allocate.
    DebugCommandStream::Take m_commandTake;
    std::mutex m_commandStreamLock;

    DebugCommandCallback m_onDebugCommand;
    PacketCallback m_onPacket;
    HostClock::NowFunction m_now;
    bool m_isDebugChannelEnabled = false;
};
