#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>

// One virtual MIDI input and one virtual MIDI output under one name, as other
// programs (the DAW) see them. Received bytes arrive on the port's own receive
// thread; replies leave on the output.
//
// The system implementation is RtMidiVirtualPort (ALSA sequencer or JACK); tests
// of everything above the port use LoopbackMidiPort.
class VirtualMidiPort {
public:
    enum class Backend { alsa, jack, loopback };

    // Called on the receive thread once per received packet, with its raw bytes.
    // The bytes are only valid during the call.
    using ReceiveFunction = std::function<void(std::span<const uint8_t> bytes)>;

    // The creation step that failed.
    enum class Step { client, source, destination };

    struct OpenError {
        Step step = Step::client;
        // The backend's error number (for RtMidi, its error type).
        int32_t status = 0;
        // The backend's own words; one line per backend tried.
        QString backendMessage;

        bool operator==(const OpenError&) const = default;
    };

    using OpenResult = std::expected<std::unique_ptr<VirtualMidiPort>, OpenError>;
    // Makes a port whose input and output are both named portName, owned by a
    // client named clientName. Received packets go to receive from the moment
    // the input exists.
    using Opener = std::function<OpenResult(const QString& portName, const QString& clientName,
                                            ReceiveFunction receive)>;

    virtual ~VirtualMidiPort();

    // Sends one message on the virtual output for immediate delivery. Not
    // reentrant: one thread sends at a time (in practice the receive thread).
    // A failed send is not reported; the next one is tried again.
    virtual void send(std::span<const uint8_t> bytes) = 0;

    virtual Backend backend() const = 0;

    static QString backendName(Backend backend);

    // The system's MIDI layer: the ALSA sequencer, and JACK when the sequencer
    // cannot be opened. ORSAN_MIDI_BACKEND=alsa or jack allows only that one.
    static Opener systemOpener();
};
