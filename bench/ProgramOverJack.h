#pragma once

// Shared by the benchmarks that drive the whole program over JACK: the built program started as
// a user starts it (its own home, the diagnostics log on, the debug channel open, its MIDI ports
// on the benchmark's JACK server), its log read as it grows, and the DAW, a JACK MIDI client that
// sends the program HUI time displays.

#include "Platform/UserDefaults.h"
#include "support/JackServerGuard.h"
#include "support/PrivateHome.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QVariant>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <ctime>
#include <map>
#include <optional>
#include <rtmidi/RtMidi.h>
#include <vector>

namespace ProgramOverJack {

// Start-up, import and every wait end a run that hangs, never one that is slow.
constexpr int kDeadlineMs = 60000;
// The timeline's frame rate: frame 0 is 01:00:00:00.
constexpr int kTimelineRate = 25;

inline int64_t monotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The wall clock minus the host clock, in nanoseconds: maps the log's time stamps onto the
// host clock of the packets.
inline int64_t wallMinusHostNanoseconds() {
    timespec wall{};
    const int64_t before = monotonicNanoseconds();
    clock_gettime(CLOCK_REALTIME, &wall);
    const int64_t after = monotonicNanoseconds();
    return static_cast<int64_t>(wall.tv_sec) * 1'000'000'000 + wall.tv_nsec - (before + after) / 2;
}

// The fields of /proc/PID/stat (or /proc/PID/task/TID/stat) after the command name, from the
// state on (field 3 of the manual is index 0 here); empty when the process is gone.
inline QList<QByteArray> statFields(const QString& statPath) {
    QFile file(statPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray stat = file.readAll();
    // The command name in parentheses may hold blanks; the fields after it do not.
    return stat.mid(stat.lastIndexOf(')') + 2).split(' ');
}

// The program's minor page faults so far (field 10 of /proc/PID/stat).
inline int64_t minorFaults(qint64 pid) {
    const QList<QByteArray> fields = statFields(QStringLiteral("/proc/%1/stat").arg(pid));
    return fields.size() > 7 ? fields[7].toLongLong() : -1;
}

// "HH:MM:SS:FF" of timeline frame `frame` from 01:00:00:00, as the HUI time display of all
// eight digits (rightmost digit first).
inline std::vector<unsigned char> timeDisplay(int64_t frame) {
    const int64_t total = 3600LL * kTimelineRate + frame;
    const int64_t seconds = total / kTimelineRate;
    const int64_t values[4] = {seconds / 3600 % 100, seconds / 60 % 60, seconds % 60,
                               total % kTimelineRate};
    std::vector<unsigned char> bytes{0xF0, 0x00, 0x00, 0x66, 0x05, 0x00, 0x11};
    for (int field = 3; field >= 0; --field) {
        bytes.push_back(static_cast<unsigned char>(values[field] % 10));
        bytes.push_back(static_cast<unsigned char>(values[field] / 10));
    }
    bytes.push_back(0xF7);
    return bytes;
}

inline QString timecodeText(int64_t frame) {
    const int64_t total = 3600LL * kTimelineRate + frame;
    const int64_t seconds = total / kTimelineRate;
    const auto two = [](int64_t value) {
        return QStringLiteral("%1").arg(static_cast<qlonglong>(value), 2, 10, QLatin1Char('0'));
    };
    return two(seconds / 3600) + u':' + two(seconds / 60 % 60) + u':' + two(seconds % 60) + u':' +
           two(total % kTimelineRate);
}

inline std::optional<int64_t> hostNanosecondsOf(const QString& message) {
    static const QRegularExpression field(QStringLiteral("\\bhost_ns=(\\d+)\\b"));
    const QRegularExpressionMatch match = field.match(message);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return match.captured(1).toLongLong();
}

// One line of the diagnostics log: its wall-clock time and its message.
// A list for the program's import debug command naming one movie, in `folder`.
inline QString importListOf(const QTemporaryDir& folder, const QString& moviePath) {
    const QString importList = folder.filePath(QStringLiteral("import.txt"));
    QFile list(importList);
    if (list.open(QIODevice::WriteOnly)) {
        list.write(moviePath.toUtf8() + '\n');
    }
    return importList;
}

struct LogEntry {
    int64_t wallMilliseconds = 0;
    QString message;
};

// The built program with the movies of `importList` (one path a line) to import by the debug
// command; `settings` go into its user defaults besides the log switch and the language,
// `environment` into its environment besides the offscreen platform and the debug channel.
class Program {
public:
    explicit Program(const QString& importList,
                     const std::map<QString, UserDefaults::Value>& settings = {},
                     const std::map<QString, QString>& environmentExtras = {}) {
        const QString root = m_home.path();
        {
            UserDefaults defaults(root + QStringLiteral("/config/Orsan/com.tesvar.orsan.plist"));
            defaults.set(QStringLiteral("DebugLoggingEnabled"), true);
            defaults.set(QStringLiteral("AppLanguage"), "en");
            for (const auto& [key, value] : settings) {
                defaults.set(key, value);
            }
        }
        m_log.setFileName(root + QStringLiteral("/state/Orsan/frame-sync.log"));
        QProcessEnvironment environment =
            m_home.environment(QProcessEnvironment::systemEnvironment());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("ORSAN_DEBUG_COMMANDS"), QStringLiteral("1"));
        environment.insert(QStringLiteral("ORSAN_MIDI_BACKEND"), QStringLiteral("jack"));
        environment.insert(QStringLiteral("ORSAN_DEBUG_IMPORT_FILES"), importList);
        for (const auto& [name, value] : environmentExtras) {
            environment.insert(name, value);
        }
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(
            qEnvironmentVariable("ORSAN_BENCH_PROGRAM", QStringLiteral(ORSAN_APP_BINARY)), {});
    }
    ~Program() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished();
            }
        }
    }

    bool started() { return m_process.waitForStarted(10000); }
    qint64 pid() const { return m_process.processId(); }
    QString homePath() const { return m_home.path(); }

    // The first entry from now on that the predicate accepts; none past the deadline or when
    // the program ended.
    template <typename Accepts>
    std::optional<LogEntry> waitFor(Accepts accepts, int deadlineMs = kDeadlineMs) {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            while (!m_entries.empty()) {
                LogEntry entry = std::move(m_entries.front());
                m_entries.erase(m_entries.begin());
                if (accepts(entry.message)) {
                    return entry;
                }
            }
            if (timer.elapsed() > deadlineMs || m_process.state() == QProcess::NotRunning) {
                return std::nullopt;
            }
            QThread::msleep(2);
            readNewLines();
        }
    }
    std::optional<LogEntry> waitForPrefix(const QString& prefix, int deadlineMs = kDeadlineMs) {
        return waitFor([&](const QString& message) { return message.startsWith(prefix); },
                       deadlineMs);
    }

    // What went wrong: how the program ended, its output and its last log lines.
    QString report() {
        readNewLines();
        QString text =
            m_process.state() == QProcess::NotRunning
                ? QStringLiteral("the program ended, exit code %1\n").arg(m_process.exitCode())
                : QString();
        text += QString::fromLocal8Bit(m_process.readAll()).right(3000);
        for (const QString& line : m_seen.mid(std::max<qsizetype>(0, m_seen.size() - 20))) {
            text += u'\n' + line;
        }
        return text;
    }

