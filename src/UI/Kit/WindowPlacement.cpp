#include "UI/Kit/WindowPlacement.h"

#include "UI/Kit/WindowFrameAutosave.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace {

const QScreen* screenOf(const QWidget& window) {
    if (const QScreen* own = window.screen()) {
        return own;
    }
    return QGuiApplication::primaryScreen();
}

QPointer<QWidget>& mainWindow() {
    static QPointer<QWidget> window;
    return window;
}

// The monitor a window on the screen lies on: the one under the middle of its frame, else the
// one it was made for.
QScreen* monitorOf(const QWidget& window) {
    if (QScreen* under = QGuiApplication::screenAt(window.frameGeometry().center())) {
        return under;
    }
    return window.screen();
}

// Where a window opens that has no frame of its own to go back to: the main window on the
// primary monitor, every other window on the main window's monitor, where the user works.
QScreen* homeScreenOf(const QWidget& window) {
    const QWidget* main = mainWindow();
    if (main != nullptr && main != &window && main->isVisible()) {
        if (QScreen* screen = monitorOf(*main)) {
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

QMargins decorationOf(const QWidget& window) {
    const QRect frame = window.frameGeometry();
    const QRect content = window.geometry();
    return QMargins(content.left() - frame.left(), content.top() - frame.top(),
                    frame.right() - content.right(), frame.bottom() - content.bottom());
}

bool isFramed(const QWidget& window) {
    return window.isVisible() && window.frameGeometry() != window.geometry();
}

// The frame the desktop puts around the window: its own once it has one; before that the one
// around another of the program's windows (the desktop frames them alike); none when no window
// has one yet.
QMargins expectedDecoration(const QWidget& window) {
    if (isFramed(window)) {
        return decorationOf(window);
    }
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = other->windowType();
        if (other != &window && (type == Qt::Window || type == Qt::Dialog) && isFramed(*other)) {
            return decorationOf(*other);
        }
    }
    return {};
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

void applyFrame(QWidget& window, const QRect& frame, const QMargins& decoration) {
    const QSize content = frame.size().shrunkBy(decoration);
    if (window.size() != content) {
        window.resize(content);
    }
    // A window's position is that of its frame, also before the desktop has framed it.
    if (window.frameGeometry().topLeft() != frame.topLeft()) {
        window.move(frame.topLeft());
    }
}

// Along one axis: where a frame of `content` with `before` and `after` of decoration starting at
// `at` goes so that its pixels lie on those of the area.
int keptAlong(int at, int content, int before, int after, int start, int extent,
              const PixelAxis& axis) {
    at = std::clamp(at, start, std::max(start, start + extent - (content + before + after)));
    return axis.keptOn(at, axis.pixels(content) + axis.mostPixels(before) + axis.mostPixels(after),
                       start, extent);
}

// Where the window's frame goes when it is to begin at `wanted`: wholly on the available area
// of `screen` (by default its own), its top left corner on it where the frame is larger.
QPoint keptOnScreen(const QWidget& window, QPoint wanted, const QScreen* screen = nullptr) {
    if (screen == nullptr) {
        screen = screenOf(window);
    }
    if (screen == nullptr) {
        return wanted;
    }
    const QRect available = screen->availableGeometry();
    const QMargins decoration = expectedDecoration(window);
    return QPoint(keptAlong(wanted.x(), window.width(), decoration.left(), decoration.right(),
                            available.left(), available.width(), horizontalOf(*screen)),
                  keptAlong(wanted.y(), window.height(), decoration.top(), decoration.bottom(),
                            available.top(), available.height(), verticalOf(*screen)));
}

void fitAndCentre(QWidget& window, QSize wanted, const QScreen* screen) {
    if (screen == nullptr) {
        return;
    }
    const QMargins decoration = expectedDecoration(window);
    applyFrame(window,
               fittedFrameOn(*screen, wanted.boundedTo(window.maximumSize()), minimumOf(window),
                             decoration),
               decoration);
}

// Places a window once more when the desktop has framed it, should its frame differ from the one
// it was placed with: a window still as it was centred is centred again with its own frame; a
// window put at a remembered frame that no longer fits is fitted and centred; one that someone
// has sized or moved since is only fitted where it stands. Without a desktop that frames windows
// nothing changes. Once, for the window's first showing.
class PlacementWatch : public QObject {
public:
    enum class Kind { centred, restored };

    PlacementWatch(QWidget& window, Kind kind)
        : QObject(&window)
        , m_window(&window)
        , m_kind(kind)
        , m_placedSize(window.size())
        , m_placedAt(window.frameGeometry().topLeft()) {
        window.installEventFilter(this);
        // The desktop sends no event of its own when it frames a window whose content stays
        // where it was; a look now and then finds it.
        m_poll.setInterval(50);
        connect(&m_poll, &QTimer::timeout, this, &PlacementWatch::look);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window) {
            switch (event->type()) {
            case QEvent::Show:
                if (!m_poll.isActive()) {
                    m_shownTimer.start();
                    m_poll.start();
                }
                break;
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::WindowActivate:
                look();
                break;
            default:
                break;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void look() {
        if (!m_window || !m_window->isVisible() || !m_shownTimer.isValid()) {
            return;
        }
        if (isFramed(*m_window)) {
            // Placing the window sends events of its own that come back here.
            m_window->removeEventFilter(this);
            m_poll.stop();
            place();
            finish();
        } else if (m_shownTimer.elapsed() > framingLimitMs) {
            finish();
        }
    }

    void place() {
        QWidget& window = *m_window;
        const QScreen* screen = screenOf(window);
        if (screen == nullptr) {
            return;
        }
        const QMargins decoration = decorationOf(window);
        // The desktop puts the frame where the window was, or the content there.
        const bool asPlaced = window.size() == m_placedSize &&
                              (window.frameGeometry().topLeft() - m_placedAt).manhattanLength() <=
                                  decoration.left() + decoration.top();
        // Shrunk, if at all, only where the window does not fit: its size now is what it asks.
        const QRect fitted = fittedFrameOn(*screen, window.size(), minimumOf(window), decoration);
        if (m_kind == Kind::centred && asPlaced) {
            applyFrame(window, fitted, decoration);
            return;
        }
        if (WindowPlacement::fits(window.geometry(), decoration, screen->availableGeometry())) {
            return;
        }
        if (m_kind == Kind::restored) {
            applyFrame(window, fitted, decoration);
            return;
        }
        window.resize(fitted.size().shrunkBy(decoration));
        WindowPlacement::keepOnScreen(window);
    }

    void finish() {
        m_poll.stop();
        if (m_window) {
            m_window->removeEventFilter(this);
        }
        deleteLater();
    }

    // A desktop that frames windows does so as it shows them; on a busy machine that can take a
    // few seconds.
    static constexpr qint64 framingLimitMs = 10000;

    QPointer<QWidget> m_window;
    const Kind m_kind;
    const QSize m_placedSize;
    const QPoint m_placedAt;
    QTimer m_poll;
    QElapsedTimer m_shownTimer;
};

// How long a window keeps its place and size before the desktop is taken to have done with it.
constexpr int settledAfterMs = 300;

// Fits a window again, once the desktop has framed and placed it, should its frame be off its
// monitor's available area: a window is fitted first with the frame it is expected to get, and
// the desktop may frame it otherwise or move it afterwards. One a window.
class FitWatch : public QObject {
public:
    explicit FitWatch(QWidget& window)
        : QObject(&window)
        , m_window(&window) {
        setObjectName(QStringLiteral("WindowPlacementFitWatch"));
        window.installEventFilter(this);
        m_poll.setInterval(100);
        connect(&m_poll, &QTimer::timeout, this, [this] { look(); });
        m_quiet.setSingleShot(true);
        m_quiet.setInterval(settledAfterMs);
        connect(&m_quiet, &QTimer::timeout, this, &FitWatch::settled);
    }

    static FitWatch& of(QWidget& window) {
        auto* watch = window.findChild<FitWatch*>(QStringLiteral("WindowPlacementFitWatch"),
                                                  Qt::FindDirectChildrenOnly);
        return watch != nullptr ? *watch : *new FitWatch(window);
    }

    void watch(QSize wanted) {
        m_wanted = wanted;
        m_since.start();
        m_poll.start();
        look();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window && m_poll.isActive()) {
            const QEvent::Type type = event->type();
            if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show) {
                look(true);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool fitsNow() const {
        const QScreen* screen = monitorOf(*m_window);
        return screen == nullptr ||
               WindowPlacement::fits(m_window->geometry(), decorationOf(*m_window),
                                     screen->availableGeometry());
    }

    bool placeable() const {
        return m_window && m_window->isVisible() && isFramed(*m_window) &&
               (m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) == 0;
    }

    // The fit waits until the framed window has kept still: each change of it puts it off.
    void look(bool changed = false) {
        if (!m_window || m_since.elapsed() > settlingMs) {
            m_poll.stop();
            m_quiet.stop();
            return;
        }
        if (placeable() && (changed || !m_quiet.isActive())) {
            m_quiet.start();
        }
    }

    void settled() {
        if (!placeable()) {
            return;
        }
        QWidget& window = *m_window;
        if (!fitsNow()) {
            const QSize size = WindowPlacement::fittedSize(window, m_wanted);
            if (window.size() != size) {
                window.resize(size);
            }
            WindowPlacement::keepOnScreen(window);
        }
        if (fitsNow()) {
            // Done until the program asks for another size.
            m_poll.stop();
        }
    }

    // A desktop frames and places a window as it shows it; on a busy machine that can take a
    // few seconds.
    static constexpr qint64 settlingMs = 10000;

    QPointer<QWidget> m_window;
    QSize m_wanted;
    QTimer m_poll;
    QTimer m_quiet;
    QElapsedTimer m_since;
};

// Keeps a dialog over its window: centred on it when it is shown, when it changes size (a box
// sizes itself to its texts after it is shown) and whenever the window moves or changes size,
// wholly on the window's monitor, whichever monitor the dialog was made on. A modal dialog is
// also kept above its window: the desktop may stack a window that comes up after its dialog
// over it, and the window then looks frozen, so the dialog is raised and activated when it is
// shown, once it is framed, and whenever its window comes up or is activated.
class OverParentWatch : public QObject {
public:
    OverParentWatch(QWidget& dialog, QWidget& window)
        : QObject(&dialog)
        , m_dialog(&dialog)
        , m_window(&window) {
        dialog.installEventFilter(this);
        window.installEventFilter(this);
        watchNativeWindow();
        m_quiet.setSingleShot(true);
        m_quiet.setInterval(settledAfterMs);
        connect(&m_quiet, &QTimer::timeout, this, &OverParentWatch::settled);
        m_framePoll.setInterval(50);
        connect(&m_framePoll, &QTimer::timeout, this, &OverParentWatch::lookForFrame);
    }

    ~OverParentWatch() override {
        if (m_window) {
            m_window->removeEventFilter(this);
        }
        if (m_native) {
            m_native->removeEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (watched == m_window) {
            if (type == QEvent::Move || type == QEvent::Resize) {
                centre();
            } else if (type == QEvent::Show || type == QEvent::WindowActivate) {
                watchNativeWindow();
                bringForwardLater();
            }
        } else if (watched == m_native && m_native) {
            // The window comes on the screen, perhaps stacked over the dialog: once.
            if (type == QEvent::Expose && m_native->isExposed() && !m_windowExposed) {
                m_windowExposed = true;
                bringForwardLater();
            } else if (type == QEvent::Expose && !m_native->isExposed()) {
                m_windowExposed = false;
            }
        } else if (watched == m_dialog) {
            if (type == QEvent::Show) {
                m_framed = false;
                m_settled = false;
                m_shown.start();
                m_framePoll.start();
                centre();
                // The box lays itself out as it is shown, after this.
                QMetaObject::invokeMethod(this, &OverParentWatch::centre, Qt::QueuedConnection);
                bringForwardLater();
            } else if (type == QEvent::Resize) {
                centre();
            } else if (type == QEvent::Move) {
                lookForFrame();
            }
            if ((type == QEvent::Move || type == QEvent::Resize) && m_framed && !m_settled) {
                m_quiet.start();
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // The desktop tells of the frame it puts around the dialog apart from any move: a dialog
    // centred without its frame (its title bar above the content) is centred anew once the frame
    // is known, and again once it has kept still.
    void lookForFrame() {
        if (!m_dialog || !m_dialog->isVisible() || m_framed) {
            m_framePoll.stop();
            return;
        }
        if (isFramed(*m_dialog)) {
            m_framed = true;
            m_framePoll.stop();
            centre();
            bringForwardLater();
            m_quiet.start();
        } else if (m_shown.elapsed() > framingLimitMs) {
            m_framePoll.stop();
        }
    }

    void centre() {
        if (!m_dialog || !m_window || !m_dialog->isVisible()) {
            return;
        }
        QScreen* monitor = monitorOf(*m_window);
        if (monitor != nullptr && m_dialog->screen() != monitor) {
            m_dialog->setScreen(monitor);
        }
        QRect frame = m_dialog->frameGeometry();
        frame.moveCenter(m_window->geometry().center());
        // Over the window, but never off its monitor where the window is partly off it.
        const QPoint to = keptOnScreen(*m_dialog, frame.topLeft(), monitor);
        if (to != m_dialog->frameGeometry().topLeft()) {
            m_dialog->move(to);
        }
    }

    // Once the framed dialog has kept still: the desktop may have framed it anew as it took it
    // on, after the box sized itself to its texts.
    void settled() {
        if (!m_dialog || !m_dialog->isVisible() || m_settled) {
            return;
        }
        m_settled = true;
        centre();
    }

    // Once the events of the moment are through: the window system acts on a raise only for a
    // window it has on the screen.
    void bringForwardLater() {
        if (m_dialog && m_dialog->isModal()) {
            QMetaObject::invokeMethod(this, &OverParentWatch::bringForward, Qt::QueuedConnection);
        }
    }

    void bringForward() {
        if (!m_dialog || !m_dialog->isVisible() || !m_window || !m_window->isVisible()) {
            return;
        }
        // Of two alerts over one window, the one shown last takes the input and blocks the
        // other: only that one comes forward, or the alert in front would ignore every click and
        // key. Only one alert ever does, so no two bring each other forward.
        if (QApplication::activeModalWidget() != m_dialog) {
            return;
        }
        // Only while the window, an alert over it or nothing of the program's has the keyboard.
        const QWidget* active = QApplication::activeWindow();
        if (active != nullptr && active != m_window && active != m_dialog &&
            (active->parentWidget() == nullptr || active->parentWidget()->window() != m_window)) {
            return;
        }
        m_dialog->raise();
        m_dialog->activateWindow();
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
        native->installEventFilter(this);
    }

    QPointer<QWidget> m_dialog;
    QPointer<QWidget> m_window;
    QPointer<QWindow> m_native;
    bool m_framed = false;
    bool m_settled = false;
    bool m_windowExposed = false;
    QTimer m_quiet;
    QTimer m_framePoll;
    QElapsedTimer m_shown;
    // A desktop frames a dialog as it shows it; on a busy machine that can take a few seconds.
    static constexpr qint64 framingLimitMs = 10000;
};

void centreOn(QWidget& window, QSize wanted, QScreen* screen) {
    if (!window.isVisible()) {
        assignScreen(window, screen);
    }
    fitAndCentre(window, wanted, screen);
    // A window on the screen has its frame already.
    if (!window.isVisible()) {
        new PlacementWatch(window, PlacementWatch::Kind::centred);
    }
}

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
    const QPoint to = keptOnScreen(window, window.frameGeometry().topLeft(),
                                   window.isVisible() ? monitorOf(window) : nullptr);
    if (to != window.frameGeometry().topLeft()) {
        window.move(to);
    }
}

void centre(QWidget& window, QSize wanted) {
    // A window on the screen is centred where it is.
    centreOn(window, wanted, window.isVisible() ? monitorOf(window) : homeScreenOf(window));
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
    if (fits(content, expectedDecoration(window), screen->availableGeometry())) {
        assignScreen(window, screen);
        window.setGeometry(content);
        new PlacementWatch(window, PlacementWatch::Kind::restored);
    } else {
        centreOn(window, content.size(), screen);
    }
    return true;
}

QSize fittedSize(const QWidget& window, QSize wanted) {
    const QScreen* screen = monitorOf(window);
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return wanted;
    }
    const QMargins decoration = expectedDecoration(window);
    return fittedFrameOn(*screen, wanted.boundedTo(window.maximumSize()), minimumOf(window),
                         decoration)
        .size()
        .shrunkBy(decoration);
}

void fitOnScreen(QWidget& window, QSize wanted) {
    const QSize size = fittedSize(window, wanted);
    if (window.size() != size) {
        window.resize(size);
    }
    keepOnScreen(window);
    FitWatch::of(window).watch(wanted);
}

void setMainWindow(QWidget* window) {
    mainWindow() = window;
}

void keepOverParent(QWidget& dialog) {
    QWidget* parent = dialog.parentWidget();
    if (parent == nullptr) {
        return;
    }
    new OverParentWatch(dialog, *parent->window());
}

} // namespace WindowPlacement
