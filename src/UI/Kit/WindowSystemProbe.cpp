#include "UI/Kit/WindowSystemProbe.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>
#include <QObject>
#include <QWindow>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>
#include <xcb/xcb.h>

namespace {

xcb_connection_t* x11Connection() {
    if (qGuiApp == nullptr) {
        return nullptr;
    }
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};

constexpr xcb_atom_t noAtom = XCB_ATOM_NONE;

template <typename Reply>
using ReplyPointer = std::unique_ptr<Reply, FreeReply>;

xcb_atom_t lookUp(xcb_connection_t* connection, std::string_view name) {
    const ReplyPointer<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.data()),
        nullptr));
    return reply ? reply->atom : noAtom;
}

// The atoms of the window managers' conventions (EWMH) this probe uses, looked up once per
// connection.
struct Atoms {
    xcb_atom_t frameExtents = noAtom;
    xcb_atom_t supported = noAtom;
    xcb_atom_t restackWindow = noAtom;
    xcb_atom_t state = noAtom;
    xcb_atom_t maximisedHorizontally = noAtom;
    xcb_atom_t maximisedVertically = noAtom;
    xcb_atom_t fullScreen = noAtom;
    xcb_atom_t above = noAtom;
    xcb_atom_t edgeConstraints = noAtom;
    xcb_atom_t clientListStacking = noAtom;
    xcb_atom_t activeWindow = noAtom;
};

const Atoms& atomsOf(xcb_connection_t* connection) {
    static xcb_connection_t* lookedUpFor = nullptr;
    static Atoms atoms;
    if (connection != lookedUpFor) {
        atoms.frameExtents = lookUp(connection, "_NET_FRAME_EXTENTS");
        atoms.supported = lookUp(connection, "_NET_SUPPORTED");
        atoms.restackWindow = lookUp(connection, "_NET_RESTACK_WINDOW");
        atoms.state = lookUp(connection, "_NET_WM_STATE");
        atoms.maximisedHorizontally = lookUp(connection, "_NET_WM_STATE_MAXIMIZED_HORZ");
        atoms.maximisedVertically = lookUp(connection, "_NET_WM_STATE_MAXIMIZED_VERT");
        atoms.fullScreen = lookUp(connection, "_NET_WM_STATE_FULLSCREEN");
        atoms.above = lookUp(connection, "_NET_WM_STATE_ABOVE");
        atoms.edgeConstraints = lookUp(connection, "_GTK_EDGE_CONSTRAINTS");
        atoms.clientListStacking = lookUp(connection, "_NET_CLIENT_LIST_STACKING");
        atoms.activeWindow = lookUp(connection, "_NET_ACTIVE_WINDOW");
        lookedUpFor = connection;
    }
    return atoms;
}

xcb_window_t rootOf(xcb_connection_t* connection) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    return screen != nullptr ? screen->root : xcb_window_t{XCB_WINDOW_NONE};
}

xcb_window_t idOf(const QWindow& window) {
    return static_cast<xcb_window_t>(window.winId());
}

// The window directly under the root window that holds the window: the frame the window manager
// put it in, or the window itself.
std::optional<xcb_window_t> topLevelOf(xcb_connection_t* connection, xcb_window_t window) {
    for (int depth = 0; depth < 8; ++depth) {
        const ReplyPointer<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
        if (!tree) {
            return std::nullopt;
        }
        if (tree->parent == tree->root) {
            return window;
        }
        window = tree->parent;
    }
    return std::nullopt;
}

int toPoints(quint32 pixels, double ratio) {
    return static_cast<int>(std::lround(pixels / ratio));
}

} // namespace

