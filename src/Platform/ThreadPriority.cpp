/*
 * Lowers the calling thread's nice value and reports the result. A raise goes through the switch,
 * the value already held, RealtimeKit, a direct setpriority and finally one bounded by
 * RLIMIT_NICE, stopping at the first that settles it. After a success the nice value is read back,
 * so the outcome holds what took effect, not what was asked for.
 */
#include "Platform/ThreadPriority.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringLiteral>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

namespace {

std::atomic<bool> enabled{true};

// A system bus that does not answer must not hold the decoder up for long.
constexpr int kBusTimeoutMilliseconds = 1000;

int niceOf(pid_t thread) {
    // -1 is both a valid nice value and the failure return, so only errno, cleared beforehand,
    // tells them apart; a failed read counts as 0.
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
    return errno == 0 ? nice : 0;
}

// RealtimeKit lowers the nice value of one thread of the caller's process on request, within
// its own policy; it is how an unprivileged desktop process gets a higher priority.
bool askRealtimeKit(pid_t thread, int nice) {
    if (QCoreApplication::instance() == nullptr) {
        return false;
    }
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.RealtimeKit1"),
        QStringLiteral("/org/freedesktop/RealtimeKit1"),
        QStringLiteral("org.freedesktop.RealtimeKit1"), QStringLiteral("MakeThreadHighPriority"));
    // The casts fix the D-Bus argument types, unsigned 64-bit and signed 32-bit, which the
    // method's signature must match.
    call << static_cast<qulonglong>(thread) << static_cast<int>(nice);
    const QDBusMessage reply = bus.call(call, QDBus::Block, kBusTimeoutMilliseconds);
    // A timeout also arrives as an error message, so it returns false and the caller falls back to
    // setpriority.
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace

QString ThreadPriority::Outcome::logLine(const QString& subject) const {
    const QString niceText = QStringLiteral("nice=") + QString::number(nice);
    switch (via) {
    case Via::rtkit:
        return subject + QStringLiteral(" priority ") + niceText + QStringLiteral(" via=rtkit");
    case Via::setpriority:
        return subject + QStringLiteral(" priority ") + niceText +
               QStringLiteral(" via=setpriority");
    case Via::none:
        break;
    }
    return subject + QStringLiteral(" priority unchanged ") + niceText +
           QStringLiteral(" reason=") + reason;
}

int ThreadPriority::lowestNiceAllowedBy(unsigned long long niceLimit) {
    // A limit of 30 gives -10; from 40 up the result stays at -20, which also keeps huge limits
    // out of the int cast.
    if (niceLimit == RLIM_INFINITY || niceLimit >= 40) {
        return -20;
    }
    return 20 - static_cast<int>(niceLimit);
}

ThreadPriority::Outcome ThreadPriority::raiseCurrentThread() {
    // On Linux nice belongs to a thread, so the thread id, not the process id, confines the change
    // to the caller.
    const pid_t thread = gettid();
    Outcome outcome;
    outcome.nice = niceOf(thread);
    if (!isEnabled()) {
        outcome.reason = QStringLiteral("disabled");
        return outcome;
    }
    if (outcome.nice <= kWantedNice) {
        outcome.reason = QStringLiteral("already-high");
        return outcome;
    }
    if (askRealtimeKit(thread, kWantedNice)) {
        outcome.via = Outcome::Via::rtkit;
        outcome.nice = niceOf(thread);
        return outcome;
    }
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(thread), kWantedNice) == 0) {
        outcome.via = Outcome::Via::setpriority;
        outcome.nice = niceOf(thread);
        return outcome;
    }
    // Without the privilege, RLIMIT_NICE says how far an unprivileged thread may go.
    rlimit limit{};
    if (getrlimit(RLIMIT_NICE, &limit) == 0) {
        // With nice 0, a limit of 25 allows -5 and that is set; a limit of 0 gives 20, which is no
        // raise, so setpriority is not called.
        const int allowed = std::max(kWantedNice, lowestNiceAllowedBy(limit.rlim_cur));
        if (allowed < outcome.nice &&
            setpriority(PRIO_PROCESS, static_cast<id_t>(thread), allowed) == 0) {
            outcome.via = Outcome::Via::setpriority;
            outcome.nice = niceOf(thread);
            return outcome;
        }
    }
    outcome.reason = QStringLiteral("not-permitted");
    return outcome;
}

void ThreadPriority::setEnabled(bool value) {
    enabled.store(value, std::memory_order_relaxed);
}

bool ThreadPriority::isEnabled() {
    return enabled.load(std::memory_order_relaxed);
}
