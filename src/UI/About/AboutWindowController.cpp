#include "UI/About/AboutWindowController.h"

#include "UI/Kit/OrsanWindowPhotographer.h"

#include <QEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace {

void centre(QWidget* window) {
    const QScreen* screen = window->screen();
    if (screen == nullptr) {
        return;
    }
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    if (frame.topLeft() != window->frameGeometry().topLeft()) {
        window->move(frame.topLeft());
    }
}

} // namespace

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
    centre(window);
    window->show();
    // The frame the desktop puts around the window may be known only now.
    centre(window);
    window->raise();
    window->activateWindow();
}

QWidget* AboutWindowController::makeWindow() {
    auto* window = new QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                            Qt::WindowCloseButtonHint);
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
