#pragma once

#include "Diagnostics/OrsanDebugCommand.h"
#include "Midi/MidiInputRing.h"
#include "Platform/OneShotScheduler.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

class QSocketNotifier;
class QTimer;

// Takes what the MIDI receive thread offers to the thread that made it (the main thread)
// without ever making the receive thread wait. The receive thread is real-time under JACK
// (its process callback): it stores each packet, with its host time, and each debug command
// in a ring made up front, and wakes the main thread through an eventfd only when no wake-up
// is already on its way, so a burst of packets costs the main thread one wake-up. The main
// thread then hands every entry on, in arrival order, to the callbacks.
//
// When the ring is full the newest entry is dropped and counted: blocking would stall JACK's
// cycle for every client on the server. Drops are logged from the main thread, one line per
// second at most while they go on, and the packet stored next goes to the after-drop callback
// with what the receive thread knew of the time display, so the owner need not build on bytes
// it never saw.
//
// A callback may run an event loop of its own (a modal dialog): entries go on being handed on
// from inside it, in order, so the ring does not fill behind the dialog.
class MidiInputHandOver {
public:
    // The bytes are valid only during the call; the display is what the receive thread read of
    // them (the displays they completed), so that nothing reads the bytes a second time.
    using PacketCallback = std::function<void(std::span<const uint8_t> bytes, uint64_t hostTime,
                                              const HUITimeDisplayDecoder::Snapshot& display)>;
    // A packet that follows dropped entries, with the time display as the receive thread knew
    // it after the packet.
    using PacketAfterDropCallback =
        std::function<void(std::span<const uint8_t> bytes, uint64_t hostTime,
                           const HUITimeDisplayDecoder::Snapshot& display)>;
    using DebugCommandCallback = std::function<void(OrsanDebugCommand command)>;
    using LogFunction = std::function<void(const QString& line)>;

    // Where entries went: every packet or debug command offered is received; it is then
    // handed on, dropped, or still waiting in the ring.
    struct Counts {
        uint64_t received = 0;
        uint64_t handedOn = 0;
        uint64_t dropped = 0;

        bool operator==(const Counts&) const = default;
    };

    // Room for several seconds of a busy HUI stream, so that only a main thread stalled for
    // that long drops anything.
    static constexpr std::size_t standardCapacity = 1024;
    static constexpr std::chrono::seconds overflowLogInterval{1};

    struct Options {
        std::size_t capacity = standardCapacity;
        // Times the overflow lines; Qt timers when none is given.
        std::shared_ptr<OneShotScheduler> scheduler;
        LogFunction log;
        // Takes the packets that follow dropped entries instead of the packet callback, when
        // given.
        PacketAfterDropCallback onPacketAfterDrop;
    };

    MidiInputHandOver(PacketCallback onPacket, DebugCommandCallback onDebugCommand,
                      Options options);
    ~MidiInputHandOver();
    MidiInputHandOver(const MidiInputHandOver&) = delete;
    MidiInputHandOver& operator=(const MidiInputHandOver&) = delete;

    // Receive thread only (one thread at a time): no allocation, no lock, no Qt event.
    // A packet longer than MidiInputRing::maximumPacketLength keeps its first bytes.
    void offerPacket(std::span<const uint8_t> bytes, uint64_t hostTime,
                     const HUITimeDisplayDecoder::Snapshot& display = {});
    void offerDebugCommand(OrsanDebugCommand command);

    // Main thread: what it has handed on and everything received before that.
    Counts counts() const;
    // How often the main thread was woken to hand entries on.
    uint64_t wakeUpCount() const { return m_wakeUps.load(std::memory_order_relaxed); }

private:
    void wakeMainThread();
    void handOverWaiting();
    void reportOverflow();

    MidiInputRing m_ring;
    PacketCallback m_onPacket;
    DebugCommandCallback m_onDebugCommand;
    PacketAfterDropCallback m_onPacketAfterDrop;
    std::shared_ptr<OneShotScheduler> m_scheduler;
    LogFunction m_log;

    // Written by the receive thread.
    std::atomic<uint64_t> m_received{0};
    std::atomic<uint64_t> m_dropped{0};
    // Set by the receive thread when it sends a wake-up, cleared by the main thread before
    // it empties the ring: entries stored while it is set are sure to be seen.
    std::atomic<bool> m_wakeUpPending{false};

    // Main thread.
    std::atomic<uint64_t> m_handedOn{0};
    std::atomic<uint64_t> m_wakeUps{0};
    int m_eventDescriptor = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    // Used only when no eventfd could be made: the main thread looks every few milliseconds.
    std::unique_ptr<QTimer> m_pollTimer;
    uint64_t m_droppedReported = 0;
    OneShotScheduler::Ticket m_overflowWindow = 0;
};
