#pragma once

#include "support/JackServerGuard.h"
#include "support/PrivateHome.h"
#include "support/XvfbServerGuard.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

// One run of a tour program (tests/support/tools/orsan_*_tour) on an X server of its own with a
// window manager, in a home of its own, its MIDI ports on a JACK server of its own so that no
// error alert covers the windows. The tour prints "ok: …" and "FAIL: …" lines and ends with the
// number of failed checks.
struct OrsanTourRun {
    QString output;
    int exitCode = -1;
    bool finished = false;

    static OrsanTourRun run(const QString& tool, const QStringList& arguments,
                            const PrivateHome& home, int timeoutMilliseconds = 240000) {
        OrsanTourRun result;
        JackServerGuard jack;
        if (!jack.isRunning()) {
            result.output = QStringLiteral("FAIL: no JACK server: ") + jack.errorText();
            return result;
        }
        XvfbServerGuard display;
        if (!display.isRunning()) {
            result.output = QStringLiteral("FAIL: no X server: ") + display.errorText();
            return result;
        }
        QProcessEnvironment environment = home.environment(display.environment());
        environment.insert(QStringLiteral("ORSAN_MIDI_BACKEND"), QStringLiteral("jack"));
        QProcess tour;
        tour.setProcessEnvironment(environment);
        tour.setProcessChannelMode(QProcess::MergedChannels);
        tour.start(QStringLiteral(ORSAN_TEST_TOOL_DIR "/") + tool, arguments);
        if (!tour.waitForStarted(10000)) {
            result.output = QStringLiteral("FAIL: the tour did not start");
            return result;
        }
        result.finished = tour.waitForFinished(timeoutMilliseconds);
        if (!result.finished) {
            tour.kill();
            tour.waitForFinished();
        }
        result.output = QString::fromUtf8(tour.readAll());
        result.exitCode = tour.exitStatus() == QProcess::NormalExit ? tour.exitCode() : -1;
        return result;
    }

    // The failed checks, one a line.
    QString failures() const {
        QStringList failed;
        for (const QString& line : output.split(u'\n')) {
            if (line.startsWith(QStringLiteral("FAIL:"))) {
                failed << line;
            }
        }
        return failed.join(u'\n');
    }
};
