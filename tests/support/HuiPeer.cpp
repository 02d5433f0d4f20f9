/*
 * Runs the peer as a child process, blocks until it ends, then sorts its standard output by line
 * prefix into events, witnessed messages and notes. Sent and received lines share one list in
 * printed order, which is what lets replies be matched to the send before them.
 */
#include "support/HuiPeer.h"

#include <QProcess>

namespace {

std::vector<uint8_t> parseHex(const QString& text) {
    std::vector<uint8_t> bytes;
    for (const QString& item : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // An item that is not hexadecimal becomes 0, as toUInt returns 0 on failure; "90 00 7f"
        // gives 0x90, 0x00, 0x7f.
        bytes.push_back(static_cast<uint8_t>(item.toUInt(nullptr, 16)));
    }
    return bytes;
}

} // namespace

std::vector<std::vector<uint8_t>> HuiPeer::Run::received() const {
    std::vector<std::vector<uint8_t>> result;
    for (const Event& event : events) {
        if (event.isReceived) {
            result.push_back(event.bytes);
        }
    }
    return result;
}

std::vector<std::vector<uint8_t>> HuiPeer::Run::receivedAfterSend(int index) const {
    std::vector<std::vector<uint8_t>> result;
    // Counts from -1 so that the first send is index 0. For sent, received x, sent, received y,
    // index 0 gives x, 1 gives y, and -1 gives what came before any send.
    int sentSoFar = -1;
    for (const Event& event : events) {
        if (!event.isReceived) {
            ++sentSoFar;
        } else if (sentSoFar == index) {
            result.push_back(event.bytes);
        }
    }
    return result;
}

HuiPeer::Run HuiPeer::run(const QStringList& steps, int lingerMs, const QString& portName,
                          bool withWitness) {
    QProcess process;
    QStringList arguments{QStringLiteral("--port"), portName, QStringLiteral("--linger"),
                          QString::number(lingerMs)};
    if (withWitness) {
        arguments << QStringLiteral("--witness");
    }
    arguments += steps;
    process.start(QStringLiteral(ORSAN_TEST_TOOL_DIR "/hui_peer"), arguments);
    Run run;
    if (!process.waitForStarted(10000)) {
        run.errorOutput = process.errorString();
        return run;
    }
    // Long enough for a minute's roll on a loaded machine.
    if (!process.waitForFinished(180000)) {
        process.kill();
        // Waits for the killed process to end before its remaining output is read and the QProcess
        // is destroyed. The run keeps exit code -1 and no events.
        process.waitForFinished();
        run.errorOutput = QStringLiteral("hui_peer did not finish; it had written: ") +
                          QString::fromLocal8Bit(process.readAllStandardError()) +
                          QString::fromLocal8Bit(process.readAllStandardOutput()).right(2000);
        return run;
    }
    // After a crash exitCode() means nothing, so -1 stands for it; the output written until then
    // is still parsed.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.errorOutput = QString::fromLocal8Bit(process.readAllStandardError());
    const QString output = QString::fromLocal8Bit(process.readAllStandardOutput());
    for (const QString& line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("sent "))) {
            run.events.push_back({false, parseHex(line.mid(5))});
        } else if (line.startsWith(QLatin1String("received "))) {
            run.events.push_back({true, parseHex(line.mid(9))});
        } else if (line.startsWith(QLatin1String("witnessed "))) {
            run.witnessed.push_back(parseHex(line.mid(10)));
        } else {
            run.notes << line;
        }
    }
    return run;
}
