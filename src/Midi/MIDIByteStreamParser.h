#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Splits a MIDI 1.0 byte stream, delivered one packet at a time, into whole
// messages: channel messages with running status, system-common messages,
// system-exclusive messages from F0 to F7, and real-time bytes at once (also
// from inside another message). State carries over between packets, so a
// message may straddle them. A plain value without locking; the owner guards it.
//
// A SysEx whose F7 never comes (a cable pulled mid-message, a packet cut short, a
// misbehaving sender) must not swallow the pings and time displays after it. As
// MIDI 1.0 has it, every status byte other than a real-time byte ends an unfinished
// SysEx: the SysEx is dropped and the byte starts its own message (an F0 a new
// SysEx). A SysEx is also kept to maximumSystemExclusiveLength bytes: once the
// collected bytes reach the cap without an F7, they are dropped and parsing goes on
// from the next byte as if outside a SysEx.
class MIDIByteStreamParser {
public:
    using Message = std::vector<uint8_t>;

    static constexpr std::size_t maximumSystemExclusiveLength = 4096;

    MIDIByteStreamParser();

    // The messages these bytes complete, in completion order.
    std::vector<Message> ingest(std::span<const uint8_t> bytes);

    // The same, handing each message to onMessage(std::span<const uint8_t>) as it
    // completes; the span is valid only during the call. Allocates nothing, so it
    // may run on a real-time thread.
    template <typename OnMessage>
    void ingestEach(std::span<const uint8_t> bytes, OnMessage&& onMessage);

    bool isCollectingSystemExclusive() const { return m_collectingSystemExclusive; }
    std::optional<uint8_t> runningStatus() const { return m_runningStatus; }

private:
    template <typename OnMessage>
    void beginMessage(uint8_t status, OnMessage& onMessage);

    // The SysEx in progress, from its F0, while m_collectingSystemExclusive; its
    // storage is kept between messages.
    std::vector<uint8_t> m_systemExclusive;
    bool m_collectingSystemExclusive = false;
    // The channel or system-common message being assembled, status byte first.
    std::array<uint8_t, 3> m_pendingMessage{};
    std::size_t m_pendingLength = 0;
    std::size_t m_expectedLength = 0;
    std::optional<uint8_t> m_runningStatus;
};

template <typename OnMessage>
void MIDIByteStreamParser::ingestEach(std::span<const uint8_t> bytes, OnMessage&& onMessage) {
    for (const uint8_t b : bytes) {
        if (b >= 0xF8) {
            const uint8_t realTime[1] = {b};
            onMessage(std::span<const uint8_t>(realTime, 1));
            continue;
        }
        if (m_collectingSystemExclusive) {
            if (b >= 0x80 && b != 0xF7) {
                // A status byte ends an unfinished SysEx, which is dropped; the byte starts
                // its own message below.
                m_collectingSystemExclusive = false;
                m_systemExclusive.clear();
            } else {
                m_systemExclusive.push_back(b);
                if (b == 0xF7) {
                    m_collectingSystemExclusive = false;
                    onMessage(std::span<const uint8_t>(m_systemExclusive));
                } else if (m_systemExclusive.size() >= maximumSystemExclusiveLength) {
                    // No F7 can end it within the cap any more.
                    m_collectingSystemExclusive = false;
                    m_systemExclusive.clear();
                }
                continue;
            }
        }
        if (b == 0xF0) {
            m_pendingLength = 0;
            m_expectedLength = 0;
            m_runningStatus.reset();
            m_systemExclusive.clear();
            m_systemExclusive.push_back(b);
            m_collectingSystemExclusive = true;
            continue;
        }
        if (b >= 0x80) {
            m_pendingLength = 0;
            m_expectedLength = 0;
            beginMessage(b, onMessage);
            continue;
        }
        if (m_pendingLength == 0) {
            if (!m_runningStatus) {
                continue;
            }
            const uint8_t status = *m_runningStatus;
            m_pendingMessage[0] = status;
            m_pendingLength = 1;
            m_expectedLength = (status >= 0xC0 && status <= 0xDF) ? 2 : 3;
        }
        m_pendingMessage[m_pendingLength++] = b;
        if (m_pendingLength == m_expectedLength) {
            m_pendingLength = 0;
            onMessage(std::span<const uint8_t>(m_pendingMessage.data(), m_expectedLength));
        }
    }
}

template <typename OnMessage>
void MIDIByteStreamParser::beginMessage(uint8_t status, OnMessage& onMessage) {
    if (status <= 0xBF || (status >= 0xE0 && status <= 0xEF)) {
        m_pendingMessage[0] = status;
        m_pendingLength = 1;
        m_expectedLength = 3;
        m_runningStatus = status;
    } else if (status <= 0xDF) {
        m_pendingMessage[0] = status;
        m_pendingLength = 1;
        m_expectedLength = 2;
        m_runningStatus = status;
    } else if (status == 0xF2) {
        m_pendingMessage[0] = status;
        m_pendingLength = 1;
        m_expectedLength = 3;
        m_runningStatus.reset();
    } else if (status == 0xF1 || status == 0xF3) {
        m_pendingMessage[0] = status;
        m_pendingLength = 1;
        m_expectedLength = 2;
        m_runningStatus.reset();
    } else if (status == 0xF6 || status == 0xF7) {
        m_runningStatus.reset();
        const uint8_t single[1] = {status};
        onMessage(std::span<const uint8_t>(single, 1));
    }
    // F4 and F5 are undefined: the interrupted message is gone, running status stays.
}