namespace WindowSystemProbe {

std::optional<QMargins> frameExtents(const QWindow& window) {
    xcb_connection_t* connection = x11Connection();
    if (connection == nullptr || window.handle() == nullptr) {
        const QMargins known = window.frameMargins();
        return known.isNull() ? std::nullopt : std::optional<QMargins>(known);
    }
    const xcb_atom_t atom = atomsOf(connection).frameExtents;
    if (atom == noAtom) {
        return std::nullopt;
    }
    const ReplyPointer<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, static_cast<xcb_window_t>(window.winId()), atom,
                         XCB_ATOM_CARDINAL, 0, 4),
        nullptr));
    if (!reply || reply->type != XCB_ATOM_CARDINAL || reply->format != 32 ||
        xcb_get_property_value_length(reply.get()) != 4 * 4) {
        return std::nullopt;
    }
    // Left, right, top, bottom, in the screen's pixels.
    const auto* extents = static_cast<const quint32*>(xcb_get_property_value(reply.get()));
    const double ratio = window.devicePixelRatio() > 0 ? window.devicePixelRatio() : 1.0;
    return QMargins(toPoints(extents[0], ratio), toPoints(extents[2], ratio),
                    toPoints(extents[1], ratio), toPoints(extents[3], ratio));
}

namespace {

// The window's EWMH states (_NET_WM_STATE) that fix its size.
void readStates(xcb_connection_t* connection, const Atoms& atoms, xcb_window_t window,
                DesktopStates& states) {
    if (atoms.state == noAtom) {
        return;
    }
    const ReplyPointer<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, atoms.state, XCB_ATOM_ATOM, 0, 64),
        nullptr));
    if (!reply || reply->type != XCB_ATOM_ATOM || reply->format != 32) {
        return;
    }
    const auto* held = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    for (int i = 0; i < count; ++i) {
        states.maximisedHorizontally =
            states.maximisedHorizontally || held[i] == atoms.maximisedHorizontally;
        states.maximisedVertically =
            states.maximisedVertically || held[i] == atoms.maximisedVertically;
        states.fullScreen = states.fullScreen || held[i] == atoms.fullScreen;
    }
}

// The edges a window manager has tiled the window against, where it says so: GNOME's writes the
// constraints of each edge as GTK reads them (_GTK_EDGE_CONSTRAINTS; per edge from the top,
// clockwise, a bit for an edge held against a monitor's edge or another window, then one for an
// edge the user may still move).
void readTiledEdges(xcb_connection_t* connection, const Atoms& atoms, xcb_window_t window,
                    DesktopStates& states) {
    if (atoms.edgeConstraints == noAtom) {
        return;
    }
    const ReplyPointer<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, window, atoms.edgeConstraints, XCB_ATOM_CARDINAL, 0, 1),
        nullptr));
    if (!reply || reply->type != XCB_ATOM_CARDINAL || reply->format != 32 ||
        xcb_get_property_value_length(reply.get()) != 4) {
        return;
    }
    const quint32 edges = *static_cast<const quint32*>(xcb_get_property_value(reply.get()));
    constexpr quint32 topTiled = 1U << 0;
    constexpr quint32 rightTiled = 1U << 2;
    constexpr quint32 bottomTiled = 1U << 4;
    constexpr quint32 leftTiled = 1U << 6;
    states.tiledHorizontally = (edges & (leftTiled | rightTiled)) != 0;
    states.tiledVertically = (edges & (topTiled | bottomTiled)) != 0;
}

} // namespace

DesktopStates desktopStates(const QWindow& window) {
    xcb_connection_t* connection = x11Connection();
    if (connection == nullptr || window.handle() == nullptr) {
        const Qt::WindowStates known = window.windowStates();
        const bool maximised = known.testFlag(Qt::WindowMaximized);
        DesktopStates states;
        states.maximisedHorizontally = maximised;
        states.maximisedVertically = maximised;
        states.fullScreen = known.testFlag(Qt::WindowFullScreen);
        return states;
    }
    const Atoms& atoms = atomsOf(connection);
    DesktopStates states;
    readStates(connection, atoms, idOf(window), states);
    readTiledEdges(connection, atoms, idOf(window), states);
    return states;
}

std::optional<QSize> sizeOnServer(const QWindow& window) {
    xcb_connection_t* connection = x11Connection();
    if (connection == nullptr || window.handle() == nullptr) {
        return std::nullopt;
    }
    const ReplyPointer<xcb_get_geometry_reply_t> reply(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, idOf(window)), nullptr));
    if (!reply) {
        return std::nullopt;
    }
    return QSize(reply->width, reply->height);
}

