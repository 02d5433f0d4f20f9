#include "UI/Kit/WindowPlacement.h"

#include "UI/Kit/WindowFrameAutosave.h"
#include "UI/Kit/WindowSystemProbe.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QWindowStateChangeEvent>
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace {

QPointer<QWidget>& mainWindow() {
    static QPointer<QWidget> window;
    return window;
}

// One axis of a screen as the toolkit maps points to device pixels: a position to the pixel at its
// distance from the screen's origin times the scale, rounded, a length to its points times the
// scale, rounded. The screen tells its available area and a window's frame only in points,
// rounded from its pixels; of the pixel figures that round to them the least favourable are
// taken, so that what is placed by them lies on the area whichever they were. At a whole scale
// every figure is exact.
struct PixelAxis {
    int origin;
    double ratio;

    int pixel(int point) const {
        return origin + static_cast<int>(std::lround((point - origin) * ratio));
    }
    int pixels(int points) const { return static_cast<int>(std::lround(points * ratio)); }
    // The latest pixel the area that begins at `start` can begin at, and the earliest it can end.
    int firstPixel(int start) const {
        return origin + static_cast<int>(std::ceil((start - origin + 0.5) * ratio - 1e-9)) - 1;
    }
    int endPixel(int start, int extent) const {
        return origin + static_cast<int>(std::ceil((start - origin - 0.5) * ratio - 1e-9)) +
               static_cast<int>(std::ceil((extent - 0.5) * ratio - 1e-9));
    }
    // The most pixels a length reported as `points` can have.
    int mostPixels(int points) const {
        return points <= 0 ? 0 : static_cast<int>(std::ceil((points + 0.5) * ratio - 1e-9)) - 1;
    }
    // The most points whose pixels fit in `pixels`.
    int mostPoints(int pixelCount) const {
        int points = static_cast<int>(std::floor(pixelCount / ratio));
        while (points > 0 && this->pixels(points) > pixelCount) {
            --points;
        }
        return std::max(0, points);
    }

    // Moves a box of `boxPixels` starting at the point `at` until its pixels lie between those
    // of the area, a point at a time; where the box is larger than the area, its start (a title
    // bar, a left edge) stays on it.
    int keptOn(int at, int boxPixels, int start, int extent) const {
        const int first = firstPixel(start);
        const int end = endPixel(start, extent);
        for (int step = 0; step < 4 && at > start && pixel(at) + boxPixels > end; ++step) {
            --at;
        }
        for (int step = 0; step < 4 && pixel(at) < first; ++step) {
            ++at;
        }
        return at;
    }
};

struct Span {
    int start;
    int content;
};

// Along one axis: a frame of `wanted` content with `before` and `after` of decoration, no larger
// than the area's pixels hold and never below `minimum`, centred on the area.
Span fitAlong(int wanted, int minimum, int before, int after, int start, int extent,
              const PixelAxis& axis) {
    const int decorationPixels = axis.mostPixels(before) + axis.mostPixels(after);
    const int room = axis.endPixel(start, extent) - axis.firstPixel(start) - decorationPixels;
    const int content = std::max(minimum, std::min(wanted, axis.mostPoints(room)));
    const int frame = content + before + after;
    const int centred = frame <= extent ? start + (extent - frame) / 2 : start;
    return {axis.keptOn(centred, axis.pixels(content) + decorationPixels, start, extent), content};
}

PixelAxis horizontalOf(const QScreen& screen) {
    return {screen.geometry().left(), screen.devicePixelRatio()};
}

PixelAxis verticalOf(const QScreen& screen) {
    return {screen.geometry().top(), screen.devicePixelRatio()};
}

bool isOnScreen(const QWidget& window) {
    const QWindow* native = window.windowHandle();
    return window.isVisible() && native != nullptr && native->isExposed();
}

// The frame the desktop has put around the shown window, as the window system tells it now; none
// before it has framed it.
std::optional<QMargins> ownDecoration(const QWidget& window) {
    const QWindow* native = window.windowHandle();
    if (!window.isVisible() || native == nullptr || native->handle() == nullptr) {
        return std::nullopt;
    }
    return WindowSystemProbe::frameExtents(*native);
}

// The frame the desktop puts around the window: its own once it has one; before that the one
// around another of the program's windows (the desktop frames them alike); none when no window
// has one yet.
QMargins expectedDecoration(const QWidget& window) {
    if (const std::optional<QMargins> own = ownDecoration(window)) {
        return *own;
    }
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = other->windowType();
        if (other == &window || (type != Qt::Window && type != Qt::Dialog)) {
            continue;
        }
        if (const std::optional<QMargins> theirs = ownDecoration(*other)) {
            return *theirs;
        }
    }
    return {};
}

// The window's frame as it is now: its content with the frame the desktop puts around it.
QRect frameOf(const QWidget& window) {
    return window.geometry().marginsAdded(expectedDecoration(window));
}

const QScreen* screenOf(const QWidget& window) {
    if (const QScreen* own = window.screen()) {
        return own;
    }
    return QGuiApplication::primaryScreen();
}

// The monitor a window on the screen lies on: the one under the middle of its frame, else the
// one it was made for.
QScreen* monitorOf(const QWidget& window) {
    if (QScreen* under = QGuiApplication::screenAt(frameOf(window).center())) {
        return under;
    }
    return window.screen();
}

