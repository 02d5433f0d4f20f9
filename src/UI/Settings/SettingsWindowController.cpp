/*
 * Makes the settings window on demand and lets go of it when it closes. A show reuses the window
 * that m_window points to, or has makeWindow build one with its view, size limits and saved frame.
 * The controller filters that window's events: the close clears m_window, and WA_DeleteOnClose
 * frees the window itself.
 */
#include "UI/Settings/SettingsWindowController.h"

#include "Platform/UserDefaults.h"

#include "UI/Kit/OrsanWindowPhotographer.h"
#include "UI/Kit/WindowOwner.h"
#include "UI/Kit/WindowPlacement.h"
#include "UI/Settings/SettingsWindow.h"
#include "UI/Settings/SettingsWindowView.h"

#include <QEvent>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>

SettingsWindowController::SettingsWindowController(Services services, Options options,
                                                   QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_options(std::move(options)) {}

SettingsWindowController::~SettingsWindowController() {
    // The window is made without a parent, so nothing else deletes one still open. It goes before
    // the members do, as its view refers to m_selection.
    delete m_window.data();
}

SettingsWindowController::SettingsWindowController(Services services, QObject* parent)
    : SettingsWindowController(services, Options{}, parent) {}

void SettingsWindowController::show(AppLanguage language) {
    // For a window already open the language argument is not used; its view follows the settings
    // service by itself.
    if (!m_window) {
        m_window = makeWindow(language);
        if (m_options.photographer != nullptr) {
            m_options.photographer->registerWindow(m_window);
        }
    }
    WindowOwner::present(*m_window);
}

SettingsWindow* SettingsWindowController::makeWindow(AppLanguage language) {
    auto* window = new SettingsWindow;
    // A window of its own kind that goes with the main window, never under it while it floats.
    WindowOwner::accompany(*window);
    // Stands only until the view below is made: its constructor reports a title in the settings'
    // own language, which replaces this one.
    window->setWindowTitle(SettingsWindowView::windowTitle(language));
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Lets the title callback do nothing once the window is gone.
    QPointer<SettingsWindow> weak(window);
    auto* view = new SettingsWindowView(
        m_services, m_selection,
        [weak](const QString& title) {
            if (weak) {
                weak->setWindowTitle(title);
            }
        },
        m_options.fontChoosers, window);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    window->setMinimumSize(contentWidth, minimumContentHeight);
    window->setMaximumSize(contentWidth, QWIDGETSIZE_MAX);
    // The starting size, set before the restore below so that it cannot override a restored frame.
    window->resize(contentWidth, initialContentHeight);

    UserDefaults& frames =
        m_options.frameDefaults != nullptr ? *m_options.frameDefaults : UserDefaults::standard();
    auto* frame = new WindowFrameAutosave(*window, frames, frameName);
    WindowPlacement::restoreOrCentre(*window, *frame);
    lockWidth(*window);
    window->installEventFilter(this);
    return window;
}

void SettingsWindowController::lockWidth(QWidget& window) {
    const QRect frame = window.geometry();
    if (frame.width() == contentWidth && frame.height() >= minimumContentHeight) {
        return;
    }
    // The top left corner stays and only the size is corrected: 600 by 700 becomes 460 by 700, and
    // 460 by 300 becomes 460 by 380.
    window.setGeometry(frame.x(), frame.y(), contentWidth,
                       std::max(frame.height(), minimumContentHeight));
}

bool SettingsWindowController::eventFilter(QObject* watched, QEvent* event) {
    // Forgotten at the close itself, so that a show before the deletion makes a new window.
    if (event->type() == QEvent::Close && watched == m_window.data()) {
        m_window->removeEventFilter(this);
        if (m_options.photographer != nullptr) {
            // Has to run before m_window is cleared, since it passes that pointer.
            m_options.photographer->unregisterWindow(m_window);
        }
        m_window = nullptr;
    }
    // The base returns false, so the close goes on to the window.
    return QObject::eventFilter(watched, event);
}
