#include "UI/Kit/WindowSystemProbe.h"

#include <QGuiApplication>
#include <QWindow>
#include <cmath>
#include <cstdlib>
#include <memory>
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

// The atom by which window managers publish the frame they put around a window (EWMH), looked up
// once per connection.
xcb_atom_t frameExtentsAtom(xcb_connection_t* connection) {
    static xcb_connection_t* lookedUpFor = nullptr;
    static xcb_atom_t atom = noAtom;
    if (connection != lookedUpFor) {
        static constexpr char name[] = "_NET_FRAME_EXTENTS";
        const ReplyPointer<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, sizeof(name) - 1, name), nullptr));
        atom = reply ? reply->atom : noAtom;
        lookedUpFor = connection;
    }
    return atom;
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
    const xcb_atom_t atom = frameExtentsAtom(connection);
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

bool pointerButtonHeld() {
    xcb_connection_t* connection = x11Connection();
    if (connection == nullptr) {
        return false;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (screen == nullptr) {
        return false;
    }
    const ReplyPointer<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(connection, xcb_query_pointer(connection, screen->root), nullptr));
    constexpr uint16_t buttons =
        XCB_KEY_BUT_MASK_BUTTON_1 | XCB_KEY_BUT_MASK_BUTTON_2 | XCB_KEY_BUT_MASK_BUTTON_3;
    return reply && (reply->mask & buttons) != 0;
}

} // namespace WindowSystemProbe
