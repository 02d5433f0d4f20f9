#include "Platform/ThreadPriority.h"

#include "support/EventLoopWaiting.h"
#include "support/PrivateDBusDaemon.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

int niceOfCallingThread() {
    return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

// Runs `work` on a thread of its own, so that the test thread keeps its priority.
template <typename Work>
void onFreshThread(Work work) {
    std::thread thread(work);
    thread.join();
}

// The outcome says what the thread really has, and threads it starts afterwards (the codec's
// and the scaler's workers) share it. Without privileges or RealtimeKit nothing may change,
// and the line says why.
TEST(ThreadPriority, TheOutcomeIsWhatTheThreadHasAndItsNewThreadsInherit) {
    const int niceOfTestThread = niceOfCallingThread();
    onFreshThread([] {
        const int before = niceOfCallingThread();
        const ThreadPriority::Outcome outcome = ThreadPriority::raiseCurrentThread();
        EXPECT_EQ(outcome.nice, niceOfCallingThread());
        int niceOfChild = 99;
        onFreshThread([&] { niceOfChild = niceOfCallingThread(); });
        EXPECT_EQ(niceOfChild, outcome.nice);
        const QString line = outcome.logLine(QStringLiteral("decoder"));
        if (outcome.raised()) {
            EXPECT_LT(outcome.nice, before);
            EXPECT_GE(outcome.nice, ThreadPriority::kWantedNice);
            EXPECT_TRUE(outcome.reason.isEmpty());
            EXPECT_EQ(line, QStringLiteral("decoder priority nice=") +
                                QString::number(outcome.nice) + QStringLiteral(" via=") +
                                (outcome.via == ThreadPriority::Outcome::Via::rtkit
                                     ? QStringLiteral("rtkit")
                                     : QStringLiteral("setpriority")));
        } else {
            EXPECT_EQ(outcome.nice, before);
            EXPECT_EQ(line, QStringLiteral("decoder priority unchanged nice=") +
                                QString::number(before) + QStringLiteral(" reason=") +
                                outcome.reason);
            EXPECT_FALSE(outcome.reason.isEmpty());
        }
    });
    // The test thread itself was not touched.
    EXPECT_EQ(niceOfCallingThread(), niceOfTestThread);
}

TEST(ThreadPriority, WhenDisabledNothingChangesAndTheLineSaysSo) {
    ThreadPriority::setEnabled(false);
    onFreshThread([] {
        const int before = niceOfCallingThread();
        const ThreadPriority::Outcome outcome = ThreadPriority::raiseCurrentThread();
        EXPECT_FALSE(outcome.raised());
        EXPECT_EQ(niceOfCallingThread(), before);
        EXPECT_EQ(outcome.logLine(QStringLiteral("decoder")),
                  QStringLiteral("decoder priority unchanged nice=") + QString::number(before) +
                      QStringLiteral(" reason=disabled"));
    });
    ThreadPriority::setEnabled(true);
}

TEST(ThreadPriority, TheNiceLimitCountsTwentyMinusNice) {
    const struct {
        unsigned long long limit;
        int lowestNice;
    } cases[] = {{0, 20}, {1, 19}, {20, 0}, {30, -10}, {40, -20}, {RLIM_INFINITY, -20}};
    for (const auto& c : cases) {
        EXPECT_EQ(ThreadPriority::lowestNiceAllowedBy(c.limit), c.lowestNice) << c.limit;
    }
}

// RealtimeKit's method as the real service offers it on the system bus: it sets the nice
// value of the caller's thread, or refuses.
class FakeRealtimeKit : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.RealtimeKit1")
public:
    bool refuses = false;
    std::vector<std::pair<qulonglong, int>> calls;

public slots:
    void MakeThreadHighPriority(qulonglong thread, int priority) {
        calls.emplace_back(thread, priority);
        if (refuses || setpriority(PRIO_PROCESS, static_cast<id_t>(thread), priority) != 0) {
            sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                           QStringLiteral("refused"));
        }
    }
};

// A private message bus standing in for the system bus, with the fake service on it.
class PrivateBus {
public:
    PrivateBus() {
        if (!m_daemon.isRunning()) {
            return;
        }
        QDBusConnection connection = m_daemon.connection(QStringLiteral("fake-rtkit"));
        m_ready = connection.isConnected() &&
                  connection.registerService(QStringLiteral("org.freedesktop.RealtimeKit1")) &&
                  connection.registerObject(QStringLiteral("/org/freedesktop/RealtimeKit1"),
                                            &service, QDBusConnection::ExportAllSlots);
    }

    bool isReady() const { return m_ready; }

    // Runs the probe on this bus as its system bus; its output line.
    QString probe() {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_daemon.address());
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(ORSAN_TEST_TOOL_DIR "/priority_probe"), {});
        // The fake answers on this thread's event loop while the probe waits for it.
        waitUntil([&] { return process.state() == QProcess::NotRunning; });
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    FakeRealtimeKit service;

private:
    PrivateDBusDaemon m_daemon;
    bool m_ready = false;
};

// With RealtimeKit on the system bus, the decoder's thread asks it first, for its own thread
// id; when it refuses, setpriority is tried as without it.
TEST(ThreadPriority, RealtimeKitOnTheSystemBusIsAskedForTheCallingThread) {
    PrivateBus bus;
    ASSERT_TRUE(bus.isReady());
    const QRegularExpression shape(QStringLiteral("^tid=(\\d+) decoder priority (.*)$"));

    auto match = shape.match(bus.probe());
    ASSERT_TRUE(match.hasMatch()) << match.captured(0).toStdString();
    ASSERT_EQ(bus.service.calls.size(), 1u);
    EXPECT_EQ(bus.service.calls[0],
              std::make_pair(match.captured(1).toULongLong(), ThreadPriority::kWantedNice));
    // The service may only do what this user may do; it refuses otherwise.
    const bool privileged = geteuid() == 0;
    if (privileged) {
        EXPECT_EQ(match.captured(2), QStringLiteral("nice=-10 via=rtkit"));
    }

    bus.service.refuses = true;
    match = shape.match(bus.probe());
    ASSERT_TRUE(match.hasMatch()) << match.captured(0).toStdString();
    EXPECT_EQ(bus.service.calls.size(), 2u);
    if (privileged) {
        EXPECT_EQ(match.captured(2), QStringLiteral("nice=-10 via=setpriority"));
    } else {
        EXPECT_FALSE(match.captured(2).contains(QStringLiteral("via=rtkit")));
    }
}

} // namespace

#include "ThreadPriorityTest.moc"
