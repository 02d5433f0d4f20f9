#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

// The newest wish of one kind (an item to open, a time to seek to, an anchor to play from)
// that the main thread hands a decode thread. Every new wish, and withdrawing one, takes a new
// serial, which supersedes the work on the older one; the decode thread takes each serial up
// once.
//
// Everything but isLatest() is used under the owner's lock. isLatest() is for the decode
// thread's long calls, which ask between packets whether their work still matters without
// taking the lock.
template <typename Wish>
class PendingWork {
public:
    // A new wish, or none (nothing of this kind is wanted any more). Returns its serial.
    uint64_t post(std::optional<Wish> wish) {
        m_wish = std::move(wish);
        ++m_serial;
        m_latestSerial.store(m_serial, std::memory_order_relaxed);
        return m_serial;
    }
    // Forgets the wish but keeps its serial: what is in flight for it is not superseded.
    void forgetWish() { m_wish.reset(); }
    // Every serial handed out so far stops being the latest, for good (the decode thread is
    // to stop).
    void supersedeAll() { m_latestSerial.store(~uint64_t{0}, std::memory_order_relaxed); }

    uint64_t serial() const { return m_serial; }
    const std::optional<Wish>& wish() const { return m_wish; }
    // Whether the decode thread has taken up the newest serial.
    bool isTaken() const { return m_takenSerial == m_serial; }
    // The decode thread takes up the newest serial.
    void take() { m_takenSerial = m_serial; }

    bool isLatest(uint64_t serial) const {
        return m_latestSerial.load(std::memory_order_relaxed) == serial;
    }

private:
    uint64_t m_serial = 0;
    std::optional<Wish> m_wish;
    uint64_t m_takenSerial = 0;
    std::atomic<uint64_t> m_latestSerial{0};
};
