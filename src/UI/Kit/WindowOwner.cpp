#include "UI/Kit/WindowOwner.h"

#include "UI/Kit/WindowLevel.h"
#include "UI/Kit/WindowSystemProbe.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <QWindow>
#include <QWindowStateChangeEvent>
#include <algorithm>
#include <functional>
#include <utility>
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

// Runs `then` once the window is on the screen: at once where it is, else as the window system
// first shows it, which the desktop has taken it in by then (a request about a window it has not
// taken in yet is lost). Forgotten where the window is hidden first.
class OnceOnScreen : public QObject {
public:
    static void run(QWidget& window, std::function<void()> then) {
        QWindow* native = window.windowHandle();
        if (native == nullptr) {
            return;
        }
        if (native->isExposed()) {
            then();
            return;
        }
        new OnceOnScreen(window, *native, std::move(then));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_native && event->type() == QEvent::Expose && m_native->isExposed()) {
            m_native->removeEventFilter(this);
            deleteLater();
            if (m_then) {
                std::exchange(m_then, {})();
            }
        } else if (watched == parent() && event->type() == QEvent::Hide) {
            m_then = {};
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    OnceOnScreen(QWidget& window, QWindow& native, std::function<void()> then)
        : QObject(&window)
        , m_native(&native)
        , m_then(std::move(then)) {
        native.installEventFilter(this);
        window.installEventFilter(this);
    }

    QPointer<QWindow> m_native;
    std::function<void()> m_then;
};

// The windows of their own kind that go with the main window, and what keeps them above it while
// it floats, and the main window's questions above them. Made with the main window and gone with
// it.
//
// Desktops keep a window of the plain kind above another only by its level, and lift the main
// window above a window of the same level as the user clicks it or turns to it: its companions are
// stacked above it again then, through the window manager, unless they would cover it whole (a
// maximised help window): a window the user brings forward is in view, and the keyboard never
// goes to a window the user cannot see. A question the main window asks stays above them: it has
// the keyboard. A companion the user opens, brings back or takes out of maximised comes forward
// with the keyboard as the desktop brings forward any window the user turns to, over the main
// window in full screen too; it floats only with the main window.
class Companions : public QObject {
public:
    static Companions& of(QWidget& main) {
        auto* companions =
            main.findChild<Companions*>(objectNameOfCompanions(), Qt::FindDirectChildrenOnly);
        return companions != nullptr ? *companions : *new Companions(main);
    }

    static Companions* existing(const QWidget& main) {
        return main.findChild<Companions*>(objectNameOfCompanions(), Qt::FindDirectChildrenOnly);
    }

    void add(QWidget& window) {
        m_windows.push_back(&window);
        WindowLevel::setFloating(window, companionsFloat());
    }

