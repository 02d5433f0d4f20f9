#include "UI/Kit/WindowOwner.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace {

QPointer<QWidget>& theMainWindow() {
    static QPointer<QWidget> window;
    return window;
}

bool isShownMainWindow(const QWidget* window) {
    return window != nullptr && window->isVisible();
}

// A window of the kinds the desktop stacks over their owner, shown.
bool isOwnedWindow(const QWidget& widget) {
    if (!widget.isWindow() || !widget.isVisible()) {
        return false;
    }
    const Qt::WindowType type = widget.windowType();
    return type == Qt::Dialog || type == Qt::Sheet || type == Qt::Tool;
}

} // namespace

namespace WindowOwner {

void setMainWindow(QWidget* window) {
    theMainWindow() = window;
}

QWidget* mainWindow() {
    return theMainWindow();
}

void belongTo(QWidget& window, QWidget* owner) {
    if (owner == nullptr) {
        owner = mainWindow();
    }
    if (owner == nullptr) {
        return;
    }
    owner = owner->window();
    if (owner == &window) {
        return;
    }
    // A window of the plain kind is stacked by the desktop on its own, whoever its owner: it
    // becomes one of the dialog kind, which the desktop keeps over its owner. Its title and
    // buttons, already settled in its flags, stay as they are.
    Qt::WindowFlags flags = window.windowFlags();
    if (window.windowType() == Qt::Window) {
        flags = (flags & ~Qt::WindowType_Mask) | Qt::Dialog;
    }
    if (window.parentWidget() == owner && flags == window.windowFlags()) {
        return;
    }
    window.setParent(owner, flags);
}

QWidget* forTheProgram() {
    QWidget* main = mainWindow();
    if (isShownMainWindow(main)) {
        return main;
    }
    return QApplication::activeWindow();
}

QWidget* forTheActiveWindow() {
    if (QWidget* active = QApplication::activeWindow()) {
        return active;
    }
    QWidget* main = mainWindow();
    return isShownMainWindow(main) ? main : nullptr;
}

void raiseOwnedWindows(QWidget& owner) {
    // Owners before the windows they own, so that each stays over its own.
    std::vector<QWidget*> owned;
    std::vector<QWidget*> level{&owner};
    while (!level.empty()) {
        std::vector<QWidget*> next;
        for (QWidget* parent : level) {
            for (QObject* child : parent->children()) {
                auto* widget = qobject_cast<QWidget*>(child);
                if (widget != nullptr && isOwnedWindow(*widget)) {
                    owned.push_back(widget);
                    next.push_back(widget);
                }
            }
        }
        level = std::move(next);
    }
    QWidget* active = QApplication::activeWindow();
    for (QWidget* window : owned) {
        if (window != active) {
            window->raise();
        }
    }
    if (active != nullptr && std::find(owned.begin(), owned.end(), active) != owned.end()) {
        active->raise();
    }
}

} // namespace WindowOwner
