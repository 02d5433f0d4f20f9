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
#include <algorithm>
#include <cmath>

namespace {

const QScreen* screenOf(const QWidget& window) {
    if (const QScreen* own = window.screen()) {
        return own;
    }
    return QGuiApplication::primaryScreen();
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

// Where the window's frame goes when it is to begin at `wanted`: wholly on its screen's
// available area, its top left corner on it where the frame is larger.
QPoint keptOnScreen(const QWidget& window, QPoint wanted) {
    const QScreen* screen = screenOf(window);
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

void fitAndCentre(QWidget& window, QSize wanted) {
    const QScreen* screen = screenOf(window);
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

// Centres a dialog over its window when it is shown, once more when the desktop has framed it,
// and whenever the window moves or changes size.
class OverParentWatch : public QObject {
public:
    OverParentWatch(QWidget& dialog, QWidget& window)
        : QObject(&dialog)
        , m_dialog(&dialog)
        , m_window(&window) {
        dialog.installEventFilter(this);
        window.installEventFilter(this);
    }

    ~OverParentWatch() override {
        if (m_window) {
            m_window->removeEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (watched == m_window && (type == QEvent::Move || type == QEvent::Resize)) {
            centre();
        } else if (watched == m_dialog) {
            if (type == QEvent::Show) {
                m_framed = false;
                centre();
            } else if ((type == QEvent::Move || type == QEvent::Resize) && !m_framed &&
                       isFramed(*m_dialog)) {
                m_framed = true;
                centre();
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void centre() {
        if (!m_dialog || !m_window || !m_dialog->isVisible()) {
            return;
        }
        QRect frame = m_dialog->frameGeometry();
        frame.moveCenter(m_window->geometry().center());
        // Over the window, but never off the screen where the window is partly off it.
        const QPoint to = keptOnScreen(*m_dialog, frame.topLeft());
        if (to != m_dialog->frameGeometry().topLeft()) {
            m_dialog->move(to);
        }
    }

    QPointer<QWidget> m_dialog;
    QPointer<QWidget> m_window;
    bool m_framed = false;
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
    const QPoint to = keptOnScreen(window, window.frameGeometry().topLeft());
    if (to != window.frameGeometry().topLeft()) {
        window.move(to);
    }
}

void centre(QWidget& window, QSize wanted) {
    fitAndCentre(window, wanted);
    // A window on the screen has its frame already.
    if (!window.isVisible()) {
        new PlacementWatch(window, PlacementWatch::Kind::centred);
    }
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
    const QScreen* screen = QGuiApplication::screenAt(content.center());
    if (screen == nullptr) {
        screen = screenOf(window);
    }
    if (screen != nullptr &&
        fits(content, expectedDecoration(window), screen->availableGeometry())) {
        window.setGeometry(content);
        new PlacementWatch(window, PlacementWatch::Kind::restored);
    } else {
        centre(window, content.size());
    }
    return true;
}

void keepOverParent(QWidget& dialog) {
    QWidget* parent = dialog.parentWidget();
    if (parent == nullptr) {
        return;
    }
    new OverParentWatch(dialog, *parent->window());
}

} // namespace WindowPlacement
