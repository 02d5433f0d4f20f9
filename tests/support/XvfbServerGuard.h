#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class PrivateDBusDaemon;

// A real X server of one test's own: Xvfb on a display number it picks itself, with a small
// window manager on it (openbox unless another is asked for), so that what only a real desktop does
// (popups closing when another window appears, focus moving between windows, dialogs over popups,
// OpenGL through Mesa) can be seen. The test process itself stays on the offscreen platform; the
// programs it starts get `environment()`, which points them at this display on the xcb platform.
// Both servers are stopped by their processes when the guard goes.
class XvfbServerGuard {
public:
    // `screen`: the virtual screen's size and depth, as Xvfb's -screen takes them. `monitors`:
    // none for one monitor of the whole screen, else the monitors the screen is split into,
    // "WIDTHxHEIGHT+X+Y", the primary one ending in "*" (tests/support/tools/split_monitors), as
    // the window manager and the programs then see them. `windowManager`: "openbox", "jwm",
    // "fluxbox", "icewm", "metacity", "xfwm4", "mutter" (GNOME's) or "kwin" (KDE's), each as a
    // user's session starts it, in a home of its own, or the tests' own: "slow", which answers
    // each move or resize half a second after the one before, "late", which shows each window
    // 11 s after it was asked to, or "states-late:MS", which grants full screen and maximised MS
    // after they are asked for ("states-late:MS:said-late:MS2": and says the state MS2 after it
    // put the window in it; "states-late:MS:stale": and sends a stale notice of the window's frame
    // before the grant after it). Mutter and KWin take monitors only from the server's outputs:
    // with monitors, they run on Xorg's dummy driver, whose outputs are laid out as the monitors
    // (the primary one marked), instead of on Xvfb.
    explicit XvfbServerGuard(const QString& screen = QStringLiteral("1920x1080x24"),
                             const QStringList& monitors = {},
                             const QString& windowManager = QStringLiteral("openbox"));
    ~XvfbServerGuard();
    XvfbServerGuard(const XvfbServerGuard&) = delete;
    XvfbServerGuard& operator=(const XvfbServerGuard&) = delete;

    bool isRunning() const { return m_errorText.isEmpty(); }
    // Why the display is not there, with the servers' own output; empty while it runs.
    const QString& errorText() const { return m_errorText; }
    // ":N"
    const QString& display() const { return m_display; }
    // The system environment with DISPLAY set to this display and QT_QPA_PLATFORM=xcb.
    QProcessEnvironment environment() const;

private:
    bool waitForWindowManager();
    bool splitIntoMonitors(const QStringList& monitors, bool outputs);

    // The configuration and log of an X server of outputs.
    QTemporaryDir m_serverFolder;
    QProcess m_server;
    QProcess m_windowManager;
    // The window manager writes its settings in its home; none of them reaches another test.
    QTemporaryDir m_windowManagerHome;
    QString m_display;
    QString m_errorText;
    // The message bus of a window manager that needs one; gone after the window manager.
    std::unique_ptr<PrivateDBusDaemon> m_bus;
};
