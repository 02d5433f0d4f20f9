#include "Model/OrsanWindowController.h"

#include "Model/VideoWindowSizeCalculator.h"

#include <algorithm>

OrsanWindowController::OrsanWindowController(ContentSizeChange onContentSizeChange, QObject* parent)
    : QObject(parent)
    , m_onContentSizeChange(std::move(onContentSizeChange)) {}

OrsanWindowController::~OrsanWindowController() {
    detachNotifications();
}

bool OrsanWindowController::attach(HostWindow& window) {
    if (m_window == &window) {
        return false;
    }
    detachNotifications();
    m_window = &window;
    applyWindowLevel();
    // The size the window is shown at is its own until the program or the user gives it another,
    // on a first start as on any other: along an axis the desktop already holds, none is known.
    m_ownContentSize = QSizeF();
    if (!window.isFullScreen()) {
        const Qt::Orientations held = window.axesHeldByDesktop();
        const QSizeF shown = window.contentSize();
        m_ownContentSize = QSizeF(held.testFlag(Qt::Horizontal) ? 0 : shown.width(),
                                  held.testFlag(Qt::Vertical) ? 0 : shown.height());
    }

    // Both notifications are acted on a turn later, by which time the window may be gone or
    // no longer the attached one.
    const QPointer<HostWindow> attached(&window);
    m_resizeConnection = connect(&window, &HostWindow::liveResizeEnded, this, [this, attached] {
        const QPointer<OrsanWindowController> controller(this);
        QMetaObject::invokeMethod(
            this,
            [controller, attached] {
                if (controller) {
                    controller->liveResizeDidEnd(attached);
                }
            },
            Qt::QueuedConnection);
    });
    m_fullScreenExitConnection = connect(&window, &HostWindow::fullScreenExited, this, [this] {
        const QPointer<OrsanWindowController> controller(this);
        QMetaObject::invokeMethod(
            this,
            [controller] {
                if (controller) {
                    controller->fullScreenDidExit();
                }
            },
            Qt::QueuedConnection);
    });
    return true;
}

void OrsanWindowController::detachNotifications() {
    disconnect(m_resizeConnection);
    disconnect(m_fullScreenExitConnection);
    m_resizeConnection = {};
    m_fullScreenExitConnection = {};
}

void OrsanWindowController::liveResizeDidEnd(const QPointer<HostWindow>& window) {
    // A resize into or out of full screen is not a size the user chose for the window, and a
    // window attached no longer is not the main one.
    if (!window || window != m_window || window->isFullScreen()) {
        return;
    }
    // Along an axis a state of the desktop holds (maximised that way, tiled), the size is the
    // desktop's: the window's own stays what it was there.
    const Qt::Orientations held = window->axesHeldByDesktop();
    if (held == (Qt::Horizontal | Qt::Vertical)) {
        return;
    }
    QSizeF own = window->contentSize();
    if (held.testFlag(Qt::Horizontal)) {
        own.setWidth(m_ownContentSize.width());
    }
    if (held.testFlag(Qt::Vertical)) {
        own.setHeight(m_ownContentSize.height());
    }
    if (own.isEmpty()) {
        return;
    }
    m_ownContentSize = own;
    if (m_onContentSizeChange) {
        m_onContentSizeChange(own);
    }
}

void OrsanWindowController::fullScreenDidExit() {
    if (!m_pendingVideoSize) {
        return;
    }
    const PendingVideoSize pending = *m_pendingVideoSize;
    m_pendingVideoSize.reset();
    setVideoSize(pending.scale, pending.widthPixels, pending.heightPixels);
}

void OrsanWindowController::setAlwaysOnTop(bool alwaysOnTop) {
    m_alwaysOnTop = alwaysOnTop;
    applyWindowLevel();
}

void OrsanWindowController::applyWindowLevel() {
    if (m_window) {
        m_window->setLevel(m_alwaysOnTop ? HostWindow::Level::floating : HostWindow::Level::normal);
    }
}

void OrsanWindowController::restoreContentSize(QSizeF size) {
    if (!m_window || !(size.width() > 0) || !(size.height() > 0)) {
        return;
    }
    if (m_window->isFullScreen()) {
        return;
    }
    const std::optional<QSizeF> maximum = m_window->maximumContentSize();
    if (!maximum) {
        return;
    }
    // The size remembered is the window's own, also where the screen has less room for it.
    m_ownContentSize = size;
    m_window->setContentSize(QSizeF(std::min(size.width(), maximum->width()),
                                    std::min(size.height(), maximum->height())));
    m_window->constrainFrameToScreen();
}

void OrsanWindowController::setVideoSize(VideoWindowScale scale, int64_t videoWidthPixels,
                                         int64_t videoHeightPixels) {
    if (!m_window || videoWidthPixels < 1 || videoHeightPixels < 1) {
        return;
    }
    const std::optional<QSizeF> maximum = m_window->maximumContentSize();
    if (!maximum) {
        return;
    }
    if (m_window->isFullScreen()) {
        // A later request replaces this one; the fit is made once, after the window has left.
        m_pendingVideoSize = PendingVideoSize{scale, videoWidthPixels, videoHeightPixels};
        m_window->toggleFullScreen();
        return;
    }
    const double pixelsPerPoint =
        m_window->devicePixelRatio() > 0 ? m_window->devicePixelRatio() : 1.0;
    const QSizeF nativePointSize(static_cast<double>(videoWidthPixels) / pixelsPerPoint,
                                 static_cast<double>(videoHeightPixels) / pixelsPerPoint);
    const QSizeF fitted =
        VideoWindowSizeCalculator::fittedContentSize(nativePointSize, scale, *maximum);
    // A screen without room for any content leaves the window as it is.
    if (fitted.isEmpty()) {
        return;
    }
    m_window->setContentSize(fitted);
    m_window->constrainFrameToScreen();
    m_ownContentSize = m_window->contentSize();
    if (m_onContentSizeChange) {
        m_onContentSizeChange(m_ownContentSize);
    }
}
