#include "Midi/VirtualMIDIDevice.h"

#include <QStringList>
#include <algorithm>
#include <array>

namespace {

constexpr std::array<uint8_t, 3> pingReply = {0x90, 0x00, 0x7F};

QString operationOf(VirtualMidiPort::Step step) {
    switch (step) {
    case VirtualMidiPort::Step::client:
        return VirtualMIDIDevice::clientCreationOperation;
    case VirtualMidiPort::Step::source:
        return VirtualMIDIDevice::sourceCreationOperation;
    case VirtualMidiPort::Step::destination:
        return VirtualMIDIDevice::destinationCreationOperation;
    }
    return VirtualMIDIDevice::clientCreationOperation;
}

QString russianOperation(const QString& operation) {
    if (operation == VirtualMIDIDevice::clientCreationOperation) {
        return QStringLiteral("Не удалось создать MIDI-клиент");
    }
    if (operation == VirtualMIDIDevice::sourceCreationOperation) {
        return QStringLiteral("Не удалось создать виртуальный MIDI-источник");
    }
    if (operation == VirtualMIDIDevice::destinationCreationOperation) {
        return QStringLiteral("Не удалось создать виртуальный MIDI-приёмник");
    }
    if (operation == VirtualMIDIDevice::endpointRegistrationOperation) {
        return QStringLiteral("Не удалось зарегистрировать постоянный MIDI-порт");
    }
    return QStringLiteral("Сбой: %1").arg(operation);
}

QString codeText(uint32_t code) {
    QString text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        text += QLatin1Char(static_cast<char>((code >> shift) & 0xFF));
    }
    return text;
}

QString quoted(const QString& value) {
    return value.contains(QLatin1Char(' ')) ? QLatin1Char('"') + value + QLatin1Char('"') : value;
}

} // namespace

QString VirtualMIDIDevice::DeviceError::errorDescription() const {
    QString text = operation + QStringLiteral(" failed (MIDI error ") + QString::number(status) +
                   QStringLiteral(").");
    if (!backendMessage.isEmpty()) {
        text += QLatin1Char(' ') + backendMessage;
    }
    return text;
}

QString VirtualMIDIDevice::DeviceError::message(AppLanguage language) const {
    if (language != AppLanguage::russian) {
        return errorDescription();
    }
    QString text = russianOperation(operation) + QStringLiteral(" (ошибка MIDI ") +
                   QString::number(status) + QStringLiteral(").");
    if (!backendMessage.isEmpty()) {
        text += QLatin1Char(' ') + backendMessage;
    }
    return text;
}

QString VirtualMIDIDevice::DeviceError::userMessage(AppLanguage language) const {
    if (language == AppLanguage::russian) {
        return russianOperation(operation) + QStringLiteral(" (ошибка MIDI ") +
               QString::number(status) +
               QStringLiteral("). Orsan не смог создать свои порты MIDI, и DAW не может к "
                              "нему подключиться. Запустите сервер JACK или загрузите "
                              "секвенсор ALSA (sudo modprobe snd-seq), затем запустите Orsan "
                              "снова.");
    }
    return operation + QStringLiteral(" failed (MIDI error ") + QString::number(status) +
           QStringLiteral("). Orsan could not make its MIDI ports, so no DAW can connect to "
                          "it. Start a JACK server or load the ALSA sequencer "
                          "(sudo modprobe snd-seq), then start Orsan again.");
}

VirtualMIDIDevice::VirtualMIDIDevice(const QString& name, DebugCommandCallback onDebugCommand,
                                     PacketCallback onPacket, Options& options)
    : m_name(name)
    , m_now(std::move(options.now))
    , m_handOver(std::move(onPacket), std::move(onDebugCommand),
                 {options.inputCapacity, std::move(options.scheduler), options.log,
                  std::move(options.onPacketAfterDrop)})
    , m_isDebugChannelEnabled(orsanDebugCommandChannelEnabled()) {
    // A piece passes on at most its own bytes and the few withheld before it; grown here,
    // the take never allocates on the receive thread.
    m_commandTake.bytes.reserve(maximumPacketLength + 8);
    m_commandTake.commands.reserve(maximumPacketLength / 6 + 2);
}

VirtualMIDIDevice::~VirtualMIDIDevice() {
    // First, so that no packet reaches the members below while they go away.
    m_port.reset();
}

