// Included by its own folder so that benchmarks can build it in as well.
#include "JackServerGuard.h"

#include "Platform/SystemErrorText.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <optional>
#include <pthread.h>
#include <sched.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Starts a program with the current environment; stdout and stderr go to logPath.
pid_t spawnLogged(const std::vector<std::string>& arguments, const std::string& logPath,
                  int* spawnError) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);

    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    pid_t pid = -1;
    *spawnError = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return *spawnError == 0 ? pid : -1;
}

// Waits for a child for at most timeout; true with its wait status when it ended.
bool waitForExit(pid_t pid, std::chrono::milliseconds timeout, int* status) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        const pid_t result = waitpid(pid, status, WNOHANG);
        if (result == pid) {
            return true;
        }
        if (result < 0 && errno != EINTR) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// JACK's machine-wide registry of servers, as jack2 lays out its head (common/shm.h): eight slots,
// each the process id of a server and its prefix "jack-<user id>:<name>:". A server that ends
// normally empties its slot; one killed outright keeps it until a server of the same name and user
// starts again, and with all eight taken no server starts ("Too many servers already active").
constexpr int kJackServerSlots = 8;
struct JackRegistrySlot {
    pid_t pid;
    char prefix[257];
};
struct JackRegistryHead {
    uint32_t magic;
    uint16_t protocol;
    int32_t type;
    int32_t size;
    // The layout's own check: the size of this head as the server that made the registry saw it.
    int32_t headLength;
    int32_t entryLength;
    JackRegistrySlot entries[kJackServerSlots];
};
constexpr uint32_t kJackRegistryMagic = 0x4a41434b; // "JACK"
const char* const kJackRegistryPath = "/dev/shm/jack-shm-registry";

// The names every guard gives its servers (uniqueServerName()).
bool isGuardServerName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^orsan-[0-9]+-[0-9]+-[0-9a-f]{8}$"));
    return pattern.match(name).hasMatch();
}

bool processIsGone(pid_t pid) {
    return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
}

QString uniqueServerName() {
    static std::atomic<int> counter{0};
    // Short: the name becomes part of shared-memory and socket paths.
    return QStringLiteral("orsan-%1-%2-%3")
        .arg(getpid())
        .arg(counter.fetch_add(1))
        .arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
}

// Why this process may not give a thread real-time scheduling; none when it may. Tried on a
// thread of its own, which then ends.
std::optional<QString> realTimeRefusal() {
    int result = 0;
    std::thread probe([&result] {
        sched_param parameters{};
        parameters.sched_priority = sched_get_priority_min(SCHED_FIFO);
        result = pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameters);
    });
    probe.join();
    if (result == 0) {
        return std::nullopt;
    }
    return QStringLiteral("real-time scheduling refused (%1)")
        .arg(SystemErrorText::localized(result));
}

// Whether a thread of the process runs under a real-time policy. jackd keeps running when
// it cannot get one, so only its threads tell.
bool hasRealTimeThread(pid_t pid) {
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const int policy = sched_getscheduler(static_cast<pid_t>(task.toInt()));
        if (policy == SCHED_FIFO || policy == SCHED_RR) {
            return true;
        }
    }
    return false;
}

} // namespace

std::vector<JackServerGuard::RegisteredServer> JackServerGuard::registeredServers() {
    std::vector<RegisteredServer> servers;
    QFile registry(QString::fromLatin1(kJackRegistryPath));
    if (!registry.open(QIODevice::ReadOnly)) {
        return servers;
    }
    const QByteArray bytes = registry.read(sizeof(JackRegistryHead));
    JackRegistryHead head{};
    if (bytes.size() != static_cast<qsizetype>(sizeof head)) {
        return servers;
    }
    std::memcpy(&head, bytes.constData(), sizeof head);
    if (head.magic != kJackRegistryMagic || head.headLength != static_cast<int32_t>(sizeof head)) {
        return servers;
    }
    const QByteArray ownPrefix = "jack-" + QByteArray::number(geteuid()) + ':';
    for (const JackRegistrySlot& slot : head.entries) {
        const QByteArray prefix(slot.prefix,
                                static_cast<qsizetype>(strnlen(slot.prefix, sizeof slot.prefix)));
        if (slot.pid == 0 || !prefix.startsWith(ownPrefix) || !prefix.endsWith(':')) {
            continue;
        }
        servers.push_back(
            {QString::fromLocal8Bit(prefix.mid(ownPrefix.size()).chopped(1)), slot.pid});
    }
    return servers;
}

