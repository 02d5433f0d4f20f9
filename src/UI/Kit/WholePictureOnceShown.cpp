/*
 * Watches expose events across the application and schedules full repaints for each window that
 * comes on the screen. The filter lets every event through. m_shown remembers the windows already
 * handled, so further expose events schedule nothing until the window has left the screen.
 */
#include "UI/Kit/WholePictureOnceShown.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace {

QString objectNameOfFilter() {
    return QStringLiteral("WholePictureOnceShown");
}

// The widget drawn into `window`, if it is a widget's own window.
QWidget* widgetOf(const QWindow& window) {
    // A window that backs no top-level widget gives null, and its redraw is skipped.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->windowHandle() == &window) {
            return widget;
        }
    }
    return nullptr;
}

} // namespace

void WholePictureOnceShown::install() {
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    // A second call finds the first filter by name and adds none; two would double the redraws.
    if (application != nullptr &&
        application->findChild<WholePictureOnceShown*>(objectNameOfFilter(),
                                                       Qt::FindDirectChildrenOnly) == nullptr) {
        (void)new WholePictureOnceShown(*application);
    }
}

// The application, as parent, owns the filter.
WholePictureOnceShown::WholePictureOnceShown(QApplication& application)
    : QObject(&application) {
    setObjectName(objectNameOfFilter());
    application.installEventFilter(this);
}

bool WholePictureOnceShown::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Expose || !watched->isWindowType()) {
        return QObject::eventFilter(watched, event);
    }
    auto* window = static_cast<QWindow*>(watched);
    // Destroyed windows leave null pointers behind; dropping them keeps the list from growing.
    std::erase_if(m_shown, [](const QPointer<QWindow>& shown) { return shown.isNull(); });
    const auto known = std::find(m_shown.begin(), m_shown.end(), window);
    if (!window->isExposed()) {
        // Off the screen: the next time it comes there is a new first picture.
        if (known != m_shown.end()) {
            m_shown.erase(known);
        }
        return QObject::eventFilter(watched, event);
    }
    if (known != m_shown.end()) {
        return QObject::eventFilter(watched, event);
    }
    m_shown.emplace_back(window);
    const QPointer<QWindow> shown(window);
    for (const std::chrono::milliseconds after : redrawnAfter) {
        // The window as context cancels the timer if it is destroyed, but hiding cancels nothing:
        // a window hidden after 300 ms is redrawn at 100, and the later shots return early if it
        // is still unexposed.
        QTimer::singleShot(after, window, [shown] {
            if (!shown || !shown->isExposed()) {
                return;
            }
            if (QWidget* widget = widgetOf(*shown); widget != nullptr) {
                widget->update();
            }
        });
    }
    return QObject::eventFilter(watched, event);
}
