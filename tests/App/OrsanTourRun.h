#pragma once

#include "support/JackServerGuard.h"
#include "support/PrivateHome.h"
#include "support/XvfbServerGuard.h"

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

// One run of a tour program (tests/support/tools/orsan_*_tour) on an X server of its own with a
// window manager, in a home of its own, its MIDI ports on a JACK server of its own so that no
// error alert covers the windows (unless the desktop has none). The tour prints "ok: …" and
// "FAIL: …" lines and ends with the number of failed checks.
struct OrsanTourRun {
    QString output;
    int exitCode = -1;
    bool finished = false;

    // The desktop the tour runs on.
    struct Desktop {
        // The screen's size and depth, as Xvfb's -screen takes them.
        QString screen = QStringLiteral("1920x1080x24");
        // Qt's QT_SCALE_FACTOR; empty for none.
        QString scale;
        // Without a JACK server the MIDI ports cannot open, and the program says so in an alert.
        bool midiServer = true;
        // The monitors the screen is split into (see XvfbServerGuard); none for one.
        QStringList monitors = {};
        // The window manager (see XvfbServerGuard).
        QString windowManager = QStringLiteral("openbox");
    };

    static OrsanTourRun run(const QString& tool, const QStringList& arguments,
                            const PrivateHome& home, int timeoutMilliseconds = 240000) {
        return run(tool, arguments, home, Desktop{}, timeoutMilliseconds);
    }

    static OrsanTourRun run(const QString& tool, const QStringList& arguments,
                            const PrivateHome& home, const Desktop& desktop,
                            int timeoutMilliseconds = 240000) {
        OrsanTourRun result;
        std::optional<JackServerGuard> jack;
        if (desktop.midiServer) {
            jack.emplace();
            if (!jack->isRunning()) {
                result.output = QStringLiteral("FAIL: no JACK server: ") + jack->errorText();
                return result;
            }
        }
        XvfbServerGuard display(desktop.screen, desktop.monitors, desktop.windowManager);
        if (!display.isRunning()) {
            result.output = QStringLiteral("FAIL: no X server: ") + display.errorText();
            return result;
        }
        QProcessEnvironment environment = home.environment(display.environment());
        environment.insert(QStringLiteral("ORSAN_MIDI_BACKEND"), QStringLiteral("jack"));
        if (!desktop.midiServer) {
            // A server nobody runs, and none started on demand.
            environment.insert(QStringLiteral("JACK_DEFAULT_SERVER"),
                               QStringLiteral("orsan-no-server-") +
                                   QString::number(QCoreApplication::applicationPid()));
            environment.insert(QStringLiteral("JACK_NO_START_SERVER"), QStringLiteral("1"));
        }
        if (!desktop.scale.isEmpty()) {
            environment.insert(QStringLiteral("QT_SCALE_FACTOR"), desktop.scale);
        }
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

    // The tour finished, went through to its end, failed no check and exited normally. The lines
    // printsLine picks are printed first: the figures measured, for the log of a run that passes
    // as well.
    void expectPassed(const std::function<bool(const QString&)>& printsLine = {}) const {
        if (printsLine) {
            for (const QString& line : output.split(u'\n')) {
                if (printsLine(line)) {
                    std::printf("%s\n", line.toUtf8().constData());
                }
            }
        }
        ASSERT_TRUE(finished) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("tour done"))) << output.toStdString();
        EXPECT_EQ(failures(), QString()) << output.toStdString();
        EXPECT_EQ(exitCode, 0) << output.toStdString();
    }
};