void JackServerGuard::freeSlotsOfKilledServers() {
    for (const RegisteredServer& server : registeredServers()) {
        // Only a guard's own server that is gone: a running one, or a server of anyone else, is
        // never touched.
        if (!isGuardServerName(server.name) || !processIsGone(server.pid)) {
            continue;
        }
        // A server of the same name takes the slot over, and gives it up when it ends normally.
        const std::string log = (m_logDirectory + QStringLiteral("/freeing.log")).toStdString();
        const std::string name = server.name.toStdString();
        int spawnError = 0;
        const pid_t pid =
            spawnLogged({"jackd", "-n", name, "-r", "-d", "dummy", "-r", "48000", "-p", "256"}, log,
                        &spawnError);
        if (pid <= 0) {
            continue;
        }
        const pid_t waiter =
            spawnLogged({"jack_wait", "-s", name, "-w", "-t", "5"}, log, &spawnError);
        int status = 0;
        if (waiter > 0 && !waitForExit(waiter, std::chrono::seconds(10), &status)) {
            kill(waiter, SIGKILL);
            waitpid(waiter, &status, 0);
        }
        kill(pid, SIGTERM);
        if (!waitForExit(pid, std::chrono::seconds(5), &status)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        const bool freed =
            std::ranges::none_of(registeredServers(), [&](const RegisteredServer& still) {
                return still.name == server.name;
            });
        std::cerr << "JACK server slot of the killed server " << name
                  << (freed ? " freed" : " could not be freed") << std::endl;
    }
}

JackServerGuard::JackServerGuard()
    : m_serverName(uniqueServerName()) {
    m_hadDefaultServer = qEnvironmentVariableIsSet("JACK_DEFAULT_SERVER");
    m_previousDefaultServer = qgetenv("JACK_DEFAULT_SERVER");
    m_hadNoStartServer = qEnvironmentVariableIsSet("JACK_NO_START_SERVER");
    m_previousNoStartServer = qgetenv("JACK_NO_START_SERVER");

    if (!acquireMachineLock()) {
        return;
    }

    QByteArray directoryTemplate = QDir::tempPath().toLocal8Bit() + "/orsan-jack-XXXXXX";
    if (mkdtemp(directoryTemplate.data()) == nullptr) {
        m_errorText = QStringLiteral("cannot make a folder for the JACK server log: %1")
                          .arg(SystemErrorText::localized(errno));
        return;
    }
    m_logDirectory = QString::fromLocal8Bit(directoryTemplate);

    // Clients of this process (and children it starts) reach this server only.
    qputenv("JACK_DEFAULT_SERVER", m_serverName.toLocal8Bit());
    qputenv("JACK_NO_START_SERVER", "1");
    // Without a session bus, jackd would otherwise wait on device reservation.
    qputenv("JACK_NO_AUDIO_RESERVATION", "1");

    // Earlier runs killed outright (a test out of time, an interrupted run) leave their servers'
    // slots taken; a few of them and no server starts on this machine any more.
    freeSlotsOfKilledServers();

    std::optional<QString> withoutRealTime = realTimeRefusal();
    if (!withoutRealTime) {
        if (!startServer(/*realTime=*/true)) {
            withoutRealTime = QStringLiteral("jackd -R did not come up");
        } else {
            // The clock thread starts with the server; give it a moment to be scheduled.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (!hasRealTimeThread(m_serverPid) && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            m_isRealTime = hasRealTimeThread(m_serverPid);
            if (!m_isRealTime) {
                withoutRealTime = QStringLiteral("no thread of jackd -R got real-time scheduling");
                stop();
            }
        }
        m_errorText.clear();
    }
    if (withoutRealTime) {
        std::cerr << "JACK server " << m_serverName.toStdString()
                  << " runs without real-time scheduling: " << withoutRealTime->toStdString()
                  << std::endl;
        startServer(/*realTime=*/false);
    }
}

bool JackServerGuard::startServer(bool realTime) {
    const std::string serverLog = (m_logDirectory + QStringLiteral("/jackd.log")).toStdString();
    int spawnError = 0;
    std::vector<std::string> arguments{"jackd", "-n", m_serverName.toStdString()};
    if (realTime) {
        // Synchronous as well: the server waits for its clients at the end of each cycle
        // instead of going on without a late one, which then misses that cycle's messages
        // while other clients get them. Busy processes cannot make a real-time client late,
        // but a loaded machine's kernel still can, now and then, by a period or more.
        arguments.insert(arguments.end(), {"-R", "-S"});
    } else {
        arguments.push_back("-r");
    }
    arguments.insert(arguments.end(), {"-d", "dummy", "-r", "48000", "-p", "256"});
    m_serverPid = spawnLogged(arguments, serverLog, &spawnError);
    if (m_serverPid <= 0) {
        m_errorText =
            QStringLiteral("cannot start jackd: %1").arg(SystemErrorText::localized(spawnError));
        return false;
    }

    const std::string waitLog = (m_logDirectory + QStringLiteral("/jack_wait.log")).toStdString();
    const pid_t waiter = spawnLogged({"jack_wait", "-w", "-t", "5"}, waitLog, &spawnError);
    if (waiter <= 0) {
        m_errorText = QStringLiteral("cannot start jack_wait: %1")
                          .arg(SystemErrorText::localized(spawnError));
        stop();
        return false;
    }
    int waitStatus = 0;
    if (!waitForExit(waiter, std::chrono::seconds(10), &waitStatus)) {
        kill(waiter, SIGKILL);
        waitpid(waiter, &waitStatus, 0);
        waitStatus = -1;
    }
    int serverStatus = 0;
    const bool serverEnded = waitpid(m_serverPid, &serverStatus, WNOHANG) == m_serverPid;
    if (serverEnded || waitStatus == -1 || !WIFEXITED(waitStatus) || WEXITSTATUS(waitStatus) != 0) {
        if (serverEnded) {
            m_serverPid = -1;
        }
        m_errorText = QStringLiteral("JACK server \"%1\" did not come up:\n%2")
                          .arg(m_serverName, readServerLog());
        stop();
        return false;
    }
    return true;
}

JackServerGuard::~JackServerGuard() {
    stop();
    if (m_lockDescriptor >= 0) {
        close(m_lockDescriptor);
    }
    if (!m_logDirectory.isEmpty()) {
        QDir(m_logDirectory).removeRecursively();
    }
    if (m_hadDefaultServer) {
        qputenv("JACK_DEFAULT_SERVER", m_previousDefaultServer);
    } else {
        qunsetenv("JACK_DEFAULT_SERVER");
    }
    if (m_hadNoStartServer) {
        qputenv("JACK_NO_START_SERVER", m_previousNoStartServer);
    } else {
        qunsetenv("JACK_NO_START_SERVER");
    }
}

bool JackServerGuard::acquireMachineLock() {
    const QByteArray path = QDir::tempPath().toLocal8Bit() + "/orsan-jack-guard.lock";
    m_lockDescriptor = open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (m_lockDescriptor < 0) {
        m_errorText = QStringLiteral("cannot open the JACK lock %1: %2")
                          .arg(QString::fromLocal8Bit(path), SystemErrorText::localized(errno));
        return false;
    }
    // Well inside ctest's time limit, yet long enough for a queue of JACK tests.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(200);
    while (flock(m_lockDescriptor, LOCK_EX | LOCK_NB) != 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            m_errorText = QStringLiteral("another JACK test held %1 for 200 s")
                              .arg(QString::fromLocal8Bit(path));
            close(m_lockDescriptor);
            m_lockDescriptor = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void JackServerGuard::stop() {
    if (m_serverPid <= 0) {
        return;
    }
    const pid_t pid = m_serverPid;
    m_serverPid = -1;
    if (m_errorText.isEmpty()) {
        m_errorText = QStringLiteral("JACK server \"%1\" was stopped").arg(m_serverName);
    }
    int status = 0;
    kill(pid, SIGTERM);
    if (!waitForExit(pid, std::chrono::seconds(5), &status)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
}

QString JackServerGuard::readServerLog() const {
    QString text;
    for (const QString& name : {QStringLiteral("jackd.log"), QStringLiteral("jack_wait.log")}) {
        QFile file(m_logDirectory + QLatin1Char('/') + name);
        if (file.open(QIODevice::ReadOnly)) {
            text += name + QStringLiteral(":\n") + QString::fromLocal8Bit(file.readAll());
        }
    }
    return text;
}
