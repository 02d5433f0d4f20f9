#include "support/XvfbServerGuard.h"

#include "support/PrivateDBusDaemon.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <optional>
#include <vector>

#include <sys/types.h>

namespace {

// Generous: on a machine with every core busy, openbox can take many seconds to manage the screen.
constexpr int startTimeoutMs = 60000;
constexpr int windowManagerAttempts = 3;

// The processes `pid` started and still has.
std::vector<pid_t> childrenOf(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    std::vector<pid_t> children;
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray& word : file.readAll().split(' ')) {
            bool ok = false;
            const int child = word.trimmed().toInt(&ok);
            if (ok && child > 0) {
                children.push_back(child);
            }
        }
    }
    return children;
}

void stopProcess(QProcess& process) {
    if (process.state() == QProcess::NotRunning) {
        return;
    }
    // dbus-run-session ends the bus it started only once the program it runs has ended; ended
    // itself first, it would leave the bus (and the services the bus started) running for ever.
    if (process.program() == QStringLiteral("dbus-run-session")) {
        for (const pid_t child : childrenOf(process.processId())) {
            ::kill(child, SIGTERM);
        }
        if (process.waitForFinished(3000)) {
            return;
        }
    }
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished();
    }
}

// How a session starts each window manager: without a session manager, and xfwm4, which reads
// its settings over the session's message bus, with a bus of its own.
std::optional<QStringList> windowManagerCommand(const QString& name) {
    if (name == QStringLiteral("openbox")) {
        return QStringList{QStringLiteral("openbox"), QStringLiteral("--sm-disable")};
    }
    if (name == QStringLiteral("metacity")) {
        return QStringList{QStringLiteral("metacity"), QStringLiteral("--sm-disable")};
    }
    // GNOME's and KDE's window managers as their sessions run them on X11, each on a message
    // bus of the guard's own (they read their settings and publish themselves there); KWin
    // without compositing and with Mesa's software renderer.
    if (name == QStringLiteral("mutter")) {
        return QStringList{QStringLiteral("mutter"), QStringLiteral("--x11"),
                           QStringLiteral("--replace"), QStringLiteral("--sm-disable")};
    }
    if (name == QStringLiteral("kwin")) {
        return QStringList{QStringLiteral("kwin_x11"), QStringLiteral("--replace")};
    }
    if (name == QStringLiteral("xfwm4")) {
        return QStringList{QStringLiteral("dbus-run-session"), QStringLiteral("xfwm4"),
                           QStringLiteral("--compositor=off"),
                           QStringLiteral("--sm-client-disable")};
    }
    // A window manager of the tests' own that answers each move or resize half a second after
    // the one before, or that shows each window 11 s after it was asked to
    // (tests/support/tools/slow_window_manager).
    if (name == QStringLiteral("slow")) {
        return QStringList{QStringLiteral(ORSAN_TEST_TOOL_DIR "/slow_window_manager"),
                           QStringLiteral("500")};
    }
    if (name == QStringLiteral("late")) {
        return QStringList{QStringLiteral(ORSAN_TEST_TOOL_DIR "/slow_window_manager"),
                           QStringLiteral("0"), QStringLiteral("11000")};
    }
    // "states-late:MS": the tests' own that answers each move or resize a fifth of a second after
    // the one before and grants full screen and maximised MS after a program asks for them, having
    // shown the window in no such state first, as a busy desktop may; "states-late:MS:ORDER" with
    // a grant that reaches the program in that order: "said-late:MS" (the window put in the state
    // at once, the state said MS later) or "stale" (a stale notice of the frame before it follows).
    static const QRegularExpression statesLate(
        QStringLiteral("^states-late:(\\d+)(?::(said-late:\\d+|stale))?$"));
    if (const QRegularExpressionMatch match = statesLate.match(name); match.hasMatch()) {
        QStringList command{QStringLiteral(ORSAN_TEST_TOOL_DIR "/slow_window_manager"),
                            QStringLiteral("200"), QStringLiteral("0"), match.captured(1)};
        if (match.hasCaptured(2)) {
            command << match.captured(2);
        }
        return command;
    }
    if (name == QStringLiteral("jwm") || name == QStringLiteral("fluxbox") ||
        name == QStringLiteral("icewm")) {
        return QStringList{name};
    }
    return std::nullopt;
}

// GNOME's and KDE's window managers take the monitors from the server's outputs alone, not from
// the monitors a client may describe (RandR 1.5), which is all a virtual screen can be split into.
bool takesMonitorsFromOutputs(const QString& windowManager) {
    return windowManager == QStringLiteral("mutter") || windowManager == QStringLiteral("kwin");
}