// Where a window opens that has no frame of its own to go back to: the main window on the
// primary monitor, every other window on the main window's monitor, where the user works.
QScreen* homeScreenOf(const QWidget& window) {
    const QWidget* main = mainWindow();
    if (main != nullptr && main != &window && main->isVisible()) {
        if (QScreen* screen = QGuiApplication::screenAt(frameOf(*main).center())) {
            return screen;
        }
    }
    return QGuiApplication::primaryScreen();
}

// Makes the window one of `screen`'s before it is placed there: a window not yet shown belongs to
// the monitor under its last position, which for a new one is the desktop's top-left corner.
void assignScreen(QWidget& window, QScreen* screen) {
    if (screen != nullptr && window.screen() != screen) {
        window.setScreen(screen);
    }
}

// The least size the window takes: its own minimum where it has one, else its layout's.
QSize minimumOf(const QWidget& window) {
    const QSize set = window.minimumSize();
    const QSize hint = window.minimumSizeHint();
    return QSize(set.width() > 0 ? set.width() : std::max(0, hint.width()),
                 set.height() > 0 ? set.height() : std::max(0, hint.height()));
}

QRect fittedFrameOn(const QScreen& screen, QSize wanted, QSize minimum,
                    const QMargins& decoration) {
    return WindowPlacement::fittedFrame(wanted, minimum, decoration, screen.availableGeometry(),
                                        screen.devicePixelRatio(), screen.geometry().topLeft());
}

// The content a window wanting `wanted` is given on `screen` with `decoration` around it.
QSize fittedContentOn(const QWidget& window, const QScreen& screen, QSize wanted,
                      const QMargins& decoration) {
    return fittedFrameOn(screen, wanted.boundedTo(window.maximumSize()), minimumOf(window),
                         decoration)
        .size()
        .shrunkBy(decoration);
}

// Along one axis: where a frame of `content` with `before` and `after` of decoration starting at
// `at` goes so that its pixels lie on those of the area.
int keptAlong(int at, int content, int before, int after, int start, int extent,
              const PixelAxis& axis) {
    at = std::clamp(at, start, std::max(start, start + extent - (content + before + after)));
    return axis.keptOn(at, axis.pixels(content) + axis.mostPixels(before) + axis.mostPixels(after),
                       start, extent);
}

// Where a frame of `size` with `decoration` that is to begin at `wanted` goes: wholly on the
// available area of `screen`, its top left corner on it where the frame is larger.
QPoint keptOn(const QScreen& screen, QPoint wanted, QSize size, const QMargins& decoration) {
    const QRect available = screen.availableGeometry();
    return QPoint(keptAlong(wanted.x(), size.width(), decoration.left(), decoration.right(),
                            available.left(), available.width(), horizontalOf(screen)),
                  keptAlong(wanted.y(), size.height(), decoration.top(), decoration.bottom(),
                            available.top(), available.height(), verticalOf(screen)));
}

// The states in which a window fills its monitor's screen or work area.
constexpr Qt::WindowStates screenFilling = Qt::WindowFullScreen | Qt::WindowMaximized;

// A window the desktop shows full screen, maximised or minimised is the desktop's to place: any
// move or resize of it would take it out of that state.
bool isInDesktopsState(const QWidget& window) {
    return (window.windowState() &
            (Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized)) != 0;
}

// The one watch over a window's place, made with the first placement asked for it and gone with
// the window. It holds what the program wants of the window's place (its rule) and how far that
// has come (its stage):
//
//   placed  the program has put the window where its rule says, perhaps before the desktop has
//           framed it; the desktop frames and places it as it shows it, and moves of the desktop
//           are taken as that. The window is placed again once it has a frame of its own, and
//           once the desktop has left it still, should it not be where its rule says.
//   framed  the desktop has framed the window where the program put it; the rule holds as what
//           it follows changes (an alert follows its window), and a move the program did not ask
//           for is the user's.
//   moved   the user has moved or resized the window (in the user's hand, or a move or size the
//           program did not ask for once the window was framed or the user had taken it with the
//           mouse), or the desktop shows it full screen or maximised: the program places it no
//           more. An explicit resize still resizes it where it stands.
//
// A monitor that goes away with a window on it puts the window back to placed, on a monitor that
// remains; a window then maximised, full screen or minimised is placed so once it leaves that
// state, and one maximised or full screen that the desktop leaves on no monitor leaves its state
// to be placed and enters it again there. The watch also tells who asks when the window system
// puts the window on the screen.
class PlacementWatch : public QObject {
public:
    static PlacementWatch& of(QWidget& window) {
        auto* watch =
            window.findChild<PlacementWatch*>(objectNameOfWatch(), Qt::FindDirectChildrenOnly);
        return watch != nullptr ? *watch : *new PlacementWatch(window);
    }

    // The window centred on `monitor` at `wanted` content (fitted).
    void placeCentred(QSize wanted, QScreen* monitor) {
        if (m_stage == Stage::moved && m_window->isVisible()) {
            return;
        }
        m_rule = Rule::centred;
        m_wanted = wanted;
        m_monitor = monitor;
        startPlacing();
    }