std::expected<std::unique_ptr<VirtualMIDIDevice>, VirtualMIDIDevice::DeviceError>
VirtualMIDIDevice::create(const QString& name, DebugCommandCallback onDebugCommand,
                          PacketCallback onPacket, Options options) {
    std::unique_ptr<VirtualMIDIDevice> device(
        new VirtualMIDIDevice(name, std::move(onDebugCommand), std::move(onPacket), options));
    const QString clientName = name + QStringLiteral(" HUI Client");
    VirtualMIDIDevice* receiver = device.get();
    VirtualMidiPort::OpenResult port = options.openPort(
        name, clientName, [receiver](std::span<const uint8_t> bytes) { receiver->receive(bytes); });
    if (!port) {
        // The port closed whatever it had made; the device goes without a trace.
        return std::unexpected(DeviceError{operationOf(port.error().step), port.error().status,
                                           port.error().backendMessage});
    }
    device->m_port = std::move(*port);
    device->m_replyPort.store(device->m_port.get(), std::memory_order_release);

    if (options.log) {
        options.log(QStringList{
            QStringLiteral("virtual MIDI device created"),
            QStringLiteral("name=") + quoted(name),
            QStringLiteral("client=") + quoted(clientName),
            QStringLiteral("backend=") + VirtualMidiPort::backendName(device->backend()),
            QStringLiteral("source_unique_id=") + codeText(sourceUniqueID),
            QStringLiteral("destination_unique_id=") + codeText(destinationUniqueID),
            QStringLiteral("manufacturer=") + quoted(manufacturer),
            QStringLiteral("model=") + quoted(model),
            QStringLiteral("debug_channel=") +
                (device->m_isDebugChannelEnabled ? QStringLiteral("on") : QStringLiteral("off")),
        }
                        .join(QLatin1Char(' ')));
    }
    return device;
}

std::expected<std::unique_ptr<VirtualMIDIDevice>, VirtualMIDIDevice::DeviceError>
VirtualMIDIDevice::create(const QString& name, DebugCommandCallback onDebugCommand,
                          PacketCallback onPacket) {
    return create(name, std::move(onDebugCommand), std::move(onPacket), Options{});
}

void VirtualMIDIDevice::receive(std::span<const uint8_t> packet) {
    // The owner is handed at most the first maximumPacketLength bytes of a packet, but the
    // debug filter and the ping parser see every byte, so that a ping or a debug command
    // later in a long packet is still taken. Going through in pieces of that length keeps the
    // fixed buffers below big enough.
    std::span<const uint8_t> rest = packet;
    bool isFirstPiece = true;
    do {
        const std::span<const uint8_t> piece =
            rest.first(std::min(rest.size(), maximumPacketLength));
        rest = rest.subspan(piece.size());
        receivePiece(piece, /*handsOver=*/isFirstPiece);
        isFirstPiece = false;
    } while (!rest.empty());
}

void VirtualMIDIDevice::receivePiece(std::span<const uint8_t> bytes, bool handsOver) {
    if (!m_isDebugChannelEnabled) {
        handOverAndAnswer(bytes, handsOver);
        return;
    }

    // Copied out under the lock into fixed buffers, so that the commands are handed over
    // without it and nothing is allocated. The stream withholds at most five bytes from
    // earlier pieces.
    std::array<uint8_t, maximumPacketLength + 8> passOn{};
    std::array<OrsanDebugCommand, maximumPacketLength / 6 + 2> commands{};
    std::size_t passOnCount = 0;
    std::size_t commandCount = 0;
    {
        std::lock_guard lock(m_commandStreamLock);
        m_commandStream.ingest(bytes, m_commandTake);
        passOnCount = std::min(m_commandTake.bytes.size(), passOn.size());
        std::copy_n(m_commandTake.bytes.begin(), passOnCount, passOn.begin());
        commandCount = std::min(m_commandTake.commands.size(), commands.size());
        std::copy_n(m_commandTake.commands.begin(), commandCount, commands.begin());
    }
    for (std::size_t i = 0; i < commandCount; ++i) {
        m_handOver.offerDebugCommand(commands[i]);
    }
    if (passOnCount == 0) {
        return;
    }
    handOverAndAnswer(std::span<const uint8_t>(passOn.data(), passOnCount), handsOver);
}

void VirtualMIDIDevice::handOverAndAnswer(std::span<const uint8_t> bytes, bool handsOver) {
    // The host time of the packet's arrival, read before any work on it.
    const uint64_t hostTime = handsOver ? m_now() : 0;
    HUIPacketReader::Reading reading;
    {
        std::lock_guard lock(m_readerLock);
        reading = m_reader.read(bytes);
    }
    if (handsOver) {
        m_handOver.offerPacket(bytes, hostTime, reading.display);
    }

    VirtualMidiPort* const replyPort = m_replyPort.load(std::memory_order_acquire);
    if (replyPort == nullptr) {
        // Still being made; the DAW pings again.
        return;
    }
    // One reply per ping, sent for immediate delivery; a failed send is not retried.
    for (int i = 0; i < reading.pings; ++i) {
        replyPort->send(pingReply);
    }
}
