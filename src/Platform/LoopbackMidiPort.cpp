/*
 * Joins a port and the test's end of it through one shared Link, with no system MIDI involved.
 * Opening a port stores its receive function in the link, deliver calls that function, and send
 * appends to a list the test takes. One mutex guards the link's state and a second is held for the
 * length of a delivery; where both are needed, the delivery mutex is locked first.
 */
#include "Platform/LoopbackMidiPort.h"

bool LoopbackMidiPort::Link::deliver(std::span<const uint8_t> bytes) {
    // Still held while the receiver runs, so the receiver must not call deliver or destroy the
    // port: the mutex is not recursive.
    std::lock_guard delivery(m_deliveryMutex);
    ReceiveFunction receive;
    {
        std::lock_guard lock(m_mutex);
        if (!m_isOpen) {
            return false;
        }
        // Copied, so that the call below needs no state lock.
        receive = m_receive;
    }
    // Called outside the state lock: the receiver sends replies through it.
    receive(bytes);
    return true;
}

std::vector<std::vector<uint8_t>> LoopbackMidiPort::Link::takeSent() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_sent, {});
}

size_t LoopbackMidiPort::Link::sentCount() const {
    std::lock_guard lock(m_mutex);
    return m_sent.size();
}

void LoopbackMidiPort::Link::failNextOpening(OpenError error) {
    std::lock_guard lock(m_mutex);
    m_nextFailure = std::move(error);
}

bool LoopbackMidiPort::Link::isOpen() const {
    std::lock_guard lock(m_mutex);
    return m_isOpen;
}

QString LoopbackMidiPort::Link::portName() const {
    std::lock_guard lock(m_mutex);
    return m_portName;
}

QString LoopbackMidiPort::Link::clientName() const {
    std::lock_guard lock(m_mutex);
    return m_clientName;
}

int LoopbackMidiPort::Link::openCount() const {
    std::lock_guard lock(m_mutex);
    return m_openCount;
}

LoopbackMidiPort::LoopbackMidiPort(std::shared_ptr<Link> link)
    : m_link(std::move(link)) {}

LoopbackMidiPort::~LoopbackMidiPort() {
    // Waits for a delivery in progress, so no packet reaches a receiver that is going away.
    std::lock_guard delivery(m_link->m_deliveryMutex);
    std::lock_guard lock(m_link->m_mutex);
    m_link->m_isOpen = false;
    m_link->m_receive = nullptr;
}

VirtualMidiPort::Opener LoopbackMidiPort::opener(std::shared_ptr<Link> link) {
    return [link](const QString& portName, const QString& clientName,
                  ReceiveFunction receive) -> OpenResult {
        std::lock_guard lock(link->m_mutex);
        if (link->m_nextFailure) {
            // Copied before the reset destroys it. The failure serves one opening only, and leaves
            // the names, the count and the receiver as they were.
            const OpenError error = *link->m_nextFailure;
            link->m_nextFailure.reset();
            return std::unexpected(error);
        }
        link->m_receive = std::move(receive);
        link->m_isOpen = true;
        link->m_portName = portName;
        link->m_clientName = clientName;
        ++link->m_openCount;
        // The constructor is private, so std::make_unique could not call it.
        return std::unique_ptr<VirtualMidiPort>(new LoopbackMidiPort(link));
    };
}

void LoopbackMidiPort::send(std::span<const uint8_t> bytes) {
    std::lock_guard lock(m_link->m_mutex);
    m_link->m_sent.emplace_back(bytes.begin(), bytes.end());
}
