#pragma once

#include <QMargins>
#include <QSize>
#include <functional>
#include <optional>
#include <vector>

class QObject;
class QWindow;

// What the window system says of a window at this moment, where Qt keeps only what it last
// heard, and the few requests to the window manager Qt makes none of. Under X11 Qt learns the frame
// a window manager puts around a window only with the window's next move, and hears nothing of a
// drag by the title bar but the moves it makes: a window framed after its last move looks unframed,
// and a drag looks like the desktop placing the window. Other window systems: what Qt knows.
//
// Main thread only.
namespace WindowSystemProbe {

// The frame the window manager has put around the window, in the window's points: none while it
// has put none (the window is not yet managed, or no window manager runs).
std::optional<QMargins> frameExtents(const QWindow& window);

// The states the window manager holds the window in now that fix its size along an axis: maximised
// across or down (each on its own, as a desktop keeps a window maximised one way), tiled against an
// edge across or down (a window tiled to the left half of a monitor is held both ways: against the
// monitor's left edge and maximised down), and full screen.
struct DesktopStates {
    bool maximisedHorizontally = false;
    bool maximisedVertically = false;
    bool tiledHorizontally = false;
    bool tiledVertically = false;
    bool fullScreen = false;
    bool operator==(const DesktopStates&) const = default;
};
// As the window system holds them (under X11 the window's EWMH _NET_WM_STATE, which Qt reads as
// maximised only when both ways are, and the tiled edges where the window manager says them);
// elsewhere what Qt knows. A tile a window manager keeps to itself is not known: KDE's says
// nothing of one under X11.
DesktopStates desktopStates(const QWindow& window);

// The size of the window's content as the X server holds it now, in the screen's pixels; none
// where the window system does not tell. What the toolkit holds may be older: it takes the size
// from the last notice the window manager sent, and a notice sent long ago may arrive late.
std::optional<QSize> sizeOnServer(const QWindow& window);
// Asks the window manager to say where the window is and how large, asking it to change nothing.
// Nothing where the window system has no such request.
void askWhereItIs(const QWindow& window);

// Whether a mouse button is held down, wherever the pointer is: a window moving then moves in
// the user's hand. False where the window system does not tell.
bool pointerButtonHeld();

// Asks the window manager to keep the window above the windows of other programs (EWMH's
// _NET_WM_STATE_ABOVE) again: one that dropped the state as the window left the screen takes it
// anew, one that holds it changes nothing. Nothing where the window system has no such request.
void askToKeepAbove(const QWindow& window);

// Asks the window manager to bring the window forward with the keyboard as for the user's own turn
// to it: EWMH's _NET_ACTIVE_WINDOW with a pager's source, as a taskbar asks it. A window manager
// gives the keyboard to a window its program asks for only while the user does not type in
// another window (fluxbox), or keeps such a window under one in full screen; the user who typed a
// command to open a window has turned to it. Nothing where the window system has no such request.
void askToActivate(const QWindow& window);

// Asks the window manager to stack `above` (from the bottom up) over `window`, in their order, as
// for the user and leaving the keyboard where it is: where it takes EWMH's _NET_RESTACK_WINDOW,
// `window` directly below the lowest of them, as a pager asks it; else, through the request ICCCM
// gives a program whose window the window manager has framed, each of them directly above the one
// below it. Nothing where the window system has no such request.
void stackAbove(const QWindow& window, const std::vector<const QWindow*>& above);
// Of the windows, those on the screen in the order they are stacked there, from the bottom up
// (by the frames the window manager put them in); none where the window system does not tell.
std::vector<const QWindow*> bottomToTop(const std::vector<const QWindow*>& windows);
// Calls `restacked` each time the window manager says it has stacked the windows on the screen
// anew (under X11 EWMH's _NET_CLIENT_LIST_STACKING on the root window), for as long as `context`
// lives: also where it lifts a window a while after the notices of the user's turning to it. It
// is called as the notice arrives, amid the toolkit's handling of it: it should only queue its
// work. Nothing where the window system does not say.
void onRestacked(QObject& context, std::function<void()> restacked);

} // namespace WindowSystemProbe
