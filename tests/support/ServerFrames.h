#pragma once

// Windows as the X server and the window manager hold them, read with xwininfo and xprop, in the
// screen's pixels: where a window's content is, the frame the window manager put around it, the
// work area, and the order in which the windows are stacked.

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMargins>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QScreen>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>
#include <xcb/xcb.h>

namespace ServerFrames {

inline QString output(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(5000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The window ids of an xprop line: "_NET_CLIENT_LIST_STACKING(WINDOW): window id # 0x1a00007,
// 0x1c00003".
inline std::vector<qulonglong> windowIds(const QString& line) {
    std::vector<qulonglong> numbers;
    const qsizetype equals = line.indexOf(u'#');
    if (equals < 0) {
        return numbers;
    }
    for (const QString& part : line.mid(equals + 1).split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const qulonglong number = part.trimmed().toULongLong(&ok, 0);
        if (ok) {
            numbers.push_back(number);
        }
    }
    return numbers;
}

// The numbers after "=" of an xprop line: "_NET_FRAME_EXTENTS(CARDINAL) = 1, 1, 20, 1".
inline std::vector<int> propertyNumbers(const QString& line) {
    std::vector<int> numbers;
    const qsizetype equals = line.indexOf(u'=');
    if (equals < 0) {
        return numbers;
    }
    for (const QString& part : line.mid(equals + 1).split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int number = part.trimmed().toInt(&ok);
        if (ok) {
            numbers.push_back(number);
        }
    }
    return numbers;
}

// A window's content and the frame the window manager has put around it.
struct ServerFrame {
    QRect content;
    QMargins decoration;
    QRect frame() const { return content.marginsAdded(decoration); }
    bool operator==(const ServerFrame&) const = default;
};

inline std::optional<ServerFrame> serverFrame(const QWidget& window) {
    const QString id = QString::number(window.winId());
    const QString info = output(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
    const auto number = [&](const char* label) -> std::optional<int> {
        const QRegularExpression pattern(QRegularExpression::escape(QLatin1String(label)) +
                                         QStringLiteral(":\\s*(-?\\d+)"));
        const QRegularExpressionMatch match = pattern.match(info);
        if (!match.hasMatch()) {
            return std::nullopt;
        }
        return match.captured(1).toInt();
    };
    const auto x = number("Absolute upper-left X");
    const auto y = number("Absolute upper-left Y");
    const auto width = number("Width");
    const auto height = number("Height");
    if (!x || !y || !width || !height) {
        return std::nullopt;
    }
    const std::vector<int> extents =
        propertyNumbers(output(QStringLiteral("xprop"),
                               {QStringLiteral("-id"), id, QStringLiteral("_NET_FRAME_EXTENTS")}));
    ServerFrame frame{QRect(*x, *y, *width, *height), {}};
    if (extents.size() == 4) {
        frame.decoration = QMargins(extents[0], extents[2], extents[1], extents[3]);
    }
    return frame;
}

// The frame once the window manager has framed the window and nothing moves it any more.
inline std::optional<ServerFrame> settledFrame(const QWidget& window) {
    std::optional<ServerFrame> last;
    int still = 0;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 15000) {
        QTest::qWait(150);
        const std::optional<ServerFrame> now = serverFrame(window);
        if (now && now->decoration.top() > 0 && now == last) {
            if (++still >= 3) {
                return now;
            }
        } else {
            still = 0;
        }
        last = now;
    }
    return last;
}

// The screen's area that windows may take, as the window manager publishes it.
inline QRect workArea() {
    const std::vector<int> numbers = propertyNumbers(output(
        QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")}));
    if (numbers.size() >= 4) {
        return QRect(numbers[0], numbers[1], numbers[2], numbers[3]);
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    return QRect(QPoint(), screen->geometry().size() * screen->devicePixelRatio());
}

// The managed windows from the bottom of the stack to its top, as the window manager stacks them.
inline std::vector<qulonglong> stackingOrder() {
    return windowIds(
        output(QStringLiteral("xprop"),
               {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")}));
}

// Where the window lies in the stack, 0 at the bottom; none when it is not managed.
inline std::optional<int> stackingPlace(const QWidget& window,
                                        const std::vector<qulonglong>& order) {
    for (size_t i = 0; i < order.size(); ++i) {
        if (order[i] == static_cast<qulonglong>(window.winId())) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

// The windows directly under the root window as the X server itself stacks them, from the bottom
// to the top: a window manager that frames windows puts each in a frame of its own there. What a
// window manager publishes of its order (_NET_CLIENT_LIST_STACKING) may leave out how it stacks
// the windows that belong to another.
inline std::vector<qulonglong> serverStacking() {
    std::vector<qulonglong> topFirst;
    static const QRegularExpression child(QStringLiteral("^\\s+(0x[0-9a-fA-F]+)\\s"));
    bool inChildren = false;
    for (const QString& line :
         output(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")})
             .split(u'\n')) {
        if (line.contains(QStringLiteral("children:")) || line.contains(QStringLiteral("child:"))) {
            inChildren = true;
            continue;
        }
        const QRegularExpressionMatch match = child.match(line);
        if (inChildren && match.hasMatch()) {
            topFirst.push_back(match.captured(1).toULongLong(nullptr, 16));
        }
    }
    // xwininfo names the topmost first.
    return {topFirst.rbegin(), topFirst.rend()};
}

// The window directly under the root window that holds the window: the frame the window manager
// put it in, or the window itself.
inline std::optional<qulonglong> topLevelWindow(qulonglong id) {
    static const QRegularExpression parent(QStringLiteral("Parent window id: (0x[0-9a-fA-F]+)"));
    static const QRegularExpression root(QStringLiteral("Root window id: (0x[0-9a-fA-F]+)"));
    for (int depth = 0; depth < 8; ++depth) {
        const QString info =
            output(QStringLiteral("xwininfo"),
                   {QStringLiteral("-id"), QStringLiteral("0x") + QString::number(id, 16),
                    QStringLiteral("-children")});
        const QRegularExpressionMatch up = parent.match(info);
        const QRegularExpressionMatch top = root.match(info);
        if (!up.hasMatch() || !top.hasMatch()) {
            return std::nullopt;
        }
        const qulonglong above = up.captured(1).toULongLong(nullptr, 16);
        if (above == top.captured(1).toULongLong(nullptr, 16)) {
            return id;
        }
        id = above;
    }
    return std::nullopt;
}

// Where the window's frame lies in the server's stacking, 0 at the bottom; none when it is not
// there.
inline std::optional<int> serverStackingPlace(const QWidget& window,
                                              const std::vector<qulonglong>& order) {
    const std::optional<qulonglong> frame = topLevelWindow(static_cast<qulonglong>(window.winId()));
    if (!frame) {
        return std::nullopt;
    }
    for (size_t i = 0; i < order.size(); ++i) {
        if (order[i] == *frame) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

// Asks the window manager to add (or take away) the states of the window, as for the user's click
// on its title bar or a pager (EWMH _NET_WM_STATE with the pager's source), e.g.
// "_NET_WM_STATE_MAXIMIZED_VERT" and "_NET_WM_STATE_MAXIMIZED_HORZ".
inline void askState(const QWidget& window, bool add, const char* first,
                     const char* second = nullptr) {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr) {
        return;
    }
    const auto atom = [&](const char* name) {
        if (name == nullptr) {
            return xcb_atom_t{XCB_ATOM_NONE};
        }
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t found = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return found;
    };
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = static_cast<xcb_window_t>(window.winId());
    request.type = atom("_NET_WM_STATE");
    request.data.data32[0] = add ? 1 : 0;
    request.data.data32[1] = atom(first);
    request.data.data32[2] = atom(second);
    request.data.data32[3] = 2;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&request));
    xcb_flush(connection);
}

inline xcb_connection_t* ownConnection() {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

// As topLevelWindow, asked of the X server over the program's own connection: quick enough to
// be asked again and again while waiting.
inline std::optional<qulonglong> topLevelOnServer(qulonglong id) {
    xcb_connection_t* connection = ownConnection();
    if (connection == nullptr) {
        return std::nullopt;
    }
    auto window = static_cast<xcb_window_t>(id);
    for (int depth = 0; depth < 8; ++depth) {
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
        if (tree == nullptr) {
            return std::nullopt;
        }
        const xcb_window_t parent = tree->parent;
        const xcb_window_t root = tree->root;
        std::free(tree);
        if (window == root) {
            return std::nullopt;
        }
        if (parent == root) {
            return window;
        }
        window = parent;
    }
    return std::nullopt;
}

// The window directly under the root window that holds the X server's input focus (the frame of
// the window the keys go to); none when no window holds it.
inline std::optional<qulonglong> focusedTopLevel() {
    xcb_connection_t* connection = ownConnection();
    if (connection == nullptr) {
        return std::nullopt;
    }
    xcb_get_input_focus_reply_t* reply =
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    if (reply == nullptr) {
        return std::nullopt;
    }
    const xcb_window_t focus = reply->focus;
    std::free(reply);
    // None, or PointerRoot: the keys go to no window of their own.
    if (focus == XCB_WINDOW_NONE || focus == XCB_INPUT_FOCUS_POINTER_ROOT) {
        return std::nullopt;
    }
    return topLevelOnServer(focus);
}

inline QString rectText(const QRect& rect) {
    return QStringLiteral("%1,%2 %3 × %4")
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height());
}

} // namespace ServerFrames
