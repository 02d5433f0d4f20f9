#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// A private PulseAudio server for one test: its own runtime folder and socket, one null sink
// ("orsan_null", float stereo at 48 kHz, so that what a program plays reaches its monitor sample
// for sample) as the default output, anonymous clients, no daemon, no D-Bus, nothing spawned. The
// guard points this process's PulseAudio clients at it (PULSE_SERVER) and restores what was there
// when it goes; programs the test starts get `environment()`. The server can be killed outright
// and started again on the same socket, as a desktop's sound server that crashes and comes back.
// Every guard's server is its own, so tests may run side by side; it is stopped by its process
// when the guard goes.
//
// A null sink with no stream that asks for a short latency plays ahead in blocks of two seconds: a
// stream that comes then waits for the block to end before it is heard, and its monitor hands out
// the block at once (a sound card's sink takes back what it played ahead instead). So the sink
// starts suspended, the guard keeps a recording of its monitor open that asks for 5 ms, and the
// sink plays from when that recording is there, in blocks that short.
class PulseServerGuard {
public:
    static constexpr const char* kSink = "orsan_null";

    PulseServerGuard();
    ~PulseServerGuard();
    PulseServerGuard(const PulseServerGuard&) = delete;
    PulseServerGuard& operator=(const PulseServerGuard&) = delete;

    bool isRunning() const {
        return m_server.state() == QProcess::Running && m_errorText.isEmpty();
    }
    // Why the server is not running, with its own output; empty while it runs.
    const QString& errorText() const { return m_errorText; }
    // "unix:/…/native"
    QString serverString() const;
    // `base` with PULSE_SERVER pointing here.
    QProcessEnvironment environment(QProcessEnvironment base) const;

    // The server goes away at once (SIGKILL), as one that crashed.
    void kill();
    // Starts the server (again); false with errorText() when it did not come up within 20 s.
    bool start();

private:
    bool keepBlocksShort(const class QDeadlineTimer& deadline);

    QTemporaryDir m_folder;
    QProcess m_server;
    QProcess m_keeper;
    QString m_errorText;
    QByteArray m_previousServer;
    bool m_hadServer = false;
};
