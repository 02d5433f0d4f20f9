#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

// A private X server for one test: Xvfb on a display it picks itself (so that tests running at
// once never share one), with openbox managing its windows, as a desktop would. The programs a
// test starts get `environment()` (DISPLAY and the xcb platform); the test process itself stays
// where it is. Both servers are stopped when the guard goes away.
class XvfbServerGuard {
public:
    // `screen`: the virtual screen's size and depth, as Xvfb's -screen takes it.
    explicit XvfbServerGuard(const QString& screen = QStringLiteral("1280x800x24"));
    ~XvfbServerGuard();
    XvfbServerGuard(const XvfbServerGuard&) = delete;
    XvfbServerGuard& operator=(const XvfbServerGuard&) = delete;

    bool isRunning() const { return m_errorText.isEmpty(); }
    // Why the server is not running, with its own output; empty while it runs.
    const QString& errorText() const { return m_errorText; }
    // ":N".
    const QString& display() const { return m_display; }
    // The system environment with DISPLAY set to this server and QT_QPA_PLATFORM=xcb.
    QProcessEnvironment environment() const;

private:
    QProcess m_server;
    QProcess m_windowManager;
    QString m_display;
    QString m_errorText;
};