private:
    void readNewLines() {
        if (!m_log.isOpen() && !m_log.open(QIODevice::ReadOnly)) {
            return;
        }
        m_pending += m_log.readAll();
        qsizetype end = 0;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            const QByteArray line = m_pending.left(end);
            m_pending.remove(0, end + 1);
            const qsizetype gap = line.indexOf("  ");
            if (gap <= 0) {
                continue;
            }
            const QDateTime stamp =
                QDateTime::fromString(QString::fromLatin1(line.left(gap)), Qt::ISODateWithMs);
            m_entries.push_back(
                LogEntry{stamp.toMSecsSinceEpoch(), QString::fromUtf8(line.mid(gap + 2))});
            m_seen << m_entries.back().message;
        }
    }

    PrivateHome m_home;
    QProcess m_process;
    QFile m_log;
    QByteArray m_pending;
    std::vector<LogEntry> m_entries;
    QStringList m_seen;
};

// The DAW: an output port of its own connected to the program's "Orsan" input.
class Daw {
public:
    explicit Daw(const char* clientName)
        : m_output(RtMidi::UNIX_JACK, clientName) {}

    bool connect() {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < kDeadlineMs) {
            const unsigned count = m_output.getPortCount();
            for (unsigned i = 0; i < count; ++i) {
                const std::string name = m_output.getPortName(i);
                if (name.size() > 6 && name.compare(name.size() - 6, 6, ":Orsan") == 0) {
                    m_output.openPort(i);
                    // A message sent before the server has made the connection is lost.
                    QThread::msleep(250);
                    return true;
                }
            }
            QThread::msleep(50);
        }
        return false;
    }

    void send(std::vector<unsigned char> bytes) { m_output.sendMessage(&bytes); }

private:
    RtMidiOut m_output;
};

// One run of the program with the benchmark as its DAW. The DAW's client closes and the server
// stops before the program does: a server that outlives a client killed without closing dies of
// the broken pipe when it stops, before it leaves JACK's registry of servers on the machine.
class Run {
public:
    Run(JackServerGuard& jack, Program& program)
        : m_jack(jack)
        , m_program(program) {}

    std::optional<Daw> daw;

    void finish() {
        daw.reset();
        m_jack.stop();
    }

    // Whether the program started and made its MIDI ports; else the run fails.
    bool programReady(benchmark::State& state) {
        if (m_program.started() && m_program.waitForPrefix("virtual MIDI device created")) {
            return true;
        }
        fail(state, "the program did not start");
        return false;
    }

    // Connects the benchmark's DAW, under `name`, to the program; else the run fails.
    bool connectDaw(benchmark::State& state, const char* name) {
        daw.emplace(name);
        if (daw->connect()) {
            return true;
        }
        fail(state, "the program's MIDI input was not found");
        return false;
    }

    // Ends the run and skips the benchmark, with what the program logged.
    void fail(benchmark::State& state, const char* what) {
        finish();
        state.SkipWithError((QString::fromUtf8(what) + QStringLiteral("\n") + m_program.report())
                                .toStdString()
                                .c_str());
    }

private:
    JackServerGuard& m_jack;
    Program& m_program;
};

} // namespace ProgramOverJack
