/*
 * Opens a virtual MIDI output and input under one name, trying one backend after another, and
 * passes received bytes to the owner's function. open calls openWith for each backend until one
 * succeeds; openWith builds the port in steps and turns either an exception or a reported error
 * into an OpenError. RtMidi reaches the object through a raw pointer, so the port lives on the
 * heap and keeps its address when it is returned.
 */
#include "Platform/RtMidiVirtualPort.h"

#include <chrono>
#include <thread>

#include <rtmidi/RtMidi.h>

namespace {

RtMidi::Api apiOf(VirtualMidiPort::Backend backend) {
    return backend == VirtualMidiPort::Backend::alsa ? RtMidi::LINUX_ALSA : RtMidi::UNIX_JACK;
}

} // namespace

// The void pointer in both callbacks is the one openWith registered, the port itself.
struct RtMidiVirtualPort::Callbacks {
    static void deliver(double, std::vector<unsigned char>* message, void* port) {
        auto* self = static_cast<RtMidiVirtualPort*>(port);
        self->m_receive(std::span<const uint8_t>(message->data(), message->size()));
    }

    static void report(RtMidiError::Type type, const std::string& text, void* port) {
        // Warnings add their words to the reports but do not make the opening fail.
        const bool isWarning = type == RtMidiError::WARNING || type == RtMidiError::DEBUG_WARNING;
        static_cast<RtMidiVirtualPort*>(port)->noteOpeningReport(!isWarning, static_cast<int>(type),
                                                                 text);
    }
};

RtMidiVirtualPort::RtMidiVirtualPort(Backend backend, ReceiveFunction receive)
    : m_backend(backend)
    , m_receive(std::move(receive)) {}

RtMidiVirtualPort::~RtMidiVirtualPort() {
    // The input goes first, so no packet can arrive while the output is gone.
    m_input.reset();
    if (m_output && m_backend == Backend::jack) {
        // RtMidi's JACK output frees its ring buffer before it closes its client, so a
        // process cycle that began before the port closed could still read freed memory.
        // With the port closed no new cycle touches the buffer; a few periods let a running
        // one finish.
        m_output->closePort();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m_output.reset();
}

std::vector<VirtualMidiPort::Backend> RtMidiVirtualPort::backendsFromEnvironment() {
    const QString forced = qEnvironmentVariable("ORSAN_MIDI_BACKEND").trimmed().toLower();
    if (forced == QLatin1String("alsa")) {
        return {Backend::alsa};
    }
    if (forced == QLatin1String("jack")) {
        return {Backend::jack};
    }
    return {Backend::alsa, Backend::jack};
}

VirtualMidiPort::OpenResult RtMidiVirtualPort::open(const QString& portName,
                                                    const QString& clientName,
                                                    ReceiveFunction receive,
                                                    const std::vector<Backend>& backends) {
    OpenError lastError;
    QStringList messages;
    for (const Backend backend : backends) {
        // Each attempt gets its own copy of the receive function, since a later backend may still
        // need it.
        OpenResult result = openWith(backend, portName, clientName, receive);
        if (result) {
            return result;
        }
        lastError = result.error();
        messages << backendName(backend) + QStringLiteral(": ") + result.error().backendMessage;
    }
    lastError.backendMessage = messages.join(QStringLiteral("; "));
    return std::unexpected(lastError);
}

VirtualMidiPort::OpenResult RtMidiVirtualPort::openWith(Backend backend, const QString& portName,
                                                        const QString& clientName,
                                                        ReceiveFunction receive) {
    std::unique_ptr<RtMidiVirtualPort> port(new RtMidiVirtualPort(backend, std::move(receive)));
    // The thread is noted before the flag is raised, because noteOpeningReport compares the thread
    // as soon as it sees the flag set.
    port->m_openingThread = std::this_thread::get_id();
    port->m_opening.store(true);

    const std::string client = clientName.toStdString();
    const std::string name = portName.toStdString();
    Step step = Step::client;
    // Holds step by reference, so the error names the step reached when the failure happened, not
    // the one current here.
    auto failure = [&port, &step](int type, const QString& text) -> OpenResult {
        // The reports are copied out first, because they live in the port that is destroyed below.
        // A text that was already reported is not repeated.
        QStringList words = port->m_openingReports;
        if (!text.isEmpty() && !words.contains(text)) {
            words << text;
        }
        // A half-made port is closed here, before the error leaves: nothing stays registered.
        port.reset();
        return std::unexpected(OpenError{step, type, words.join(QStringLiteral(" "))});
    };

    try {
        // The error callbacks can be set only once the objects exist, so a failure in these
        // constructors arrives as an exception and is caught below.
        port->m_output = std::make_unique<RtMidiOut>(apiOf(backend), client);
        port->m_input = std::make_unique<RtMidiIn>(apiOf(backend), client);
        port->m_output->setErrorCallback(&Callbacks::report, port.get());
        port->m_input->setErrorCallback(&Callbacks::report, port.get());

        // The output exists before the input, so the first ping can be answered.
        step = Step::source;
        port->m_output->openVirtualPort(name);
        // With an error callback set, RtMidi reports an error instead of throwing it, so
        // openVirtualPort returning proves nothing; the recorded failure has to be looked at.
        if (port->m_openingFailureType) {
            return failure(*port->m_openingFailureType, QString());
        }

        step = Step::destination;
        // RtMidi drops SysEx, timing and active sensing unless told otherwise. This and the
        // callback come before the port opens, so the first message is already handled in full.
        port->m_input->ignoreTypes(false, false, false);
        port->m_input->setCallback(&Callbacks::deliver, port.get());
        port->m_input->openVirtualPort(name);
        if (port->m_openingFailureType) {
            return failure(*port->m_openingFailureType, QString());
        }
    } catch (const RtMidiError& error) {
        return failure(static_cast<int>(error.getType()),
                       QString::fromStdString(error.getMessage()));
    }

    port->m_opening.store(false);
    return port;
}

void RtMidiVirtualPort::send(std::span<const uint8_t> bytes) {
    m_output->sendMessage(bytes.data(), bytes.size());
}

void RtMidiVirtualPort::noteOpeningReport(bool isFailure, int type, const std::string& text) {
    // The list and the failure type have no lock, so only the opening thread may touch them;
    // reports from other threads are dropped.
    if (!m_opening.load() || std::this_thread::get_id() != m_openingThread) {
        return;
    }
    const QString words = QString::fromStdString(text).trimmed();
    if (!words.isEmpty() && !m_openingReports.contains(words)) {
        m_openingReports << words;
    }
    // The first failure is kept, as later ones may only follow from it.
    if (isFailure && !m_openingFailureType) {
        m_openingFailureType = type;
    }
}