void askWhereItIs(const QWindow& window) {
    xcb_connection_t* connection = x11Connection();
    if (connection == nullptr || window.handle() == nullptr) {
        return;
    }
    // ICCCM 4.1.5: a window manager that neither moves nor resizes a window it was asked to
    // configure tells the program where the window is.
    xcb_configure_window(connection, idOf(window), 0, nullptr);
    xcb_flush(connection);
}

bool pointerButtonHeld() {
    xcb_connection_t* connection = x11Connection();
    if (connection == nullptr) {
        return false;
    }
    const xcb_window_t root = rootOf(connection);
    if (root == XCB_WINDOW_NONE) {
        return false;
    }
    const ReplyPointer<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr));
    constexpr uint16_t buttons =
        XCB_KEY_BUT_MASK_BUTTON_1 | XCB_KEY_BUT_MASK_BUTTON_2 | XCB_KEY_BUT_MASK_BUTTON_3;
    return reply && (reply->mask & buttons) != 0;
}

namespace {

// Whether the window manager that runs now says it takes _NET_RESTACK_WINDOW; another may have
// taken its place since the last time.
bool takesRestackRequests(xcb_connection_t* connection) {
    const Atoms& atoms = atomsOf(connection);
    if (atoms.supported == noAtom || atoms.restackWindow == noAtom) {
        return false;
    }
    const ReplyPointer<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, rootOf(connection), atoms.supported,
                                                XCB_ATOM_ATOM, 0, 4096),
                               nullptr));
    if (!reply || reply->type != XCB_ATOM_ATOM || reply->format != 32) {
        return false;
    }
    const auto* supported = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::find(supported, supported + count, atoms.restackWindow) != supported + count;
}

// An EWMH request about `window`, sent to the root window where the window manager takes it.
void sendClientMessage(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t type,
                       const std::array<uint32_t, 5>& data) {
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = window;
    request.type = type;
    std::copy(data.begin(), data.end(), request.data.data32);
    xcb_send_event(connection, 0, rootOf(connection),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&request));
}

} // namespace

void askToKeepAbove(const QWindow& window) {
    xcb_connection_t* connection = x11Connection();
    if (connection == nullptr || window.handle() == nullptr) {
        return;
    }
    const Atoms& atoms = atomsOf(connection);
    if (atoms.state == noAtom || atoms.above == noAtom) {
        return;
    }
    // EWMH: add the state, as the program itself asks it.
    sendClientMessage(connection, idOf(window), atoms.state, {1, atoms.above, 0, 1, 0});
    xcb_flush(connection);
}

void askToActivate(const QWindow& window) {
    xcb_connection_t* connection = x11Connection();
    if (connection == nullptr || window.handle() == nullptr) {
        return;
    }
    const Atoms& atoms = atomsOf(connection);
    if (atoms.activeWindow == noAtom) {
        return;
    }
    // EWMH: a pager's source, which a window manager takes as the user's own request, at the
    // current time.
    sendClientMessage(connection, idOf(window), atoms.activeWindow, {2, XCB_CURRENT_TIME, 0, 0, 0});
    xcb_flush(connection);
}

namespace {

// EWMH's request to stack `window` directly above or below `sibling`, asked as a pager asks it,
// for the user: a window manager may ignore a program's own.
void sendRestackRequest(xcb_connection_t* connection, xcb_window_t window, xcb_window_t sibling,
                        uint32_t mode) {
    sendClientMessage(connection, window, atomsOf(connection).restackWindow,
                      {2, sibling, mode, 0, 0});
}

// ICCCM 4.1.5: the window lies in the window manager's frame, whose sibling the other window is
// not; a program asks for a place in the stack by a configure request it sends the root window.
void sendConfigureRequest(xcb_connection_t* connection, xcb_window_t window, xcb_window_t sibling,
                          uint8_t mode) {
    xcb_configure_request_event_t request{};
    request.response_type = XCB_CONFIGURE_REQUEST;
    request.parent = rootOf(connection);
    request.window = window;
    request.sibling = sibling;
    request.stack_mode = mode;
    request.value_mask = XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE;
    xcb_send_event(connection, 0, rootOf(connection),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&request));
}

} // namespace