    // The window's content at `content` on `monitor` where its frame fits there, else centred
    // there at that size.
    void placeRestored(const QRect& content, QScreen* monitor) {
        m_rule = Rule::restored;
        m_restored = content;
        m_wanted = content.size();
        m_monitor = monitor;
        startPlacing();
    }

    // The window at `wanted` content fitted to its monitor, where it stands, moved only as far
    // as its frame needs to lie on the monitor's area.
    void placeFitted(QSize wanted) {
        m_wanted = wanted;
        if (m_stage == Stage::moved && m_window->isVisible()) {
            apply(Rule::fitted);
            return;
        }
        m_rule = Rule::fitted;
        startPlacing();
    }

    // The window (a dialog) over `parent`'s window whenever it is shown.
    void placeOverParent(QWidget& parent) {
        m_rule = Rule::overParent;
        m_parent = &parent;
        parent.installEventFilter(this);
        whenShown(parent, *this, [this] { bringForwardLater(); });
        if (m_window->isVisible()) {
            startPlacing();
        }
    }

    // Its frame onto its monitor's area, where it stands.
    void keepOnScreen() {
        if (heldByDesktop()) {
            return;
        }
        const QRect frame = frameOf(*m_window);
        const QMargins decoration = expectedDecoration(*m_window);
        const QScreen* screen = m_window->isVisible() ? monitorOf(*m_window) : screenOf(*m_window);
        if (screen != nullptr) {
            put(QRect(keptOn(*screen, frame.topLeft(), m_window->size(), decoration), frame.size()),
                decoration);
        }
    }

