#include "Midi/MidiInputHandOver.h"

#include "Platform/SystemErrorText.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// How often the main thread looks into the ring when it cannot be woken.
constexpr int pollIntervalMilliseconds = 2;

} // namespace

MidiInputHandOver::MidiInputHandOver(PacketCallback onPacket, DebugCommandCallback onDebugCommand,
                                     Options options)
    : m_ring(options.capacity)
    , m_onPacket(std::move(onPacket))
    , m_onDebugCommand(std::move(onDebugCommand))
    , m_onPacketAfterDrop(std::move(options.onPacketAfterDrop))
    , m_scheduler(options.scheduler ? std::move(options.scheduler) : OneShotScheduler::qtTimers())
    , m_log(std::move(options.log)) {
    m_eventDescriptor = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_eventDescriptor >= 0) {
        m_notifier = std::make_unique<QSocketNotifier>(static_cast<qintptr>(m_eventDescriptor),
                                                       QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] {
            uint64_t wakeUps = 0;
            // Resets the counter, so the notifier stays quiet until the
            // next wake-up.
            (void)::read(m_eventDescriptor, &wakeUps, sizeof wakeUps);
            m_wakeUps.fetch_add(1, std::memory_order_relaxed);
            handOverWaiting();
        });
        return;
    }
    const int error = errno;
    if (m_log) {
        m_log(QStringLiteral("midi input wake-up unavailable error=") +
              SystemErrorText::localized(error).replace(QLatin1Char(' '), u'_') +
              QStringLiteral(" poll_ms=") + QString::number(pollIntervalMilliseconds));
    }
    m_pollTimer = std::make_unique<QTimer>();
    m_pollTimer->setTimerType(Qt::PreciseTimer);
    m_pollTimer->setInterval(pollIntervalMilliseconds);
    QObject::connect(m_pollTimer.get(), &QTimer::timeout, m_pollTimer.get(), [this] {
        if (m_wakeUpPending.load(std::memory_order_acquire)) {
            m_wakeUps.fetch_add(1, std::memory_order_relaxed);
            handOverWaiting();
        }
    });
    m_pollTimer->start();
}

MidiInputHandOver::~MidiInputHandOver() {
    if (m_overflowWindow != 0) {
        m_scheduler->cancel(m_overflowWindow);
    }
    m_notifier.reset();
    m_pollTimer.reset();
    if (m_eventDescriptor >= 0) {
        ::close(m_eventDescriptor);
    }
}

void MidiInputHandOver::offerPacket(std::span<const uint8_t> bytes, uint64_t hostTime,
                                    const HUITimeDisplayDecoder::Snapshot& display) {
    m_received.fetch_add(1, std::memory_order_relaxed);
    if (!m_ring.pushPacket(bytes, hostTime, display)) {
        m_dropped.fetch_add(1, std::memory_order_relaxed);
    }
    wakeMainThread();
}

void MidiInputHandOver::offerDebugCommand(OrsanDebugCommand command) {
    m_received.fetch_add(1, std::memory_order_relaxed);
    if (!m_ring.pushDebugCommand(command)) {
        m_dropped.fetch_add(1, std::memory_order_relaxed);
    }
    wakeMainThread();
}

void MidiInputHandOver::wakeMainThread() {
    // Sequentially consistent with the main thread's clearing of the flag: either it sees
    // this entry in the ring, or this thread sees the flag cleared and wakes it again.
    if (m_wakeUpPending.exchange(true, std::memory_order_seq_cst)) {
        return;
    }
    if (m_eventDescriptor >= 0) {
        const uint64_t one = 1;
        // Never blocks: the descriptor is non-blocking, and every wake-up empties its
        // counter. Should a write fail all the same, the next entry tries again.
        if (::write(m_eventDescriptor, &one, sizeof one) != sizeof one) {
            m_wakeUpPending.store(false, std::memory_order_seq_cst);
        }
    }
}

void MidiInputHandOver::handOverWaiting() {
    m_wakeUpPending.store(false, std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // Only what is there now: entries that arrive meanwhile send a wake-up of their own, so a
    // receive thread that never pauses cannot hold the main thread here.
    for (std::size_t waiting = m_ring.size(); waiting > 0; --waiting) {
        const MidiInputRing::Entry* front = m_ring.front();
        if (front == nullptr) {
            // A callback ran an event loop, and the hand-over inside it took the rest.
            break;
        }
        // Out of the ring before any callback runs: a callback that runs an event loop of its
        // own hands on the entries after this one from inside it, in order.
        const MidiInputRing::Entry entry = *front;
        m_ring.pop();
        if (entry.kind == MidiInputRing::Entry::Kind::debugCommand) {
            if (m_onDebugCommand) {
                m_onDebugCommand(entry.command);
            }
        } else if (entry.followsDroppedEntries && m_onPacketAfterDrop) {
            m_onPacketAfterDrop(entry.packet(), entry.hostTimeNanoseconds, entry.display);
        } else if (m_onPacket) {
            m_onPacket(entry.packet(), entry.hostTimeNanoseconds, entry.display);
        }
        m_handedOn.fetch_add(1, std::memory_order_relaxed);
    }
    reportOverflow();
}

void MidiInputHandOver::reportOverflow() {
    if (m_overflowWindow != 0) {
        // A line went out less than a second ago; the end of that second reports the rest.
        return;
    }
    const uint64_t dropped = m_dropped.load(std::memory_order_relaxed);
    if (dropped == m_droppedReported) {
        return;
    }
    if (m_log) {
        m_log(QStringLiteral("midi input overflow dropped=") +
              QString::number(dropped - m_droppedReported));
    }
    m_droppedReported = dropped;
    m_overflowWindow = m_scheduler->schedule(overflowLogInterval, [this] {
        m_overflowWindow = 0;
        reportOverflow();
    });
}

MidiInputHandOver::Counts MidiInputHandOver::counts() const {
    // Handed on first: read the other way round, a hand-over between the two reads could
    // show more handed on than received.
    const uint64_t handedOn = m_handedOn.load(std::memory_order_relaxed);
    const uint64_t dropped = m_dropped.load(std::memory_order_relaxed);
    const uint64_t received = m_received.load(std::memory_order_relaxed);
    return {received, handedOn, dropped};
}
