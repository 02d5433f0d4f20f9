/*
 * Runs a pulseaudio process inside a temporary folder and steers it with pactl and parec as child
 * processes. The constructor prepares the script and the environment once, then start() launches
 * the server, polls until it answers and hands what is left of its deadline to keepBlocksShort().
 * m_errorText carries the outcome: start() empties it before a launch, a failure fills it, and
 * isRunning() needs it empty. The recording is a client of the server, so it is stopped before the
 * server wherever both are.
 */
#include "support/PulseServerGuard.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <cstdlib>

PulseServerGuard::PulseServerGuard() {
    // Read before any early return, because the destructor restores the variable on every path.
    // The flag tells a variable that was set but empty from one that was not set.
    m_hadServer = qEnvironmentVariableIsSet("PULSE_SERVER");
    m_previousServer = qgetenv("PULSE_SERVER");
    if (!m_folder.isValid()) {
        m_errorText = QStringLiteral("no temporary folder");
        return;
    }
    const QString root = m_folder.path();
    for (const char* folder : {"run", "home", "state"}) {
        QDir(root).mkpath(QString::fromLatin1(folder));
    }
    // The XDG rules want a runtime directory that its owner alone can enter.
    QFile::setPermissions(root + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile script(root + QStringLiteral("/server.pa"));
    if (!script.open(QIODevice::WriteOnly)) {
        m_errorText = QStringLiteral("cannot write the server's script");
        return;
    }
    // The order counts: the sink must be loaded before the later lines can name it. The socket
    // path has to match the one serverString() builds.
    script.write(QStringLiteral("load-module module-native-protocol-unix auth-anonymous=1 "
                                "socket=%1/native\n"
                                "load-module module-null-sink sink_name=%2 rate=48000 "
                                "format=float32le channels=2\n"
                                "set-default-sink %2\n"
                                "suspend-sink %2 1\n")
                     .arg(root, QString::fromLatin1(kSink))
                     .toUtf8());
    // Closing flushes the buffered text, so the server finds the whole script.
    script.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/run"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/home"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), root + QStringLiteral("/state"));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.remove(QStringLiteral("DISPLAY"));
    m_server.setProcessEnvironment(environment);
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    // QProcess truncates this file at each start, so the log start() quotes on failure holds the
    // latest run only.
    m_server.setStandardOutputFile(root + QStringLiteral("/server.log"));
    m_server.setProgram(QStringLiteral("pulseaudio"));
    // -n: none of the system's own script; the server neither forks nor exits when idle.
    m_server.setArguments({QStringLiteral("-n"), QStringLiteral("-F"), script.fileName(),
                           QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                           QStringLiteral("--use-pid-file=no"), QStringLiteral("--system=no"),
                           QStringLiteral("--disallow-module-loading=no"),
                           // Ordinary scheduling: a server of the tests' own, started again in
                           // the middle of a test, must not take the processor from the program.
                           QStringLiteral("--realtime=no"), QStringLiteral("--high-priority=no"),
                           QStringLiteral("--log-target=stderr")});
    // On failure this process keeps its earlier PULSE_SERVER, and errorText() says why.
    if (start()) {
        qputenv("PULSE_SERVER", serverString().toUtf8());
    }
}

// The server gets SIGTERM and five seconds to leave by itself before it is killed. m_folder is
// declared before both processes and so is destroyed after them, when nothing uses its files any
// more.
PulseServerGuard::~PulseServerGuard() {
    if (m_keeper.state() != QProcess::NotRunning) {
        m_keeper.kill();
        m_keeper.waitForFinished();
    }
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished();
        }
    }
    if (m_hadServer) {
        qputenv("PULSE_SERVER", m_previousServer);
    } else {
        qunsetenv("PULSE_SERVER");
    }
}

// Depends on the folder alone, so clients reach a restarted server by the same string.
QString PulseServerGuard::serverString() const {
    return QStringLiteral("unix:") + m_folder.path() + QStringLiteral("/native");
}

QProcessEnvironment PulseServerGuard::environment(QProcessEnvironment base) const {
    base.insert(QStringLiteral("PULSE_SERVER"), serverString());
    return base;
}

// Waiting for each process leaves its state at NotRunning; otherwise a start() right after could
// take the dying server for a running one.
void PulseServerGuard::kill() {
    if (m_keeper.state() != QProcess::NotRunning) {
        m_keeper.kill();
        m_keeper.waitForFinished();
    }
    if (m_server.state() != QProcess::NotRunning) {
        m_server.kill();
        m_server.waitForFinished();
    }
}

