#include "UI/Kit/WindowLevel.h"

#include <QWidget>
#include <QWindow>

namespace WindowLevel {

bool floats(const QWidget& window) {
    return window.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void setFloating(QWidget& window, bool floating) {
    Qt::WindowFlags flags = window.windowFlags();
    if (flags.testFlag(Qt::WindowStaysOnTopHint) == floating) {
        return;
    }
    flags.setFlag(Qt::WindowStaysOnTopHint, floating);
    if (window.windowHandle() == nullptr) {
        window.setWindowFlags(flags);
        return;
    }
    window.overrideWindowFlags(flags);
    tellWindowSystem(window);
}

void tellWindowSystem(QWidget& window) {
    QWindow* native = window.windowHandle();
    if (native == nullptr || !native->isVisible()) {
        return;
    }
    const Qt::WindowFlags flags = window.windowFlags();
    if (flags.testFlag(Qt::WindowStaysOnTopHint) && native->flags() == flags) {
        native->setFlags(flags & ~Qt::WindowStaysOnTopHint);
    }
    native->setFlags(flags);
}

} // namespace WindowLevel