    void followLevel() {
        std::erase_if(m_windows, [](const QPointer<QWidget>& window) { return window.isNull(); });
        const bool floats = companionsFloat();
        for (QWidget* window : m_windows) {
            WindowLevel::setFloating(*window, floats);
        }
        if (QWidget* question = shownQuestionOfMain()) {
            WindowLevel::setFloating(*question, floats);
        }
        keepAbove();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::MouseButtonPress) {
            // The desktop lifts a window the user clicks before the click reaches it.
            const auto* widget = qobject_cast<QWidget*>(watched);
            if (widget != nullptr && widget->window() == m_main) {
                keepAboveLater(Turn::byTheUser);
            }
        } else if (watched == m_main) {
            if (type == QEvent::WindowActivate || type == QEvent::Show) {
                keepAboveLater(Turn::byTheUser);
            } else if (type == QEvent::WindowStateChange) {
                followLevel();
            }
        } else if (type == QEvent::Show && isQuestionOfMain(watched)) {
            auto* shown = static_cast<QWidget*>(watched);
            // Of the main window's level: a desktop keeps a question above its window, but may
            // leave it below the windows of its window's level (fluxbox does).
            WindowLevel::setFloating(*shown, companionsFloat());
            const QPointer<QWidget> question(shown);
            // Once the window system shows it: Qt shows the window after its show event.
            QMetaObject::invokeMethod(
                this,
                [this, question] {
                    if (question && question->isVisible()) {
                        OnceOnScreen::run(*question, [this, question] {
                            if (question) {
                                if (WindowLevel::floats(*question)) {
                                    WindowLevel::tellWindowSystem(*question);
                                }
                                // Its own turn: the desktop may stack it anew as it takes in its
                                // level, and lift it over its companions again, as often as it
                                // lifts the main window.
                                m_desktopLifts = 0;
                                keepQuestionAbove(*question, Turn::byTheUser);
                            }
                        });
                    }
                },
                Qt::QueuedConnection);
        } else if ((type == QEvent::Show || type == QEvent::WindowStateChange) &&
                   isCompanion(watched)) {
            if (auto* window = qobject_cast<QWidget*>(watched)) {
                // Taken out of maximised, by its title bar or from the taskbar: the user turns to
                // it, and it might lie under the main window now.
                const bool leftMaximised =
                    type == QEvent::WindowStateChange &&
                    static_cast<QWindowStateChangeEvent*>(event)->oldState().testFlag(
                        Qt::WindowMaximized) &&
                    !window->windowState().testAnyFlags(Qt::WindowMaximized | Qt::WindowMinimized);
                // Once the window system has it: Qt shows the window after its show event, and
                // forgets the mark as it does.
                const QPointer<QWidget> shown(window);
                QMetaObject::invokeMethod(
                    this,
                    [this, shown, leftMaximised] {
                        if (!shown || !shown->isVisible()) {
                            return;
                        }
                        WindowLevel::tellWindowSystem(*shown);
                        m_desktopLifts = 0;
                        keepAbove();
                        if (leftMaximised && !shown->isMinimized() && !shown->isActiveWindow()) {
                            WindowOwner::present(*shown);
                        }
                    },
                    Qt::QueuedConnection);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static QString objectNameOfCompanions() { return QStringLiteral("WindowOwnerCompanions"); }

    // Whether the companions float: while the main window floats, and only then. A level the
    // user did not choose would keep them above every other program's window.
    bool companionsFloat() const { return WindowLevel::floats(*m_main); }

    // How often the companions are stacked above the main window again after the desktop lifted
    // it over them on its own, before the program leaves it to the desktop until the user next
    // turns to a window: a desktop that insists on lifting it would otherwise be answered without
    // end.
    static constexpr int desktopLiftsAnswered = 3;

    enum class Turn {
        // The user clicked the main window or turned to it.
        byTheUser,
        // The desktop stacked the windows anew, by itself or late after the user's turn.
        byTheDesktop,
    };

    // It hears every event of the program: the clicks that reach any widget of the main window,
    // and what happens to the main window and its companions; and each restacking of the
    // desktop, which may lift the main window a while after it says it has the keyboard (xfwm4
    // does as it brings a minimised window back).
    explicit Companions(QWidget& main)
        : QObject(&main)
        , m_main(&main) {
        setObjectName(objectNameOfCompanions());
        qApp->installEventFilter(this);
        WindowSystemProbe::onRestacked(*this, [this] { keepAboveLater(Turn::byTheDesktop); });
    }

    bool isCompanion(const QObject* object) const {
        return std::any_of(m_windows.begin(), m_windows.end(),
                           [&](const QPointer<QWidget>& window) { return window == object; });
    }

    // Once the events of the moment are through: one click reaches several of the main window's
    // widgets in turn.
    void keepAboveLater(Turn turn) {
        m_turnedByTheUser = m_turnedByTheUser || turn == Turn::byTheUser;
        if (std::exchange(m_keepingAboveLater, true)) {
            return;
        }
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_keepingAboveLater = false;
                const bool byTheUser = std::exchange(m_turnedByTheUser, false);
                if (byTheUser) {
                    m_desktopLifts = 0;
                } else if (m_desktopLifts >= desktopLiftsAnswered) {
                    return;
                }
                if (keepAbove(byTheUser ? Turn::byTheUser : Turn::byTheDesktop) && !byTheUser) {
                    ++m_desktopLifts;
                }
            },
            Qt::QueuedConnection);
    }

    // The companions on the screen above the main window, in the order they had, while it
    // floats and they leave some of it in view; whether the desktop was asked to stack them. The
    // user turned to the main window: the keyboard stays in it. Once the desktop has stacked the
    // windows anew on its own, only where it lifted the main window over a companion.
    bool keepAbove(Turn turn = Turn::byTheUser) {
        if (QWidget* question = shownQuestionOfMain()) {
            return keepQuestionAbove(*question, turn);
        }
        if (!m_main || !m_main->isVisible() || m_main->windowHandle() == nullptr ||
            !WindowLevel::floats(*m_main)) {
            return false;
        }
        std::vector<const QWindow*> shown;
        QRegion covered;
        for (const QPointer<QWidget>& window : m_windows) {
            if (window && window->isVisible() && !window->isMinimized() &&
                window->windowHandle() != nullptr) {
                shown.push_back(window->windowHandle());
                covered += frameOf(*window);
            }
        }
        if (shown.empty() || QRegion(frameOf(*m_main)).subtracted(covered).isEmpty()) {
            return false;
        }
        const QWindow* main = m_main->windowHandle();
        shown.push_back(main);
        std::vector<const QWindow*> stacked = WindowSystemProbe::bottomToTop(shown);
        const auto mainPlace = std::find(stacked.begin(), stacked.end(), main);
        if (mainPlace == stacked.end() ||
            (turn == Turn::byTheDesktop && mainPlace == stacked.begin())) {
            return false;
        }
        stacked.erase(mainPlace);
        if (stacked.empty()) {
            return false;
        }
        WindowSystemProbe::stackAbove(*main, stacked);
        return true;
    }

