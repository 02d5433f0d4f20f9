#pragma once

#include "Platform/VirtualMidiPort.h"

#include <QStringList>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class RtMidiIn;
class RtMidiOut;

// The virtual MIDI port over RtMidi. Each of its two RtMidi objects is a client
// of its own (under JACK the second gets a numbered name), so peers find the
// ports by the port name, not the client name.
//
// Opened and closed on its owner's thread; RtMidi may report on any thread, also
// while the ports are opening. Received bytes reach the receive function on
// RtMidi's thread: under JACK the process thread, where nothing may block for long. SysEx, timing
// and active sensing are all passed on: the time display and the debug commands are SysEx.
class RtMidiVirtualPort final : public VirtualMidiPort {
public:
    ~RtMidiVirtualPort() override;

    // Tries the backends in order and keeps the first that opens both ports.
    // When none does, the error is the last backend's, with every backend's
    // words in the message.
    static OpenResult open(const QString& portName, const QString& clientName,
                           ReceiveFunction receive, const std::vector<Backend>& backends);

    // ALSA then JACK, or only the one that ORSAN_MIDI_BACKEND names ("alsa", "jack").
    static std::vector<Backend> backendsFromEnvironment();

    void send(std::span<const uint8_t> bytes) override;
    Backend backend() const override { return m_backend; }

private:
    RtMidiVirtualPort(Backend backend, ReceiveFunction receive);

    static OpenResult openWith(Backend backend, const QString& portName, const QString& clientName,
                               ReceiveFunction receive);
    void noteOpeningReport(bool isFailure, int type, const std::string& text);

    // RtMidi's C-style callbacks, with its own parameter types.
    struct Callbacks;
    friend struct Callbacks;

    Backend m_backend;
    ReceiveFunction m_receive;
    std::unique_ptr<RtMidiOut> m_output;
    std::unique_ptr<RtMidiIn> m_input;

    // While the ports are being opened, RtMidi's reports on the opening thread
    // are collected here instead of being thrown or printed; afterwards every
    // report is dropped (a failed send is not an error of the device).
    std::atomic<bool> m_opening{false};
    std::thread::id m_openingThread;
    QStringList m_openingReports;
    std::optional<int> m_openingFailureType;
};
