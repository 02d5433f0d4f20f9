#pragma once

// What every tour program on a real display shares: checks printed as "ok: …" or "FAIL: …" and
// counted for the exit code, waiting on the event loop, and photographs of the whole screen.

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QString>
#include <QStringList>
#include <QTest>
#include <cstdio>
#include <functional>

namespace TourChecks {

// The failed checks so far: the tour's exit code.
inline int failures = 0;
// Where screenshot() saves its photographs.
inline QString shotFolder;

// Takes the tour's arguments "MODE SHOTS …": with fewer than `needed`, prints the usage and
// says no; otherwise the photographs go to SHOTS, which is made.
inline bool takeArguments(const QStringList& arguments, qsizetype needed, const char* usage) {
    if (arguments.size() < needed) {
        std::fprintf(stderr, "usage: %s\n", usage);
        return false;
    }
    shotFolder = arguments[2];
    QDir().mkpath(shotFolder);
    return true;
}

inline void check(bool holds, const QString& what) {
    std::printf("%s: %s\n", holds ? "ok" : "FAIL", what.toUtf8().constData());
    std::fflush(stdout);
    if (!holds) {
        ++failures;
    }
}

// Runs the event loop until the condition holds or the time is up.
inline bool waitUntil(const std::function<bool()>& condition, int milliseconds = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds) {
            return false;
        }
        QTest::qWait(10);
    }
    return true;
}

// Lets the window manager map, place and draw what was just shown.
inline void settle() {
    QTest::qWait(400);
}

// The whole screen as it is now, also saved as "screen-NAME.png" in the shot folder.
inline QImage screenshot(const QString& name) {
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    screen.save(
        QDir(shotFolder).filePath(QStringLiteral("screen-") + name + QStringLiteral(".png")));
    return screen;
}

} // namespace TourChecks
