#include "UI/About/AboutWindowController.h"

#include "UI/Kit/OrsanWindowPhotographer.h"
#include "UI/Kit/WindowOwner.h"
#include "UI/Kit/WindowPlacement.h"

#include <QEvent>
#include <QVBoxLayout>

AboutWindowController::AboutWindowController(PublishedAppLanguage& language, BundleInfo info,
                                             AboutView::LinkOpener openLink,
                                             OrsanWindowPhotographer* photographer, QObject* parent)
    : QObject(parent)
    , m_language(language)
    , m_info(std::move(info))
    , m_openLink(std::move(openLink))
    , m_photographer(photographer) {}

AboutWindowController::~AboutWindowController() {
    delete m_window.data();
}

void AboutWindowController::show() {
    if (m_window.isNull()) {
        m_window = makeWindow();
        m_window->installEventFilter(this);
        if (m_photographer != nullptr) {
            m_photographer->registerWindow(m_window);
        }
    }
    QWidget* window = m_window;
    WindowPlacement::centre(*window, window->size());
    window->show();
    // The frame the desktop puts around the window may be known only now.
    WindowPlacement::centre(*window, window->size());
    window->raise();
    window->activateWindow();
}

QWidget* AboutWindowController::makeWindow() {
    auto* window = new QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                            Qt::WindowCloseButtonHint);
    // Kept over the main window by the desktop, also while that floats above other programs.
    WindowOwner::belongTo(*window);
    window->setWindowTitle(QString());
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto* view = new AboutView(m_language, m_info, m_openLink, window);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    // The content decides the height; the window never resizes with it afterwards.
    const int fittedHeight = view->sizeHint().height();
    window->setFixedSize(AboutView::width, std::max(fittedHeight, AboutView::minimumHeight));
    return window;
}

bool AboutWindowController::eventFilter(QObject* watched, QEvent* event) {
    // Dropped at the close itself, not when the window is deleted later, so that a show in
    // between builds a new window instead of showing one about to go.
    if (event->type() == QEvent::Close && watched == m_window.data()) {
        m_window->removeEventFilter(this);
        if (m_photographer != nullptr) {
            m_photographer->unregisterWindow(m_window);
        }
        m_window = nullptr;
    }
    return QObject::eventFilter(watched, event);
}