// Needs a server that already answers. Both polling loops share the caller's deadline, but a
// single pactl call may wait five seconds, so the return can come somewhat after it.
bool PulseServerGuard::keepBlocksShort(const QDeadlineTimer& deadline) {
    m_keeper.setProgram(QStringLiteral("parec"));
    m_keeper.setArguments({QStringLiteral("--server=") + serverString(),
                           QStringLiteral("--device=%1.monitor").arg(QString::fromLatin1(kSink)),
                           QStringLiteral("--latency-msec=5"), QStringLiteral("--raw")});
    // Only the stream's presence matters; its samples would otherwise pile up unread in QProcess's
    // buffer.
    m_keeper.setStandardOutputFile(QProcess::nullDevice());
    m_keeper.setStandardErrorFile(QProcess::nullDevice());
    m_keeper.start();
    m_keeper.waitForStarted(5000);
    // Resumed once the keeper asks for its latency: the sink's first block is a short one.
    while (!deadline.hasExpired()) {
        QProcess outputs;
        outputs.start(QStringLiteral("pactl"),
                      {QStringLiteral("--server=") + serverString(), QStringLiteral("list"),
                       QStringLiteral("short"), QStringLiteral("source-outputs")});
        outputs.waitForFinished(5000);
        // The short list has one line per recording stream, so any text means the keeper is
        // attached. If the deadline passes first, the sink is still resumed, but the next loop
        // does not run and the result is false.
        if (!outputs.readAllStandardOutput().trimmed().isEmpty()) {
            break;
        }
        QThread::msleep(20);
    }
    QProcess::execute(QStringLiteral("pactl"),
                      {QStringLiteral("--server=") + serverString(), QStringLiteral("suspend-sink"),
                       QString::fromLatin1(kSink), QStringLiteral("0")});
    while (!deadline.hasExpired()) {
        QProcess sinks;
        sinks.start(QStringLiteral("pactl"), {QStringLiteral("--server=") + serverString(),
                                              QStringLiteral("list"), QStringLiteral("sinks")});
        sinks.waitForFinished(5000);
        // "Latency: 3146 usec, configured 5000 usec"
        const QString listing = QString::fromUtf8(sinks.readAllStandardOutput());
        // The searched text is 10 characters long with its tab and its space, so the number begins
        // at `at + 10` and runs to the next space: "3146" in the line above. That is below 50'000
        // and passes, while a block of two seconds would show up to 2'000'000 usec.
        const qsizetype at = listing.indexOf(QStringLiteral("\tLatency: "));
        if (at >= 0 && m_keeper.state() == QProcess::Running) {
            const QString number = listing.mid(at + 10).section(u' ', 0, 0);
            bool ok = false;
            // toLongLong() sets `ok` before it is tested. Text that is no number gives 0, which
            // would pass the limit without that test.
            if (number.toLongLong(&ok) < 50'000 && ok) {
                return true;
            }
        }
        QThread::msleep(50);
    }
    m_errorText = QStringLiteral("the null sink did not come to play in short blocks");
    return false;
}

bool PulseServerGuard::start() {
    // A running server counts as success and is left as it is, error text included.
    if (m_server.state() != QProcess::NotRunning) {
        return true;
    }
    m_errorText.clear();
    // A socket the killed server left would only refuse.
    QFile::remove(m_folder.path() + QStringLiteral("/native"));
    m_server.start();
    if (!m_server.waitForStarted(10000)) {
        m_errorText = QStringLiteral("pulseaudio did not start: ") + m_server.errorString();
        return false;
    }
    // Up once it answers a client.
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        QProcess info;
        info.start(QStringLiteral("pactl"),
                   {QStringLiteral("--server=") + serverString(), QStringLiteral("info")});
        if (info.waitForFinished(5000) && info.exitStatus() == QProcess::NormalExit &&
            info.exitCode() == 0) {
            // The same deadline goes on, so answering and coming to play in short blocks share the
            // 20 seconds.
            return keepBlocksShort(deadline);
        }
        // A server that has exited cannot answer any more; the log is quoted at once instead of
        // waiting out the deadline.
        if (m_server.state() == QProcess::NotRunning) {
            break;
        }
        QThread::msleep(50);
    }
    QFile log(m_folder.path() + QStringLiteral("/server.log"));
    log.open(QIODevice::ReadOnly);
    m_errorText = QStringLiteral("pulseaudio did not answer: ") +
                  QString::fromLocal8Bit(log.readAll()).right(3000);
    return false;
}
