// A small window manager that is slow on purpose: it frames every window it is asked to map (a
// title bar and borders of its own, published as _NET_FRAME_EXTENTS), at once or a set time
// later, and answers the requests of the programs to move or resize their windows one at a time,
// each a set time after the one before. What a window manager on a busy machine does now and
// then, at every request: a program sees the answer to a request it made long ago arrive after a
// later one of its own, or its window shown long after it asked.
//
// Arguments: DELAY-MS [FRAME-DELAY-MS [STATE-DELAY-MS [ORDER]]]: the time each answer to a move
// or resize waits after the one before (0 answers at once), the time it takes to frame and show a
// window a program asks it to show (none: at once), and, where given, the time it takes to grant
// or end full screen or maximised (EWMH _NET_WM_STATE) after a program asks, also for a window
// shown with such a state asked: the window is shown in no state first, and its state said so
// (none: no such states at all), and a window is then framed where its content was asked to be,
// its content within. Full screen puts the window over the whole screen without a frame; a move or
// resize asked of a window in full screen is granted as asked, in full screen still, as KDE's
// window manager does. ORDER, where given, is the order in which a grant reaches the program:
//   said-late:MS  the window is put where the state puts it at once, and the state is said on the
//                 window MS later (a window manager that configures the window as it grants the
//                 state and writes its states in a later pass, descheduled in between);
//   stale         once the state is granted and said, a notice of where the window was before it
//                 (ICCCM's synthetic ConfigureNotify) follows, as a notice sent long ago and
//                 delivered late.
//
// It says on the root window (_ORSAN_WINDOW_MANAGER_LOG, one line each) what it was asked and
// did: "show W", "ask W fullscreen|maximised on|off", "grant W fullscreen|maximised on|off",
// "say W" (the states granted said late), "configure W WIDTHxHEIGHT+X+Y" (a program's request to
// move or resize its window, with what it asked; "?" for what it did not ask). Runs until the X
// server goes.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <sys/select.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int borderWidth = 3;
constexpr int titleHeight = 23;

bool takenByAnother = false;

int noteErrors(Display* display, XErrorEvent* error) {
    if (error->request_code == 2 && error->error_code == BadAccess) {
        // Another window manager holds the root window's redirection.
        takenByAnother = true;
    }
    (void)display;
    return 0;
}

struct Client {
    Window frame = None;
    // Where the client's content is, on the root window.
    int x = 0;
    int y = 0;
    int width = 1;
    int height = 1;
    // Granted states, and where the content was before the first of them.
    bool fullScreen = false;
    bool maximised = false;
    int windowedX = 0;
    int windowedY = 0;
    int windowedWidth = 1;
    int windowedHeight = 1;
};

enum class State { fullScreen, maximised };

// A state asked for a window, to be granted (or ended) when due.
struct StateChange {
    Window window;
    State state;
    bool on;
    Clock::time_point due;
};

struct Request {
    Window window;
    XConfigureRequestEvent event;
};

// The order in which a grant reaches the program (see above).
struct GrantOrder {
    // How long after it puts the window where a state puts it the window manager says the state.
    std::chrono::milliseconds saidLate{0};
    // A stale notice of the frame before the grant follows it.
    bool stale = false;
};

// The states of a window to be said on it when due.
struct Saying {
    Window window;
    Clock::time_point due;
};

class SlowWindowManager {
public:
    SlowWindowManager(Display* display, std::chrono::milliseconds delay,
                      std::chrono::milliseconds frameDelay,
                      std::optional<std::chrono::milliseconds> stateDelay, GrantOrder order)
        : m_display(display)
        , m_root(DefaultRootWindow(display))
        , m_delay(delay)
        , m_frameDelay(frameDelay)
        , m_stateDelay(stateDelay)
        , m_order(order) {}

    bool start() {
        XSetErrorHandler(noteErrors);
        XSelectInput(m_display, m_root, SubstructureRedirectMask | SubstructureNotifyMask);
        XSync(m_display, False);
        if (takenByAnother) {
            std::fprintf(stderr, "slow_window_manager: another window manager runs\n");
            return false;
        }
        announce();
        return true;
    }