// Xorg with its dummy driver: a server of as many outputs as a card with several heads has,
// without any device, run as any user with a configuration of the test's own. Its screen
// holds `width` × `height` at `depth` bits, into which the outputs are then laid.
QString dummyServerConfiguration(int width, int height, int depth) {
    // Four bytes a pixel, in kilobytes, with room to spare for the server's own.
    const int videoRam = std::max(65536, width * height * 4 / 1024 * 2);
    return QStringLiteral("Section \"ServerFlags\"\n"
                          "  Option \"AutoAddDevices\" \"false\"\n"
                          "  Option \"AutoEnableDevices\" \"false\"\n"
                          "  Option \"DontVTSwitch\" \"true\"\n"
                          "EndSection\n"
                          "Section \"Device\"\n"
                          "  Identifier \"card\"\n"
                          "  Driver \"dummy\"\n"
                          "  VideoRam %1\n"
                          "EndSection\n"
                          "Section \"Monitor\"\n"
                          "  Identifier \"monitor\"\n"
                          "  HorizSync 5.0-1000.0\n"
                          "  VertRefresh 5.0-200.0\n"
                          "EndSection\n"
                          "Section \"Screen\"\n"
                          "  Identifier \"screen\"\n"
                          "  Device \"card\"\n"
                          "  Monitor \"monitor\"\n"
                          "  DefaultDepth %4\n"
                          "  SubSection \"Display\"\n"
                          "    Depth %4\n"
                          "    Virtual %2 %3\n"
                          "  EndSubSection\n"
                          "EndSection\n")
        .arg(videoRam)
        .arg(width)
        .arg(height)
        .arg(depth);
}

} // namespace