    // A window of the main window's that asks a question of the user and holds the main window
    // until it is answered (an alert, a panel): it has the keyboard.
    bool isQuestionOfMain(const QObject* object) const {
        const auto* widget = qobject_cast<const QWidget*>(object);
        return m_main && widget != nullptr && widget->isWindow() &&
               widget->windowModality() != Qt::NonModal && widget->parentWidget() != nullptr &&
               widget->parentWidget()->window() == m_main;
    }

    QWidget* shownQuestionOfMain() const {
        if (!m_main) {
            return nullptr;
        }
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && isQuestionOfMain(window)) {
                return window;
            }
        }
        return nullptr;
    }

    // A question of the main window is above the companions on the screen, whatever their level:
    // it has the keyboard. Each companion the desktop left above it (the question opens over the
    // main window, which they may lie above, and a desktop may stack it anew as its level changes)
    // is stacked below it as it opens; whether the desktop was asked to. A desktop that keeps a
    // question directly above its window (xfwm4 does) leaves it below them still, or lifts it
    // there again: the main window is stacked above them then, the question with it.
    bool keepQuestionAbove(QWidget& question, Turn turn) {
        if (!m_main || !question.isVisible() || question.windowHandle() == nullptr ||
            m_main->windowHandle() == nullptr) {
            return false;
        }
        const QWindow* asked = question.windowHandle();
        std::vector<const QWindow*> shown{asked};
        for (const QPointer<QWidget>& window : m_windows) {
            if (window && window->isVisible() && !window->isMinimized() &&
                window->windowHandle() != nullptr) {
                shown.push_back(window->windowHandle());
            }
        }
        const std::vector<const QWindow*> stacked = WindowSystemProbe::bottomToTop(shown);
        const auto place = std::find(stacked.begin(), stacked.end(), asked);
        if (place == stacked.end() || place + 1 == stacked.end()) {
            return false;
        }
        std::vector<const QWindow*> lifted{asked};
        if (turn == Turn::byTheDesktop) {
            lifted.insert(lifted.begin(), m_main->windowHandle());
        }
        // From the bottom up: each comes directly below what is lifted, or what is lifted directly
        // above each, the last the highest.
        for (auto above = place + 1; above != stacked.end(); ++above) {
            WindowSystemProbe::stackAbove(**above, lifted);
        }
        return true;
    }

    // The window with the frame the desktop put around it, as the window system tells it now.
    static QRect frameOf(const QWidget& window) {
        const std::optional<QMargins> decoration =
            WindowSystemProbe::frameExtents(*window.windowHandle());
        return window.geometry().marginsAdded(decoration.value_or(QMargins()));
    }

    QPointer<QWidget> m_main;
    std::vector<QPointer<QWidget>> m_windows;
    bool m_keepingAboveLater = false;
    // Whether the user turned to a window since the stacking was last kept.
    bool m_turnedByTheUser = false;
    // How often the desktop lifted the main window over its companions on its own since the user
    // last turned to a window, and the companions were stacked above it again.
    int m_desktopLifts = 0;
};

} // namespace

namespace WindowOwner {

void setMainWindow(QWidget* window) {
    theMainWindow() = window;
    // Its questions take its level from the first, whether or not a window goes with it yet.
    if (window != nullptr) {
        (void)Companions::of(*window);
    }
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

void accompany(QWidget& window) {
    QWidget* main = mainWindow();
    if (main == nullptr || main == &window) {
        return;
    }
    // A child of the main window's, so that it goes with it, and of the plain kind: the desktop
    // owns no window of that kind to another (Qt marks none as another's), which leaves it a
    // taskbar entry, its minimise and maximise buttons, and its own minimising.
    const Qt::WindowFlags flags = (window.windowFlags() & ~Qt::WindowType_Mask) | Qt::Window;
    if (window.parentWidget() != main || flags != window.windowFlags()) {
        window.setParent(main, flags);
    }
    Companions::of(*main).add(window);
}

void present(QWidget& window) {
    // A minimised window stays minimised when it is merely raised under several desktops.
    if (window.isMinimized()) {
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    }
    window.show();
    window.raise();
    window.activateWindow();
    // Asked as the user's own turn to it, once the desktop has it.
    const QPointer<QWidget> presented(&window);
    OnceOnScreen::run(window, [presented] {
        if (presented && presented->windowHandle() != nullptr) {
            WindowSystemProbe::askToActivate(*presented->windowHandle());
        }
    });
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

void levelChanged(QWidget& owner) {
    if (Companions* companions = Companions::existing(owner)) {
        companions->followLevel();
    }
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