    static void whenShown(QWidget& window, QObject& context, std::function<void()> shown) {
        PlacementWatch& watch = of(*window.window());
        watch.m_shownListeners.push_back({&context, std::move(shown)});
        watch.watchNativeWindow();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (watched == m_window) {
            windowEvent(*event);
        } else if (watched == m_native && m_native) {
            if (type == QEvent::WindowStateChange || type == QEvent::Expose) {
                noteWhetherShownFullScreen();
            }
            if (type == QEvent::WindowStateChange || type == QEvent::Expose ||
                type == QEvent::Move || type == QEvent::Resize) {
                keepToTheDesktopsSizeLater();
            }
            if (type == QEvent::Expose) {
                const bool exposed = m_native->isExposed();
                if (exposed && !m_exposed) {
                    cameOnScreen();
                }
                m_exposed = exposed;
            }
        } else if (watched == m_parent && m_parent) {
            if (type == QEvent::Move || type == QEvent::Resize) {
                followWindow();
            } else if (type == QEvent::Show || type == QEvent::WindowActivate) {
                bringForwardLater();
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    enum class Rule { none, centred, restored, fitted, overParent };
    enum class Stage { placed, framed, moved };
    // How far full screen the program asked for has come: none asked (or the window has left it
    // again), asked and not yet shown by the window system, shown.
    enum class FullScreenWish { none, awaited, shown };

    struct Listener {
        QPointer<QObject> context;
        std::function<void()> shown;
    };

    static QString objectNameOfWatch() { return QStringLiteral("WindowPlacementWatch"); }

    explicit PlacementWatch(QWidget& window)
        : QObject(&window)
        , m_window(&window) {
        setObjectName(objectNameOfWatch());
        window.installEventFilter(this);
        watchNativeWindow();
        // The desktop sends no event of its own when it frames a window whose content stays
        // where it was; a look now and then finds it.
        m_tick.setInterval(50);
        connect(&m_tick, &QTimer::timeout, this, &PlacementWatch::look);
        m_rehome.setInterval(100);
        connect(&m_rehome, &QTimer::timeout, this, &PlacementWatch::bringBackInState);
        connect(qApp, &QGuiApplication::screenRemoved, this, &PlacementWatch::monitorGone);
    }

    void windowEvent(const QEvent& event) {
        switch (event.type()) {
        case QEvent::Show:
            watchNativeWindow();
            if (m_rule == Rule::overParent) {
                // Each showing of a dialog is a new placement over its window; the box lays
                // itself out as it is shown, after this.
                startPlacing();
                QMetaObject::invokeMethod(this, &PlacementWatch::follow, Qt::QueuedConnection);
                bringForwardLater();
            } else if (m_stage == Stage::placed) {
                startPlacing();
            }
            break;
        case QEvent::Move:
            noteWhetherShownFullScreen();
            moved(event.spontaneous());
            lookNow();
            break;
        case QEvent::Resize:
            noteWhetherShownFullScreen();
            resized(event.spontaneous());
            if (m_rule == Rule::overParent) {
                follow();
            }
            lookNow();
            break;
        case QEvent::WindowActivate:
            lookNow();
            break;
        case QEvent::WindowStateChange: {
            const Qt::WindowStates before =
                static_cast<const QWindowStateChangeEvent&>(event).oldState();
            const bool fullScreen = m_window->windowState().testFlag(Qt::WindowFullScreen);
            // Whether the desktop now grants the full screen the program asked for: the frame
            // the window had as the program asked is the one it comes back to.
            const bool granted =
                event.spontaneous() && fullScreen && m_fullScreen != FullScreenWish::none;
            if (!event.spontaneous() && fullScreen != before.testFlag(Qt::WindowFullScreen)) {
                // The program asks to enter or leave full screen; from now on no frame of the
                // window's own is asked for until it has left it.
                m_fullScreen = fullScreen ? FullScreenWish::awaited : FullScreenWish::none;
            }
            if (event.spontaneous() && !fullScreen) {
                if (m_fullScreen == FullScreenWish::awaited) {
                    // The desktop shows the window before it grants the full screen asked for:
                    // it has not left full screen, it has not entered it yet.
                    break;
                }
                // The desktop has taken the window out of the full screen it showed.
                m_fullScreen = FullScreenWish::none;
            }
            if ((m_window->windowState() & screenFilling) != 0) {
                if ((before & screenFilling) == 0 && !granted) {
                    m_windowedFrame = m_window->normalGeometry();
                }
                settle(Stage::moved);
            } else if (m_window->isMinimized() || !m_window->isVisible()) {
                break;
            } else if (m_leftBehind) {
                cameBackFromState();
            } else if ((before & screenFilling) != 0) {
                // The frame the desktop gives back may lie where no monitor is any more.
                m_rehomeSince.start();
                m_rehome.start();
            }
            break;
        }
        case QEvent::Hide:
            m_tick.stop();
            break;
        default:
            break;
        }
    }

    // A move of the window: the desktop's as it frames and places the window, the program's own,
    // or the user's. The window system tells of the desktop's and the user's moves; a move that
    // comes from the program itself and not from this watch is as deliberate as the user's, once
    // the window is on the screen (before that, Qt hands on the moves made while it was hidden).
    void moved(bool fromWindowSystem) {
        m_still.start();
        if (m_putting || m_stage == Stage::moved || !m_window->isVisible()) {
            return;
        }
        if (!fromWindowSystem) {
            if (isOnScreen(*m_window) && !wasAsked()) {
                settle(Stage::moved);
            }
            return;
        }
        if (wasAsked()) {
            return;
        }
        if (m_stage == Stage::framed || m_taken || WindowSystemProbe::pointerButtonHeld()) {
            settle(Stage::moved);
        }
    }

    // A change of the window's size: the desktop's as it frames the window, the program's own,
    // or the user's, which ends placing as a move of theirs does. The window system tells of the
    // desktop's and the user's; a size the program asked for is the program's even when the
    // desktop answers late, after a later request of the program's (on a busy machine it may).
    void resized(bool fromWindowSystem) {
        m_still.start();
        if (!fromWindowSystem || m_putting || !m_window->isVisible() || heldByDesktop() ||
            hasAskedSize()) {
            return;
        }
        if (m_stage != Stage::placed || m_taken || WindowSystemProbe::pointerButtonHeld()) {
            // The sizes the program gave are behind it: the user's own may come back to one.
            m_askedSizes.fill(std::nullopt);
            m_ownSize = m_window->size();
            settle(Stage::moved);
        }
    }

    // The desktop places the window: it shows it full screen, maximised or minimised, or full
    // screen is asked for and not yet granted (a frame asked for now would reach the desktop after
    // that request, and some desktops then show a small window without a frame as full screen).
    bool heldByDesktop() const { return isInDesktopsState(*m_window) || awaitsFullScreen(); }

    // Full screen asked for is shown once the window system shows the window on the screen in
    // that state over the whole of its monitor. The state alone says nothing until then: before
    // the window manager has the window, the state on it is the program's own request, and a
    // desktop may say a state before it puts the window in it, or put it there before it says so.
    void noteWhetherShownFullScreen() {
        if (m_fullScreen != FullScreenWish::awaited || !m_native || !m_native->isExposed() ||
            !m_native->windowStates().testFlag(Qt::WindowFullScreen)) {
            return;
        }
        const QRect content = m_window->geometry();
        const QScreen* monitor = QGuiApplication::screenAt(content.center());
        if (monitor != nullptr && content.contains(monitor->geometry())) {
            m_fullScreen = FullScreenWish::shown;
        }
    }

    // A window the desktop shows full screen or maximised is drawn at the size the window system
    // last told the program, which a notice the desktop sent long ago and delivered late can make
    // an old one: the program would draw a small picture in a corner of the screen, the rest of
    // it black. Where the window's size on the screen is another, the desktop is asked to say it
    // again (it changes nothing, and says only what it holds).
    void keepToTheDesktopsSize() {
        m_keepingToTheDesktopsSize = false;
        if (!m_native || !m_native->isExposed() ||
            (m_native->windowStates() & screenFilling) == 0) {
            return;
        }
        const std::optional<QSize> pixels = WindowSystemProbe::sizeOnServer(*m_native);
        const double ratio = m_native->devicePixelRatio() > 0 ? m_native->devicePixelRatio() : 1.0;
        const QSize held(static_cast<int>(std::lround(m_native->width() * ratio)),
                         static_cast<int>(std::lround(m_native->height() * ratio)));
        if (!pixels || *pixels == held) {
            m_heldWhenAsked.reset();
            return;
        }
        // Once for each size the program holds: a desktop that answers late is asked no more.
        if (m_heldWhenAsked != held) {
            m_heldWhenAsked = held;
            WindowSystemProbe::askWhereItIs(*m_native);
        }
    }

    // Once the window system's notices of the moment are through: the toolkit may take several in
    // one go, and of a notice that only repeats an earlier size it says nothing.
    void keepToTheDesktopsSizeLater() {
        if (std::exchange(m_keepingToTheDesktopsSize, true)) {
            return;
        }
        QMetaObject::invokeMethod(
            this, [this] { keepToTheDesktopsSize(); }, Qt::QueuedConnection);
    }

    // Whether the window is where the program asked it to be.
    bool wasAsked() const {
        const QPoint content = m_window->geometry().topLeft();
        const QMargins decoration = expectedDecoration(*m_window);
        // As it frames a window, a desktop may put the frame where the content was asked to be,
        // or the content where the frame was.
        const QPoint shift(decoration.left(), decoration.top());
        return std::any_of(m_asked.begin(), m_asked.end(), [&](const auto& ask) {
            return ask && (near(content, *ask) || near(content, *ask + shift) ||
                           near(content, *ask - shift));
        });
    }

    // The frame may be known now: the desktop framed the window as it moved it, or as it showed
    // it.
    void lookNow() {
        if (m_stage == Stage::placed && m_tick.isActive()) {
            look();
        }
    }

    static bool near(QPoint a, QPoint b) { return (a - b).manhattanLength() <= 2; }

public:
    // Whether the window has a size the program gave it. Exactly: a user's resize may go a
    // point at a time.
    bool hasAskedSize() const {
        const QSize size = m_window->size();
        return std::any_of(m_askedSizes.begin(), m_askedSizes.end(),
                           [&](const auto& ask) { return ask == size; });
    }

    // The program has asked for full screen and the window system has not yet shown the window
    // so: a desktop may show it in no state first and grant full screen a while later.
    bool awaitsFullScreen() const { return m_fullScreen == FullScreenWish::awaited; }

    // The watch of a window that has one; none before any placement was asked for it.
    static const PlacementWatch* existing(const QWidget& window) {
        return window.findChild<PlacementWatch*>(objectNameOfWatch(), Qt::FindDirectChildrenOnly);
    }

private:
    // What the program asks of the window's place holds from now on: the window is put there, and
    // the desktop frames and places it.
    // The window left the state it was in when its monitor went away (the desktop gives it back
    // the frame it had before, on that monitor): placed anew as if it opened now, once the desktop
    // has done so, on a monitor that remains.
    void cameBackFromState() {
        m_leftBehind = false;
        if (m_rule != Rule::overParent) {
            m_rule = Rule::centred;
            // The size the program or the user last gave it, else its own once the desktop has
            // given it back.
            m_wanted = m_ownSize;
            m_monitor = nullptr;
        }
        startPlacing(false);
    }

    // The window left full screen or maximised, and the desktop left it covering `monitor`:
    // it is put back at once where it was before, as the desktop would have.
    void backToWindowedFrame(QScreen& monitor) {
        const QRect before = m_windowedFrame;
        if (m_rule == Rule::overParent || !before.isValid() ||
            before.contains(monitor.geometry())) {
            cameBackFromState();
            return;
        }
        m_rule = Rule::restored;
        m_restored = before;
        m_wanted = before.size();
        m_monitor = &monitor;
        startPlacing();
    }

    // A window maximised or full screen on a monitor that went away: some desktops bring it onto
    // a monitor that remains, others leave it where it was, on none. Such a window leaves its
    // state, is placed anew and enters the state again, there.
    //
    // A window that has left such a state is placed anew where the frame the desktop gave back
    // lies on no monitor, and on its monitor where the desktop gave back none: some desktops
    // leave a window that was never shown windowed (a launch in full screen) covering the whole
    // monitor without a title bar, so that it looks and acts as if still in full screen.
    void bringBackInState() {
        QScreen* under =
            m_window ? QGuiApplication::screenAt(frameOf(*m_window).center()) : nullptr;
        const bool coversMonitor = under != nullptr &&
                                   (m_window->windowState() & screenFilling) == 0 &&
                                   m_window->geometry().contains(under->geometry());
        if (!m_window || !m_window->isVisible() || m_window->isMinimized() ||
            m_rehomeSince.elapsed() > placingLimitMs || (under != nullptr && !coversMonitor)) {
            m_rehome.stop();
            return;
        }
        // The desktop has had its chance to move it.
        if (m_still.elapsed() < settledAfterMs || m_rehomeSince.elapsed() < 2 * settledAfterMs) {
            return;
        }
        m_rehome.stop();
        const Qt::WindowStates state = m_window->windowState() & screenFilling;
        if (coversMonitor) {
            backToWindowedFrame(*under);
            return;
        }
        if (state == 0) {
            cameBackFromState();
            return;
        }
        m_reenter = state;
        m_window->setWindowState(m_window->windowState() & ~screenFilling);
    }

    void startPlacing(bool applyNow = true) {
        m_stage = Stage::placed;
        m_taken = false;
        m_settlings = 0;
        // Placed now with the frame it has, if any; placed again once that changes.
        m_decoration = ownDecoration(*m_window);
        m_since.start();
        m_still.start();
        if (!m_window->isVisible()) {
            assignScreen(*m_window, m_monitor);
        }
        if (applyNow) {
            apply(m_rule);
        }
        if (m_window->isVisible()) {
            m_tick.start();
        }
    }

    // While the desktop frames and places the window: placed again once it has its own frame
    // (and whenever that changes), and once it has kept still, should it not be where its rule
    // says.
    void look() {
        if (!m_window || !m_window->isVisible() || m_stage != Stage::placed) {
            m_tick.stop();
            return;
        }
        // A desktop on a busy machine may put the window on the screen long after it was shown:
        // the limit counts from when it does.
        if (!isOnScreen(*m_window)) {
            m_since.start();
            return;
        }
        if (m_since.elapsed() > placingLimitMs) {
            // However far it has come: no desktop frames this window.
            settle(Stage::framed);
            return;
        }
        const std::optional<QMargins> decoration = ownDecoration(*m_window);
        if (!decoration) {
            return;
        }
        if (inUsersHand()) {
            return;
        }
        if (decoration != m_decoration) {
            m_decoration = decoration;
            m_still.start();
            apply(m_rule);
            bringForwardLater();
            return;
        }
        if (m_still.elapsed() < settledAfterMs) {
            return;
        }
        // A desktop that keeps a window elsewhere is not fought for long.
        if (apply(m_rule) && ++m_settlings < 3) {
            m_still.start();
            return;
        }
        settle(Stage::framed);
    }

    void settle(Stage stage) {
        m_stage = stage;
        m_tick.stop();
        // Placed where it is to be, a window brought back from a monitor that went away enters
        // the state it was in again.
        if (const Qt::WindowStates state = std::exchange(m_reenter, Qt::WindowStates());
            state != 0) {
            QMetaObject::invokeMethod(
                this,
                [this, state] {
                    if (m_window && m_window->isVisible()) {
                        m_window->setWindowState(m_window->windowState() | state);
                    }
                },
                Qt::QueuedConnection);
        }
    }

    // The dialog goes with its window, until the user moves it.
    void follow() {
        if (m_rule == Rule::overParent && m_stage != Stage::moved && m_window->isVisible() &&
            !inUsersHand()) {
            apply(m_rule);
        }
    }

    // The dialog goes with its window as that moves, also in the user's hand.
    void followWindow() {
        if (m_rule == Rule::overParent && m_stage != Stage::moved && m_window->isVisible()) {
            apply(m_rule);
        }
    }

    // Nothing is placed under the user's hand: a window on the screen that has moved while a
    // mouse button is held is the user's, and one that has not may be about to be. A button held
    // over its frame has taken it: some desktops move a window the user drags only as the button
    // is let go, and that move is the user's too.
    bool inUsersHand() {
        if (!isOnScreen(*m_window) || !WindowSystemProbe::pointerButtonHeld()) {
            return false;
        }
        if (frameOf(*m_window).contains(QCursor::pos())) {
            m_taken = true;
        }
        if (!wasAsked()) {
            settle(Stage::moved);
        }
        return true;
    }

    // Puts the window where `rule` says; whether that moved or resized it.
    bool apply(Rule rule) {
        if (!m_window || heldByDesktop()) {
            return false;
        }
        QWidget& window = *m_window;
        const QMargins decoration = expectedDecoration(window);
        switch (rule) {
        case Rule::none:
            return false;
        case Rule::centred: {
            const QScreen* screen = m_monitor ? m_monitor.data() : homeScreenOf(window);
            if (screen == nullptr) {
                return false;
            }
            const QSize wanted = m_wanted.isValid() ? m_wanted : window.size();
            return put(fittedFrameOn(*screen, wanted.boundedTo(window.maximumSize()),
                                     minimumOf(window), decoration),
                       decoration);
        }
        case Rule::restored: {
            const QScreen* screen = m_monitor ? m_monitor.data() : homeScreenOf(window);
            if (screen == nullptr) {
                return false;
            }
            if (WindowPlacement::fits(m_restored, decoration, screen->availableGeometry())) {
                return put(m_restored.marginsAdded(decoration), decoration);
            }
            return put(fittedFrameOn(*screen, m_restored.size(), minimumOf(window), decoration),
                       decoration);
        }
        case Rule::fitted: {
            const QScreen* screen = window.isVisible() ? monitorOf(window) : screenOf(window);
            if (screen == nullptr) {
                return false;
            }
            const QSize content = fittedContentOn(window, *screen, m_wanted, decoration);
            const QSize frame = content.grownBy(decoration);
            return put(
                QRect(keptOn(*screen, frameOf(window).topLeft(), content, decoration), frame),
                decoration);
        }
        case Rule::overParent: {
            if (!m_parent || !window.isVisible()) {
                return false;
            }
            QWidget& parent = *m_parent;
            QScreen* monitor = monitorOf(parent);
            if (monitor == nullptr) {
                return false;
            }
            assignScreen(window, monitor);
            QRect frame = frameOf(window);
            frame.moveCenter(parent.geometry().center());
            // Over the window, but never off its monitor where the window is partly off it.
            frame.moveTopLeft(keptOn(*monitor, frame.topLeft(), window.size(), decoration));
            return put(frame, decoration);
        }
        }
        return false;
    }

    // Gives the window `frame` with `decoration` around it; whether that moved or resized it. A
    // window the window system does not have yet is given the frame's place, which the desktop
    // takes as its frame's whatever frame it puts around the window; a window it has, its
    // content's, which the desktop keeps.
    bool put(const QRect& frame, const QMargins& decoration) {
        QWidget& window = *m_window;
        const QRect content = frame.marginsRemoved(decoration);
        m_asked[m_nextAsk] = content.topLeft();
        m_askedSizes[m_nextAsk] = content.size();
        m_ownSize = content.size();
        m_nextAsk = (m_nextAsk + 1) % m_asked.size();
        const QScopedValueRollback<bool> putting(m_putting, true);
        if (window.windowHandle() == nullptr || window.windowHandle()->handle() == nullptr) {
            const bool changed = window.size() != content.size() || window.pos() != frame.topLeft();
            window.resize(content.size());
            window.move(frame.topLeft());
            return changed;
        }
        const bool changed = window.geometry() != content;
        // A window not yet on the screen may still hold a place that is its frame's (Qt moves
        // its content inside the frame as it shows it): it is given its content's place anew.
        if (changed || !isOnScreen(window)) {
            window.setGeometry(content);
        }
        return changed;
    }

    // A monitor the window was on goes away: it is placed anew as if it opened now, on a monitor
    // that remains, once the program knows the monitors left.
    void monitorGone(QScreen* gone) {
        if (!m_window || !m_window->isVisible() || gone == nullptr ||
            !gone->geometry().intersects(frameOf(*m_window))) {
            return;
        }
        if (heldByDesktop()) {
            // The desktop places a window in such a state; once it leaves it, the frame it goes
            // back to lies on the monitor that went.
            m_leftBehind = true;
            if ((m_window->windowState() & screenFilling) != 0) {
                m_rehomeSince.start();
                m_rehome.start();
            }
            return;
        }
        if (m_rule != Rule::overParent) {
            m_rule = Rule::centred;
            m_wanted = m_window->size();
            m_monitor = nullptr;
        }
        m_stage = Stage::placed;
        QMetaObject::invokeMethod(
            this, [this] { startPlacing(); }, Qt::QueuedConnection);
    }

    // The window's native window tells when the window system shows it; it is made with the
    // first showing.
    void watchNativeWindow() {
        QWindow* native = m_window ? m_window->windowHandle() : nullptr;
        if (native == nullptr || native == m_native) {
            return;
        }
        if (m_native) {
            m_native->removeEventFilter(this);
        }
        m_native = native;
        m_exposed = native->isExposed();
        native->installEventFilter(this);
    }

    void cameOnScreen() {
        if (m_stage == Stage::placed && m_window->isVisible()) {
            m_tick.start();
            look();
        }
        std::erase_if(m_shownListeners, [](const Listener& listener) { return !listener.context; });
        for (const Listener& listener : m_shownListeners) {
            QMetaObject::invokeMethod(listener.context, listener.shown, Qt::QueuedConnection);
        }
    }

    // Once the events of the moment are through: the window system acts on a raise only for a
    // window it has on the screen.
    void bringForwardLater() {
        if (m_rule == Rule::overParent && m_window && m_window->isModal()) {
            QMetaObject::invokeMethod(this, &PlacementWatch::bringForward, Qt::QueuedConnection);
        }
    }

    // A modal dialog is kept above its window: the desktop may stack a window that comes up after
    // its dialog over it, and the window then looks frozen.
    void bringForward() {
        if (!m_window || !m_window->isVisible() || !m_parent || !m_parent->isVisible()) {
            return;
        }
        // Of two alerts over one window, the one shown last takes the input and blocks the
        // other: only that one comes forward, or the alert in front would ignore every click and
        // key. Only one alert ever does, so no two bring each other forward.
        if (QApplication::activeModalWidget() != m_window) {
            return;
        }
        // Only while the window, an alert over it or nothing of the program's has the keyboard.
        const QWidget* active = QApplication::activeWindow();
        const QWidget* parent = m_parent;
        if (active != nullptr && active != parent && active != m_window &&
            (active->parentWidget() == nullptr || active->parentWidget()->window() != parent)) {
            return;
        }
        m_window->raise();
        m_window->activateWindow();
    }

    // How long a window keeps its place and size before the desktop is taken to have done with
    // it.
    static constexpr qint64 settledAfterMs = 300;
    // A desktop frames and places a window as it shows it; on a busy machine that can take a
    // few seconds, counted from when the window is on the screen.
    static constexpr qint64 placingLimitMs = 10000;

    QPointer<QWidget> m_window;
    QPointer<QWindow> m_native;
    QPointer<QWidget> m_parent;
    QPointer<QScreen> m_monitor;
    // Where the window was, windowed, as it last went full screen or maximised.
    QRect m_windowedFrame;
    Rule m_rule = Rule::none;
    Stage m_stage = Stage::placed;
    QSize m_wanted;
    QRect m_restored;
    std::optional<QMargins> m_decoration;
    // Where the program last asked the window's content to be, and at what size.
    std::array<std::optional<QPoint>, 16> m_asked{};
    std::array<std::optional<QSize>, 16> m_askedSizes{};
    size_t m_nextAsk = 0;
    int m_settlings = 0;
    bool m_exposed = false;
    // While this watch itself moves the window.
    bool m_putting = false;
    // The user has held a mouse button over the window's frame since it was last placed.
    bool m_taken = false;
    QTimer m_tick;
    QElapsedTimer m_since;
    QElapsedTimer m_still;
    // The window's monitor went away while the window was maximised, full screen or minimised.
    bool m_leftBehind = false;
    // The state to enter again once the window is placed on a monitor that remains.
    Qt::WindowStates m_reenter;
    // The size the program or the user last gave the window (not the desktop, which fills a
    // monitor with it).
    QSize m_ownSize;
    QTimer m_rehome;
    QElapsedTimer m_rehomeSince;
    std::vector<Listener> m_shownListeners;
    FullScreenWish m_fullScreen = FullScreenWish::none;
    bool m_keepingToTheDesktopsSize = false;
    // The size the program held, in the screen's pixels, when it last asked the desktop to say the
    // window's; none while the two agree.
    std::optional<QSize> m_heldWhenAsked;
};

} // namespace

namespace WindowPlacement {

QRect fittedFrame(QSize wanted, QSize minimum, const QMargins& decoration, const QRect& available,
                  double devicePixelRatio, QPoint screenOrigin) {
    const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    const Span x = fitAlong(wanted.width(), minimum.width(), decoration.left(), decoration.right(),
                            available.left(), available.width(), {screenOrigin.x(), ratio});
    const Span y =
        fitAlong(wanted.height(), minimum.height(), decoration.top(), decoration.bottom(),
                 available.top(), available.height(), {screenOrigin.y(), ratio});
    return QRect(x.start, y.start, x.content + decoration.left() + decoration.right(),
                 y.content + decoration.top() + decoration.bottom());
}

bool fits(const QRect& content, const QMargins& decoration, const QRect& available) {
    return available.contains(content.marginsAdded(decoration));
}

QPoint onScreenPixels(QPoint wanted, QSize size, const QRect& screenGeometry,
                      const QRect& available, double devicePixelRatio) {
    const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    const auto along = [](int at, int length, int start, int extent, const PixelAxis& axis) {
        at = std::clamp(at, start, std::max(start, start + extent - length));
        return axis.keptOn(at, axis.pixels(length), start, extent);
    };
    return QPoint(along(wanted.x(), size.width(), available.left(), available.width(),
                        {screenGeometry.left(), ratio}),
                  along(wanted.y(), size.height(), available.top(), available.height(),
                        {screenGeometry.top(), ratio}));
}

QPoint onScreenPixels(QPoint wanted, QSize size, const QScreen& screen) {
    return onScreenPixels(wanted, size, screen.geometry(), screen.availableGeometry(),
                          screen.devicePixelRatio());
}

std::optional<QSize> largestContent(const QWidget& window) {
    const QScreen* screen = screenOf(window);
    if (screen == nullptr) {
        return std::nullopt;
    }
    const QMargins decoration = expectedDecoration(window);
    return fittedFrameOn(*screen, QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX), QSize(0, 0), decoration)
        .size()
        .shrunkBy(decoration);
}

void keepOnScreen(QWidget& window) {
    PlacementWatch::of(window).keepOnScreen();
}

void centre(QWidget& window, QSize wanted) {
    // A window on the screen is centred where it is.
    PlacementWatch::of(window).placeCentred(wanted, window.isVisible() ? monitorOf(window)
                                                                       : homeScreenOf(window));
}

bool restoreOrCentre(QWidget& window, const WindowFrameAutosave& saved) {
    const std::optional<QRect> frame = saved.savedFrame();
    if (!frame) {
        centre(window, window.size());
        return false;
    }
    const QRect content(
        frame->topLeft(),
        frame->size().expandedTo(minimumOf(window)).boundedTo(window.maximumSize()));
    // A frame keeps its monitor while that monitor is there.
    QScreen* screen = QGuiApplication::screenAt(content.center());
    if (screen == nullptr) {
        centre(window, content.size());
        return true;
    }
    PlacementWatch::of(window).placeRestored(content, screen);
    return true;
}

bool awaitsFullScreen(const QWidget& window) {
    const PlacementWatch* watch = PlacementWatch::existing(window);
    return watch != nullptr && watch->awaitsFullScreen();
}

bool hasPlacedSize(const QWidget& window) {
    const PlacementWatch* watch = PlacementWatch::existing(window);
    return watch != nullptr && watch->hasAskedSize();
}

QSize fittedSize(const QWidget& window, QSize wanted) {
    const QScreen* screen = monitorOf(window);
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return wanted;
    }
    return fittedContentOn(window, *screen, wanted, expectedDecoration(window));
}

void fitOnScreen(QWidget& window, QSize wanted) {
    PlacementWatch::of(window).placeFitted(wanted);
}

void setMainWindow(QWidget* window) {
    mainWindow() = window;
}

void keepOverParent(QWidget& dialog) {
    QWidget* parent = dialog.parentWidget();
    if (parent == nullptr) {
        return;
    }
    PlacementWatch::of(dialog).placeOverParent(*parent->window());
}

void whenShown(QWidget& window, QObject& context, std::function<void()> shown) {
    PlacementWatch::whenShown(window, context, std::move(shown));
}

} // namespace WindowPlacement
