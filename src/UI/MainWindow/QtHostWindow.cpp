#include "UI/MainWindow/QtHostWindow.h"

#include "UI/Kit/WindowLevel.h"
#include "UI/Kit/WindowOwner.h"
#include "UI/Kit/WindowPlacement.h"
#include "UI/Kit/WindowSystemProbe.h"

#include <QEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QWidget>
#include <QWindow>
#include <QWindowStateChangeEvent>
#include <algorithm>

QtHostWindow::QtHostWindow(QWidget& window)
    : HostWindow(&window)
    , m_window(window)
    , m_knownSize(window.size()) {
    m_resizeQuiet.setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the quiet period is a lower bound.
    m_resizeQuiet.setTimerType(Qt::PreciseTimer);
    m_resizeQuiet.setInterval(resizeQuietPeriod);
    connect(&m_resizeQuiet, &QTimer::timeout, this, &QtHostWindow::resizeBecameQuiet);
    m_window.installEventFilter(this);
}

QtHostWindow::~QtHostWindow() = default;

HostWindow::Level QtHostWindow::level() const {
    return m_window.windowFlags().testFlag(Qt::WindowStaysOnTopHint) ? Level::floating
                                                                     : Level::normal;
}

void QtHostWindow::setLevel(Level level) {
    const bool onTop = level == Level::floating;
    if (WindowLevel::floats(m_window) == onTop) {
        return;
    }
    // A window that exists only changes its level: setting a widget's flags would make its native
    // window anew, and with it every native window inside it (the waveform band's among them).
    WindowLevel::setFloating(m_window, onTop);
    applyLevelToShownWindow();
}

void QtHostWindow::applyLevelToShownWindow() {
    QWindow* native = m_window.windowHandle();
    if (native == nullptr || !native->isVisible()) {
        return;
    }
    // The window system takes a level from a window on the screen only: a window shown floating
    // is given its level afresh.
    WindowLevel::tellWindowSystem(m_window);
    // The windows that go with it take its level, and those that belong to it come above it
    // again: some desktops lift the window above them as its level changes (the settings window
    // whose check box changed it would vanish under it).
    WindowOwner::levelChanged(m_window);
}

bool QtHostWindow::isFullScreen() const {
    return m_window.isFullScreen() || WindowPlacement::awaitsFullScreen(m_window);
}

void QtHostWindow::toggleFullScreen() {
    // Only the full-screen state changes: a maximised window comes back maximised. A window
    // asked into full screen whose desktop has not yet shown it so is in full screen already.
    const Qt::WindowStates state = m_window.windowState();
    if (!isFullScreen()) {
        m_window.setWindowState(state | Qt::WindowFullScreen);
        return;
    }
    if (!state.testFlag(Qt::WindowFullScreen)) {
        // The desktop still has the request to enter it: it is asked again, then taken back.
        m_window.setWindowState(state | Qt::WindowFullScreen);
    }
    m_window.setWindowState(state & ~Qt::WindowFullScreen);
}

Qt::Orientations QtHostWindow::axesHeldByDesktop() const {
    const QWindow* native = m_window.windowHandle();
    if (native == nullptr) {
        return {};
    }
    const WindowSystemProbe::DesktopStates states = WindowSystemProbe::desktopStates(*native);
    Qt::Orientations held;
    if (states.fullScreen || states.maximisedHorizontally || states.tiledHorizontally) {
        held |= Qt::Horizontal;
    }
    if (states.fullScreen || states.maximisedVertically || states.tiledVertically) {
        held |= Qt::Vertical;
    }
    return held;
}

int QtHostWindow::chromeHeight(int width) const {
    // A menu bar drawn inside the window sits above the picture; the desktop's own menu bar
    // (a native one) takes no room of the window.
    const auto* main = qobject_cast<const QMainWindow*>(&m_window);
    if (main == nullptr) {
        return 0;
    }
    const QWidget* menu = main->menuWidget();
    if (menu == nullptr || menu->isHidden()) {
        return 0;
    }
    if (const auto* bar = qobject_cast<const QMenuBar*>(menu); bar && bar->isNativeMenuBar()) {
        return 0;
    }
    const int wrapped = menu->heightForWidth(width);
    return wrapped > 0 ? wrapped : menu->sizeHint().height();
}

QSizeF QtHostWindow::contentSize() const {
    const QSize whole = m_window.size();
    return QSizeF(whole.width(), std::max(0, whole.height() - chromeHeight(whole.width())));
}

void QtHostWindow::setContentSize(QSizeF size) {
    const QSize content = size.toSize();
    const QSize whole(content.width(), content.height() + chromeHeight(content.width()));
    m_requestedSize = whole;
    // The frame the desktop puts around the window is known only once the window is framed: it
    // is fitted again then, should its frame not lie on the screen.
    WindowPlacement::fitOnScreen(m_window, whole);
    m_knownSize = m_window.size();
}

std::optional<QSizeF> QtHostWindow::maximumContentSize() const {
    const std::optional<QSize> largest = WindowPlacement::largestContent(m_window);
    if (!largest) {
        return std::nullopt;
    }
    const int width = largest->width();
    return QSizeF(width, std::max(0, largest->height() - chromeHeight(width)));
}

double QtHostWindow::devicePixelRatio() const {
    return m_window.devicePixelRatio();
}

void QtHostWindow::constrainFrameToScreen() {
    WindowPlacement::keepOnScreen(m_window);
}

bool QtHostWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_window) {
        switch (event->type()) {
        case QEvent::Resize:
            m_resizeQuiet.start();
            break;
        case QEvent::Show:
            // The size a window is shown at is the program's, not the user's.
            m_knownSize = m_window.size();
            m_requestedSize = m_knownSize;
            // Once it is on the screen: the widget's show event comes before that.
            QMetaObject::invokeMethod(this, &QtHostWindow::applyLevelToShownWindow,
                                      Qt::QueuedConnection);
            break;
        case QEvent::WindowStateChange:
            if (static_cast<QWindowStateChangeEvent*>(event)->oldState().testFlag(
                    Qt::WindowFullScreen) ||
                isFullScreen()) {
                m_wasFullScreen = true;
            }
            // Whether full screen asked for is still awaited is known once the window's placement
            // has taken the change in, whichever of them hears of it first.
            QMetaObject::invokeMethod(this, &QtHostWindow::followFullScreen, Qt::QueuedConnection);
            break;
        default:
            break;
        }
    }
    return HostWindow::eventFilter(watched, event);
}

void QtHostWindow::followFullScreen() {
    const bool fullScreen = isFullScreen();
    if (m_wasFullScreen && !fullScreen) {
        emit fullScreenExited();
    }
    m_wasFullScreen = fullScreen;
}

void QtHostWindow::resizeBecameQuiet() {
    const QSize size = m_window.size();
    if (!m_window.isVisible() || size == m_knownSize) {
        return;
    }
    // A size the program placed the window at is the program's, also where the desktop answers
    // that request only after a later one and the window holds it for a while.
    if (WindowPlacement::hasPlacedSize(m_window)) {
        return;
    }
    // A size the desktop gives the window both ways (maximised, tiled, full screen) is not its own;
    // the one it had is, should the desktop give it back.
    if (axesHeldByDesktop() == (Qt::Horizontal | Qt::Vertical)) {
        return;
    }
    m_knownSize = size;
    // The size the program asked for, fitted to the screen by the program or the desktop once
    // the window is framed, is still the program's: only a size the user chose is remembered.
    if (size == WindowPlacement::fittedSize(m_window, m_requestedSize)) {
        return;
    }
    m_requestedSize = size;
    emit liveResizeEnded();
}