XvfbServerGuard::XvfbServerGuard(const QString& screen, const QStringList& monitors,
                                 const QString& windowManager) {
    const std::optional<QStringList> command = windowManagerCommand(windowManager);
    if (!command) {
        m_errorText = QStringLiteral("no window manager called ") + windowManager;
        return;
    }
    const bool outputs = !monitors.isEmpty() && takesMonitorsFromOutputs(windowManager);
    // Either server picks a free display number itself and writes it to the given descriptor
    // once it accepts connections, so parallel tests never race for a number.
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
    QString program = QStringLiteral("Xvfb");
    QStringList arguments{QStringLiteral("-displayfd"), QStringLiteral("1"),
                          QStringLiteral("-nolisten"), QStringLiteral("tcp")};
    if (outputs) {
        static const QRegularExpression size(QStringLiteral("^(\\d+)x(\\d+)x(\\d+)$"));
        const QRegularExpressionMatch match = size.match(screen);
        QFile configuration(m_serverFolder.filePath(QStringLiteral("xorg.conf")));
        if (!match.hasMatch() || !QDir(m_serverFolder.path()).mkpath(QStringLiteral("conf.d")) ||
            !configuration.open(QIODevice::WriteOnly)) {
            m_errorText = QStringLiteral("cannot configure an X server of outputs for ") + screen;
            return;
        }
        configuration.write(dummyServerConfiguration(match.captured(1).toInt(),
                                                     match.captured(2).toInt(),
                                                     match.captured(3).toInt())
                                .toUtf8());
        configuration.close();
        program = QStringLiteral("/usr/lib/xorg/Xorg");
        arguments << QStringLiteral("-config") << configuration.fileName()
                  << QStringLiteral("-configdir")
                  << m_serverFolder.filePath(QStringLiteral("conf.d")) << QStringLiteral("-logfile")
                  << m_serverFolder.filePath(QStringLiteral("log")) << QStringLiteral("-novtswitch")
                  << QStringLiteral("-sharevts");
    } else {
        arguments << QStringLiteral("-screen") << QStringLiteral("0") << screen;
    }
    // The server forgets its monitors when it resets, which it does as its last client (the
    // tool that splits it) goes.
    if (!monitors.isEmpty()) {
        arguments << QStringLiteral("-noreset");
    }
    m_server.start(program, arguments);
    if (!m_server.waitForStarted(startTimeoutMs)) {
        m_errorText = QStringLiteral("cannot start %1: %2").arg(program, m_server.errorString());
        return;
    }
    QByteArray printed;
    QDeadlineTimer deadline(startTimeoutMs);
    while (!printed.contains('\n') && !deadline.hasExpired() &&
           m_server.state() == QProcess::Running) {
        m_server.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
        printed += m_server.readAllStandardOutput();
    }
    if (!printed.contains('\n')) {
        m_errorText = QStringLiteral("%1 did not come up:\n%2")
                          .arg(program, QString::fromLocal8Bit(m_server.readAllStandardError()));
        stopProcess(m_server);
        return;
    }
    m_display = QLatin1Char(':') + QString::fromLatin1(printed.trimmed());
    // Before the window manager starts: it reads the monitors once, as it starts.
    if (!monitors.isEmpty() && !splitIntoMonitors(monitors, outputs)) {
        stopProcess(m_server);
        return;
    }

    QProcessEnvironment managerEnvironment = QProcessEnvironment::systemEnvironment();
    managerEnvironment.insert(QStringLiteral("DISPLAY"), m_display);
    managerEnvironment.insert(QStringLiteral("HOME"), m_windowManagerHome.path());
    if (windowManager == QStringLiteral("mutter") || windowManager == QStringLiteral("kwin")) {
        m_bus = std::make_unique<PrivateDBusDaemon>();
        if (!m_bus->isRunning()) {
            m_errorText = QStringLiteral("no message bus for ") + windowManager;
            stopProcess(m_server);
            return;
        }
        managerEnvironment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus->address());
        const QString runtime = m_windowManagerHome.filePath(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        managerEnvironment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    }
    if (windowManager == QStringLiteral("kwin")) {
        // The tests' own processes run on Qt's offscreen platform; KWin is a Qt program too.
        managerEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        managerEnvironment.insert(QStringLiteral("KWIN_COMPOSE"), QStringLiteral("N"));
        managerEnvironment.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
    }
    m_windowManager.setProcessEnvironment(managerEnvironment);
    m_windowManager.setProcessChannelMode(QProcess::MergedChannels);
    // On a machine that many test programs load at once openbox has been seen to end at once,
    // printing nothing; a second start then manages the screen.
    QString attempts;
    for (int attempt = 1; attempt <= windowManagerAttempts; ++attempt) {
        m_windowManager.start(command->first(), command->mid(1));
        if (m_windowManager.waitForStarted(startTimeoutMs) && waitForWindowManager()) {
            return;
        }
        attempts += QStringLiteral("attempt %1: %2 (exit %3)\n%4\n")
                        .arg(attempt)
                        .arg(m_windowManager.errorString())
                        .arg(m_windowManager.exitCode())
                        .arg(QString::fromLocal8Bit(m_windowManager.readAll()));
        stopProcess(m_windowManager);
    }
    m_errorText =
        QStringLiteral("%1 did not come up on %2:\n%3").arg(windowManager, m_display, attempts);
    stopProcess(m_server);
}

XvfbServerGuard::~XvfbServerGuard() {
    stopProcess(m_windowManager);
    stopProcess(m_server);
}

QProcessEnvironment XvfbServerGuard::environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return environment;
}

bool XvfbServerGuard::splitIntoMonitors(const QStringList& monitors, bool outputs) {
    QProcess split;
    split.setProcessEnvironment(environment());
    split.setProcessChannelMode(QProcess::MergedChannels);
    split.start(QStringLiteral(ORSAN_TEST_TOOL_DIR "/split_monitors"),
                outputs ? QStringList{QStringLiteral("--outputs")} + monitors : monitors);
    if (split.waitForFinished(startTimeoutMs) && split.exitStatus() == QProcess::NormalExit &&
        split.exitCode() == 0) {
        return true;
    }
    m_errorText = QStringLiteral("cannot split %1 into the monitors %2: %3")
                      .arg(m_display, monitors.join(u' '), QString::fromLocal8Bit(split.readAll()));
    return false;
}

// A window manager announces itself on the root window (_NET_SUPPORTING_WM_CHECK) once it
// manages windows; a window mapped before that is placed and focused by nobody.
bool XvfbServerGuard::waitForWindowManager() {
    QDeadlineTimer deadline(startTimeoutMs);
    while (!deadline.hasExpired() && m_windowManager.state() == QProcess::Running) {
        QProcess probe;
        probe.setProcessEnvironment(m_windowManager.processEnvironment());
        probe.start(QStringLiteral("xprop"),
                    {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
        if (probe.waitForFinished(5000) && probe.exitCode() == 0 &&
            probe.readAllStandardOutput().contains("window id")) {
            return true;
        }
        QThread::msleep(50);
    }
    return false;
}
