#pragma once

#include <QString>
#include <sys/types.h>
#include <vector>

// A private JACK server for one test: the dummy backend at 48 kHz with 256-frame
// periods (shorter periods lose MIDI events on busy machines), run real-time (-R) as a
// studio runs it wherever the machine allows real-time scheduling (as root, or with an
// RLIMIT_RTPRIO above zero), and synchronous (-S), so that neither busy processes nor a
// client that is late now and then make the transport itself lose messages, and a test
// can tell a program's losses from the server's. Where real-time is not allowed, the
// server runs as before (neither), and the guard says so in one line on standard error. Every guard
// uses a server name
// of its own, so tests running in parallel never share a server, and the guard
// points this process's JACK clients at it (JACK_DEFAULT_SERVER) and never lets
// a client start a server of its own (JACK_NO_START_SERVER).
//
// JACK clients bind their notification sockets in /dev/shm under the client's
// name and the user id only, not the server's name: two clients named alike
// ("Orsan HUI Client") on two private servers at once take each other's socket.
// So the guard also holds a machine-wide lock for its whole life, and tests that
// use JACK run one after another even when ctest starts them in parallel or
// another build folder runs its tests at the same time.
//
// The server is stopped by its process id when the guard goes away, then the
// lock is released and the earlier environment restored. A server killed outright
// (a test out of time) keeps its slot in JACK's machine-wide registry of eight, so
// before starting its own, a guard frees the slots of earlier guards' servers that
// are gone, by starting and stopping a server of each such name; a server that runs
// is never touched.
class JackServerGuard {
public:
    JackServerGuard();
    ~JackServerGuard();
    JackServerGuard(const JackServerGuard&) = delete;
    JackServerGuard& operator=(const JackServerGuard&) = delete;

    bool isRunning() const { return m_serverPid > 0 && m_errorText.isEmpty(); }
    // Whether the server's threads run under real-time scheduling.
    bool isRealTime() const { return m_isRealTime; }
    // Why the server is not running, with the server's own output; empty while it runs.
    const QString& errorText() const { return m_errorText; }
    const QString& serverName() const { return m_serverName; }
    pid_t serverProcessId() const { return m_serverPid; }

    // A server of this user that JACK's registry holds a slot for.
    struct RegisteredServer {
        QString name;
        pid_t pid = 0;
    };
    // The servers of this user in JACK's registry; none when there is no registry or it is laid
    // out otherwise than this JACK's.
    static std::vector<RegisteredServer> registeredServers();

    // Stops the server now; later calls do nothing.
    void stop();
    // What the server and its start-up check wrote so far.
    QString readServerLog() const;

private:
    // Starts jackd and waits until it takes clients; false (with m_errorText) when it
    // did not come up.
    bool startServer(bool realTime);

    bool acquireMachineLock();
    void freeSlotsOfKilledServers();

    int m_lockDescriptor = -1;
    QString m_serverName;
    QString m_logDirectory;
    QString m_errorText;
    pid_t m_serverPid = -1;
    bool m_isRealTime = false;
    QByteArray m_previousDefaultServer;
    bool m_hadDefaultServer = false;
    QByteArray m_previousNoStartServer;
    bool m_hadNoStartServer = false;
};