    void run() {
        const int connection = ConnectionNumber(m_display);
        while (true) {
            while (XPending(m_display) > 0) {
                XEvent event;
                XNextEvent(m_display, &event);
                handle(event);
            }
            answerDueRequests();
            frameDueWindows();
            changeDueStates();
            sayDueStates();
            XFlush(m_display);
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(connection, &readable);
            Clock::time_point next = Clock::now() + std::chrono::milliseconds(20);
            if (!m_requests.empty()) {
                next = std::min(next, m_nextAnswer);
            }
            if (!m_framings.empty()) {
                next = std::min(next, m_framings.front().due);
            }
            if (!m_stateChanges.empty()) {
                next = std::min(next, m_stateChanges.front().due);
            }
            if (!m_sayings.empty()) {
                next = std::min(next, m_sayings.front().due);
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::microseconds>(next - Clock::now());
            const long micros = std::max<long>(0, static_cast<long>(left.count()));
            timeval wait{micros / 1000000, micros % 1000000};
            if (select(connection + 1, &readable, nullptr, nullptr, &wait) < 0) {
                return;
            }
        }
    }

private:
    Atom atom(const char* name) { return XInternAtom(m_display, name, False); }

    // Says on the root window that a window manager runs and what it does (EWMH).
    void announce() {
        Window check = XCreateSimpleWindow(m_display, m_root, -10, -10, 1, 1, 0, 0, 0);
        XChangeProperty(m_display, m_root, atom("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 32,
                        PropModeReplace, reinterpret_cast<unsigned char*>(&check), 1);
        XChangeProperty(m_display, check, atom("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 32,
                        PropModeReplace, reinterpret_cast<unsigned char*>(&check), 1);
        const std::string name = "slow_window_manager";
        XChangeProperty(m_display, check, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(name.data()),
                        static_cast<int>(name.size()));
        std::vector<Atom> supported{atom("_NET_SUPPORTED"), atom("_NET_SUPPORTING_WM_CHECK"),
                                    atom("_NET_FRAME_EXTENTS"), atom("_NET_CLIENT_LIST"),
                                    atom("_NET_WORKAREA")};
        if (m_stateDelay) {
            supported.insert(supported.end(),
                             {atom("_NET_WM_STATE"), atom("_NET_WM_STATE_FULLSCREEN"),
                              atom("_NET_WM_STATE_MAXIMIZED_VERT"),
                              atom("_NET_WM_STATE_MAXIMIZED_HORZ")});
        }
        XChangeProperty(m_display, m_root, atom("_NET_SUPPORTED"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(supported.data()),
                        static_cast<int>(supported.size()));
        XDeleteProperty(m_display, m_root, atom("_ORSAN_WINDOW_MANAGER_LOG"));
        const Screen* screen = DefaultScreenOfDisplay(m_display);
        long area[] = {0, 0, WidthOfScreen(screen), HeightOfScreen(screen)};
        XChangeProperty(m_display, m_root, atom("_NET_WORKAREA"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(area), 4);
        publishClients();
    }

    void publishClients() {
        std::vector<Window> windows;
        for (const auto& [window, client] : m_clients) {
            windows.push_back(window);
        }
        XChangeProperty(m_display, m_root, atom("_NET_CLIENT_LIST"), XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(windows.data()),
                        static_cast<int>(windows.size()));
    }

    void handle(XEvent& event) {
        switch (event.type) {
        case MapRequest:
            m_framings.push_back({event.xmaprequest.window, Clock::now() + m_frameDelay});
            break;
        case ClientMessage:
            if (m_stateDelay && event.xclient.message_type == atom("_NET_WM_STATE")) {
                stateAsked(event.xclient);
            }
            break;
        case ConfigureRequest:
            note("configure", event.xconfigurerequest.window, asked(event.xconfigurerequest));
            m_requests.push_back({event.xconfigurerequest.window, event.xconfigurerequest});
            if (m_requests.size() == 1) {
                m_nextAnswer = std::max(m_nextAnswer, Clock::now() + m_delay);
            }
            break;
        case UnmapNotify:
            if (event.xunmap.event == m_root) {
                break;
            }
            forget(event.xunmap.window, false);
            break;
        case DestroyNotify:
            forget(event.xdestroywindow.window, true);
            break;
        default:
            break;
        }
    }

    // Puts the window in a frame of its own, its content where the program asked it to be (the
    // program places its content, the gravity Qt asks for), and gives it the keyboard.
    void manage(Window window) {
        if (m_clients.count(window) != 0) {
            XMapWindow(m_display, window);
            return;
        }
        note("show", window);
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(m_display, window, &attributes)) {
            return;
        }
        Client client;
        client.x = attributes.x;
        client.y = attributes.y;
        client.width = attributes.width;
        client.height = attributes.height;
        if (m_stateDelay) {
            // As GNOME's and KDE's window managers do with a new window: its frame where the
            // program asked its content to be, the content within it.
            client.x += borderWidth;
            client.y += titleHeight;
        }
        XSetWindowAttributes frameAttributes;
        frameAttributes.background_pixel = 0x5a6e82;
        frameAttributes.event_mask = SubstructureRedirectMask | SubstructureNotifyMask;
        client.frame = XCreateWindow(
            m_display, m_root, client.x - borderWidth, client.y - titleHeight,
            static_cast<unsigned>(client.width + 2 * borderWidth),
            static_cast<unsigned>(client.height + titleHeight + borderWidth), 0, CopyFromParent,
            InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &frameAttributes);
        long extents[] = {borderWidth, borderWidth, titleHeight, borderWidth};
        XChangeProperty(m_display, window, atom("_NET_FRAME_EXTENTS"), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<unsigned char*>(extents), 4);
        XAddToSaveSet(m_display, window);
        XSelectInput(m_display, window, StructureNotifyMask);
        XReparentWindow(m_display, window, client.frame, borderWidth, titleHeight);
        XMapWindow(m_display, window);
        XMapWindow(m_display, client.frame);
        long state[] = {NormalState, None};
        XChangeProperty(m_display, window, atom("WM_STATE"), atom("WM_STATE"), 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(state), 2);
        XSetInputFocus(m_display, window, RevertToPointerRoot, CurrentTime);
        m_clients[window] = client;
        tellWhereItIs(window, client);
        publishClients();
        if (m_stateDelay) {
            // Shown in no state first, and said so; the states the window was shown with asked
            // for are granted when due.
            for (const State state : statesAskedAtShow(window)) {
                note("ask", window, nameOf(state) + " on");
                m_stateChanges.push_back({window, state, true, Clock::now() + *m_stateDelay});
            }
            publishStates(window, client);
        }
    }

    static std::string nameOf(State state) {
        return state == State::fullScreen ? "fullscreen" : "maximised";
    }

    // The line of what a program asked of its window's place and size.
    static std::string asked(const XConfigureRequestEvent& request) {
        const auto part = [&](unsigned long bit, int value) {
            return (request.value_mask & bit) != 0 ? std::to_string(value) : std::string("?");
        };
        return part(CWWidth, request.width) + "x" + part(CWHeight, request.height) + "+" +
               part(CWX, request.x) + "+" + part(CWY, request.y);
    }

    // One line of the log on the root window.
    void note(const std::string& what, Window window, const std::string& detail = {}) {
        char id[32];
        std::snprintf(id, sizeof id, "0x%lx", window);
        const std::string line = what + " " + id + (detail.empty() ? "" : " " + detail) + "\n";
        XChangeProperty(m_display, m_root, atom("_ORSAN_WINDOW_MANAGER_LOG"), atom("UTF8_STRING"),
                        8, PropModeAppend, reinterpret_cast<const unsigned char*>(line.data()),
                        static_cast<int>(line.size()));
    }

    std::vector<State> statesAskedAtShow(Window window) {
        std::vector<State> states;
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_display, window, atom("_NET_WM_STATE"), 0, 64, False, XA_ATOM,
                               &type, &format, &count, &after, &data) != Success ||
            data == nullptr) {
            return states;
        }
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        bool maximisedHorizontally = false;
        bool maximisedVertically = false;
        for (unsigned long i = 0; i < count; ++i) {
            if (atoms[i] == atom("_NET_WM_STATE_FULLSCREEN")) {
                states.push_back(State::fullScreen);
            }
            maximisedHorizontally =
                maximisedHorizontally || atoms[i] == atom("_NET_WM_STATE_MAXIMIZED_HORZ");
            maximisedVertically =
                maximisedVertically || atoms[i] == atom("_NET_WM_STATE_MAXIMIZED_VERT");
        }
        if (maximisedHorizontally && maximisedVertically) {
            states.push_back(State::maximised);
        }
        XFree(data);
        return states;
    }

    // EWMH: 0 takes the state away, 1 adds it, 2 toggles it; maximised is both of its atoms.
    void stateAsked(const XClientMessageEvent& message) {
        const Window window = message.window;
        const auto found = m_clients.find(window);
        if (found == m_clients.end()) {
            return;
        }
        for (int i = 1; i <= 2; ++i) {
            const Atom asked = static_cast<Atom>(message.data.l[i]);
            std::optional<State> state;
            if (asked == atom("_NET_WM_STATE_FULLSCREEN")) {
                state = State::fullScreen;
            } else if (asked == atom("_NET_WM_STATE_MAXIMIZED_VERT")) {
                state = State::maximised;
            } else {
                continue;
            }
            const bool now =
                *state == State::fullScreen ? found->second.fullScreen : found->second.maximised;
            const long action = message.data.l[0];
            const bool on = action == 2 ? !now : action == 1;
            note("ask", window, nameOf(*state) + (on ? " on" : " off"));
            m_stateChanges.push_back({window, *state, on, Clock::now() + *m_stateDelay});
        }
    }

    void changeDueStates() {
        while (!m_stateChanges.empty() && Clock::now() >= m_stateChanges.front().due) {
            const StateChange change = m_stateChanges.front();
            m_stateChanges.pop_front();
            const auto found = m_clients.find(change.window);
            if (found == m_clients.end()) {
                continue;
            }
            Client& client = found->second;
            bool& held = change.state == State::fullScreen ? client.fullScreen : client.maximised;
            if (held == change.on) {
                continue;
            }
            const Client before = client;
            if (change.on && !client.fullScreen && !client.maximised) {
                client.windowedX = client.x;
                client.windowedY = client.y;
                client.windowedWidth = client.width;
                client.windowedHeight = client.height;
            }
            held = change.on;
            const Screen* screen = DefaultScreenOfDisplay(m_display);
            if (client.fullScreen) {
                client.x = 0;
                client.y = 0;
                client.width = WidthOfScreen(screen);
                client.height = HeightOfScreen(screen);
            } else if (client.maximised) {
                client.x = borderWidth;
                client.y = titleHeight;
                client.width = WidthOfScreen(screen) - 2 * borderWidth;
                client.height = HeightOfScreen(screen) - titleHeight - borderWidth;
            } else {
                client.x = client.windowedX;
                client.y = client.windowedY;
                client.width = client.windowedWidth;
                client.height = client.windowedHeight;
            }
            note("grant", change.window, nameOf(change.state) + (change.on ? " on" : " off"));
            placeFrame(change.window, client);
            tellWhereItIs(change.window, client);
            if (m_order.saidLate.count() > 0) {
                m_sayings.push_back({change.window, Clock::now() + m_order.saidLate});
                continue;
            }
            publishStates(change.window, client);
            if (m_order.stale) {
                tellWhereItIs(change.window, before);
            }
        }
    }

    // The states granted a while ago, said on the window now.
    void sayDueStates() {
        while (!m_sayings.empty() && Clock::now() >= m_sayings.front().due) {
            const Saying saying = m_sayings.front();
            m_sayings.pop_front();
            const auto found = m_clients.find(saying.window);
            if (found != m_clients.end()) {
                note("say", saying.window);
                publishStates(saying.window, found->second);
            }
        }
    }

    // The frame around the content, none in full screen.
    void placeFrame(Window window, const Client& client) {
        const int border = client.fullScreen ? 0 : borderWidth;
        const int title = client.fullScreen ? 0 : titleHeight;
        XMoveResizeWindow(m_display, client.frame, client.x - border, client.y - title,
                          static_cast<unsigned>(client.width + 2 * border),
                          static_cast<unsigned>(client.height + title + border));
        XMoveResizeWindow(m_display, window, border, title, static_cast<unsigned>(client.width),
                          static_cast<unsigned>(client.height));
        long extents[] = {border, border, title, border};
        XChangeProperty(m_display, window, atom("_NET_FRAME_EXTENTS"), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<unsigned char*>(extents), 4);
    }

    void publishStates(Window window, const Client& client) {
        std::vector<Atom> states;
        if (client.fullScreen) {
            states.push_back(atom("_NET_WM_STATE_FULLSCREEN"));
        }
        if (client.maximised) {
            states.push_back(atom("_NET_WM_STATE_MAXIMIZED_VERT"));
            states.push_back(atom("_NET_WM_STATE_MAXIMIZED_HORZ"));
        }
        XChangeProperty(m_display, window, atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(states.data()),
                        static_cast<int>(states.size()));
    }

    // The window left the screen (it keeps living, and may be shown again) or is gone.
    void forget(Window window, bool gone) {
        const auto found = m_clients.find(window);
        if (found == m_clients.end()) {
            return;
        }
        if (!gone) {
            XReparentWindow(m_display, window, m_root, found->second.x, found->second.y);
            XRemoveFromSaveSet(m_display, window);
        }
        XDestroyWindow(m_display, found->second.frame);
        m_clients.erase(found);
        publishClients();
    }

    // ICCCM: a window manager that moves a window without a real move tells it where it is.
    void tellWhereItIs(Window window, const Client& client) {
        XConfigureEvent notify{};
        notify.type = ConfigureNotify;
        notify.display = m_display;
        notify.event = window;
        notify.window = window;
        notify.x = client.x;
        notify.y = client.y;
        notify.width = client.width;
        notify.height = client.height;
        notify.border_width = 0;
        notify.above = None;
        notify.override_redirect = False;
        XSendEvent(m_display, window, False, StructureNotifyMask,
                   reinterpret_cast<XEvent*>(&notify));
    }

    void frameDueWindows() {
        while (!m_framings.empty() && Clock::now() >= m_framings.front().due) {
            const Window window = m_framings.front().window;
            m_framings.pop_front();
            manage(window);
        }
    }

    // The requests one at a time, each the set time after the one before.
    void answerDueRequests() {
        while (!m_requests.empty() && Clock::now() >= m_nextAnswer) {
            const Request request = m_requests.front();
            m_requests.pop_front();
            answer(request);
            m_nextAnswer = Clock::now() + m_delay;
        }
    }

    void answer(const Request& request) {
        const XConfigureRequestEvent& asked = request.event;
        const auto found = m_clients.find(request.window);
        if (found == m_clients.end()) {
            // Not framed (yet): as asked.
            XWindowChanges changes;
            changes.x = asked.x;
            changes.y = asked.y;
            changes.width = asked.width;
            changes.height = asked.height;
            changes.border_width = asked.border_width;
            changes.sibling = asked.above;
            changes.stack_mode = asked.detail;
            XConfigureWindow(m_display, request.window, static_cast<unsigned>(asked.value_mask),
                             &changes);
            return;
        }
        Client& client = found->second;
        if (asked.value_mask & CWX) {
            client.x = asked.x;
        }
        if (asked.value_mask & CWY) {
            client.y = asked.y;
        }
        if (asked.value_mask & CWWidth) {
            client.width = std::max(1, asked.width);
        }
        if (asked.value_mask & CWHeight) {
            client.height = std::max(1, asked.height);
        }
        placeFrame(request.window, client);
        if (asked.value_mask & CWStackMode) {
            XRaiseWindow(m_display, client.frame);
        }
        tellWhereItIs(request.window, client);
    }

    Display* m_display;
    Window m_root;
    std::chrono::milliseconds m_delay;
    std::map<Window, Client> m_clients;
    std::deque<Request> m_requests;
    Clock::time_point m_nextAnswer = Clock::now();
    std::chrono::milliseconds m_frameDelay;
    // The windows to frame and show, and when.
    struct Framing {
        Window window;
        Clock::time_point due;
    };
    std::deque<Framing> m_framings;
    std::optional<std::chrono::milliseconds> m_stateDelay;
    std::deque<StateChange> m_stateChanges;
    GrantOrder m_order;
    std::deque<Saying> m_sayings;
};

// "said-late:MS" or "stale"; none where the text is neither.
std::optional<GrantOrder> grantOrderOf(const std::string& text) {
    const std::string saidLate = "said-late:";
    GrantOrder order;
    if (text == "stale") {
        order.stale = true;
        return order;
    }
    if (text.rfind(saidLate, 0) == 0 && text.size() > saidLate.size()) {
        order.saidLate = std::chrono::milliseconds(std::atoi(text.c_str() + saidLate.size()));
        return order;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    const std::optional<GrantOrder> order =
        argc == 5 ? grantOrderOf(argv[4]) : std::optional(GrantOrder{});
    if (argc < 2 || argc > 5 || !order) {
        std::fprintf(stderr, "usage: slow_window_manager DELAY-MS [FRAME-DELAY-MS [STATE-DELAY-MS "
                             "[said-late:MS|stale]]]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "slow_window_manager: no X server\n");
        return 1;
    }
    SlowWindowManager manager(
        display, std::chrono::milliseconds(std::atoi(argv[1])),
        std::chrono::milliseconds(argc >= 3 ? std::atoi(argv[2]) : 0),
        argc >= 4 ? std::optional(std::chrono::milliseconds(std::atoi(argv[3]))) : std::nullopt,
        *order);
    if (!manager.start()) {
        return 1;
    }
    manager.run();
    return 0;
}
