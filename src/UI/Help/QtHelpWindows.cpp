/*
 * Builds the help window for a HelpWindowController, brings it forward on request and reports its
 * close. makeWindow sets the window up and installs this object as its event filter; eventFilter
 * later undoes the photographer registration and tells the controller. The controller passed to
 * the latest makeWindow call is the one that hears of a close.
 */
#include "UI/Help/QtHelpWindows.h"

#include "UI/Help/HelpContentView.h"
#include "UI/Help/HelpNSWindow.h"
#include "UI/Kit/OrsanWindowPhotographer.h"
#include "UI/Kit/WindowFrameAutosave.h"
#include "UI/Kit/WindowOwner.h"
#include "UI/Kit/WindowPlacement.h"

#include <QEvent>
#include <QHBoxLayout>

QtHelpWindows::QtHelpWindows(UserDefaults& defaults, PublishedAppLanguage& language,
                             OrsanWindowPhotographer* photographer)
    : m_defaults(defaults)
    , m_language(language)
    , m_photographer(photographer) {}

QObject* QtHelpWindows::makeWindow(HelpWindowController& controller) {
    // Held through a QPointer, so a close that comes after the controller is gone is not reported
    // to it.
    m_controller = &controller;
    auto* window =
        new HelpNSWindow(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                      Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    // A window of its own kind that goes with the main window, never under it while it floats.
    WindowOwner::accompany(*window);
    window->setWindowTitle(QStringLiteral("Orsan"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    // The title callback holds the window weakly: a title reported once the window is gone changes
    // nothing.
    QPointer<QWidget> titled(window);
    auto* content = new HelpContentView(controller.library(), controller.selection(), m_language,
                                        [titled](const QString& title) {
                                            if (titled) {
                                                titled->setWindowTitle(title);
                                            }
                                        });
    auto* layout = new QHBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    window->setMinimumSize(minimumWidth, minimumHeight);
    window->resize(initialWidth, initialHeight);
    // Comes after the initial resize, so that a saved frame replaces the default size and not the
    // other way round.
    auto* frame = new WindowFrameAutosave(*window, m_defaults, frameName);
    WindowPlacement::restoreOrCentre(*window, *frame);
    window->installEventFilter(this);
    if (m_photographer != nullptr) {
        m_photographer->registerWindow(window);
    }
    return window;
}

void QtHelpWindows::present(QObject& window) {
    auto* widget = qobject_cast<QWidget*>(&window);
    if (widget == nullptr) {
        return;
    }
    WindowOwner::present(*widget);
}

bool QtHelpWindows::eventFilter(QObject* watched, QEvent* event) {
    // Forgotten at the close itself, not when the window is deleted later, so that a request in
    // between makes a new window instead of showing one about to go.
    if (event->type() == QEvent::Close) {
        // Removed first, so that a second close event for the same window is not unregistered and
        // reported again.
        watched->removeEventFilter(this);
        if (m_photographer != nullptr) {
            m_photographer->unregisterWindow(qobject_cast<QWidget*>(watched));
        }
        if (m_controller) {
            m_controller->windowWillClose(watched);
        }
    }
    // The close is only observed here and goes on to the window, which then closes and is deleted.
    return QObject::eventFilter(watched, event);
}