void stackAbove(const QWindow& window, const std::vector<const QWindow*>& above) {
    xcb_connection_t* connection = x11Connection();
    if (connection == nullptr || window.handle() == nullptr || above.empty() ||
        std::any_of(above.begin(), above.end(), [](const QWindow* each) {
            return each == nullptr || each->handle() == nullptr;
        })) {
        return;
    }
    if (takesRestackRequests(connection)) {
        // Window managers that take the request keep the keyboard where it is, and some place a
        // window below its sibling whatever the request says (fluxbox): the window goes below the
        // lowest of them.
        sendRestackRequest(connection, idOf(window), idOf(*above.front()), XCB_STACK_MODE_BELOW);
    } else {
        // A window manager that takes no such request may hand the keyboard on from a window a
        // program lowers while it has it (xfwm4 does): the others are raised over it instead,
        // each directly above the one below it.
        const QWindow* below = &window;
        for (const QWindow* each : above) {
            sendConfigureRequest(connection, idOf(*each), idOf(*below), XCB_STACK_MODE_ABOVE);
            below = each;
        }
    }
    xcb_flush(connection);
}

std::vector<const QWindow*> bottomToTop(const std::vector<const QWindow*>& windows) {
    xcb_connection_t* connection = x11Connection();
    if (connection == nullptr) {
        return {};
    }
    const ReplyPointer<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, rootOf(connection)), nullptr));
    if (!tree) {
        return {};
    }
    // The root window's children from the bottom of the stack to its top.
    const xcb_window_t* stacked = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    std::vector<std::pair<int, const QWindow*>> placed;
    for (const QWindow* window : windows) {
        if (window == nullptr || window->handle() == nullptr) {
            continue;
        }
        // A window the window manager has taken off the screen (minimised) has no place there,
        // whatever the toolkit has yet to hear of it.
        const ReplyPointer<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(
                connection, xcb_get_window_attributes(connection, idOf(*window)), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
            continue;
        }
        const std::optional<xcb_window_t> top = topLevelOf(connection, idOf(*window));
        if (!top) {
            continue;
        }
        const int place = static_cast<int>(std::find(stacked, stacked + count, *top) - stacked);
        if (place < count) {
            placed.emplace_back(place, window);
        }
    }
    std::sort(placed.begin(), placed.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<const QWindow*> ordered;
    ordered.reserve(placed.size());
    for (const auto& [place, window] : placed) {
        ordered.push_back(window);
    }
    return ordered;
}

namespace {

// Hears the notices of the root window's properties that the toolkit has asked the X server for
// (it watches the work area there), and tells of each change of the stacking list.
class RestackWatch final : public QObject, public QAbstractNativeEventFilter {
public:
    RestackWatch(QObject& context, std::function<void()> restacked, xcb_window_t root,
                 xcb_atom_t stacking)
        : QObject(&context)
        , m_restacked(std::move(restacked))
        , m_root(root)
        , m_stacking(stacking) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    ~RestackWatch() override {
        if (QCoreApplication* application = QCoreApplication::instance()) {
            application->removeNativeEventFilter(this);
        }
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != QByteArrayLiteral("xcb_generic_event_t")) {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & ~0x80) != XCB_PROPERTY_NOTIFY) {
            return false;
        }
        const auto* notice = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (notice->window == m_root && notice->atom == m_stacking && m_restacked) {
            m_restacked();
        }
        return false;
    }

private:
    const std::function<void()> m_restacked;
    const xcb_window_t m_root;
    const xcb_atom_t m_stacking;
};

} // namespace

void onRestacked(QObject& context, std::function<void()> restacked) {
    xcb_connection_t* connection = x11Connection();
    if (connection == nullptr) {
        return;
    }
    const xcb_atom_t stacking = atomsOf(connection).clientListStacking;
    const xcb_window_t root = rootOf(connection);
    if (stacking == noAtom || root == XCB_WINDOW_NONE) {
        return;
    }
    new RestackWatch(context, std::move(restacked), root, stacking);
}

} // namespace WindowSystemProbe
