#include "UI/Kit/WindowLevel.h"

#include "UI/Kit/WindowSystemProbe.h"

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
        // Qt hands on a change of level only. Asked afresh, never taken out of its level first:
        // the desktop would stack it below the other windows of its level meanwhile.
        WindowSystemProbe::askToKeepAbove(*native);
        return;
    }
    native->setFlags(flags);
}

} // namespace WindowLevel
