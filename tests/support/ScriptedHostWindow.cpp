/*
 * Plays a main window with no desktop behind it. Setters store and log what they are given, while
 * leaving full screen takes two calls: toggleFullScreen() and then finishLeavingFullScreen(),
 * which emits the signal.
 */
#include "support/ScriptedHostWindow.h"

ScriptedHostWindow::ScriptedHostWindow(QSizeF contentSize, QObject* parent)
    : HostWindow(parent)
    , m_contentSize(contentSize) {}

void ScriptedHostWindow::setLevel(Level level) {
    m_level = level;
    m_levelsSet.push_back(level);
}

void ScriptedHostWindow::toggleFullScreen() {
    ++m_fullScreenToggles;
    if (m_isFullScreen) {
        // isFullScreen() stays true until finishLeavingFullScreen(), so a second toggle meanwhile
        // only raises the count.
        m_isLeavingFullScreen = true;
    } else {
        m_isFullScreen = true;
    }
}

void ScriptedHostWindow::setContentSize(QSizeF size) {
    m_contentSize = size;
    m_contentSizesSet.push_back(size);
}

void ScriptedHostWindow::finishLeavingFullScreen() {
    if (!m_isLeavingFullScreen) {
        return;
    }
    m_isLeavingFullScreen = false;
    m_isFullScreen = false;
    emit fullScreenExited();
}

void ScriptedHostWindow::endLiveResize(QSizeF size) {
    // Stored before the signal so directly connected slots read the final size; contentSizesSet()
    // does not record it.
    m_contentSize = size;
    emit liveResizeEnded();
}

int ScriptedHostWindow::liveResizeRegistrations() const {
    return receivers(SIGNAL(liveResizeEnded()));
}

int ScriptedHostWindow::fullScreenExitRegistrations() const {
    return receivers(SIGNAL(fullScreenExited()));
}
