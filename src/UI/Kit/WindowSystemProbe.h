#pragma once

#include <QMargins>
#include <optional>
#include <vector>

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

// Whether a mouse button is held down, wherever the pointer is: a window moving then moves in
// the user's hand. False where the window system does not tell.
bool pointerButtonHeld();

// Whether the window manager takes requests to stack a window directly below or above another
// (EWMH _NET_RESTACK_WINDOW). False where the window system does not tell.
bool restacksOnRequest();
// Asks the window manager to stack `window` directly below `sibling`, as for the user. Nothing
// where the window system has no such request.
void restackBelow(const QWindow& window, const QWindow& sibling);
// Of the windows, the one stacked lowest on the screen (by the frames the window manager put them
// in); none where the window system does not tell or none of them is on the screen.
const QWindow* lowestStacked(const std::vector<const QWindow*>& windows);
// Marks the window as one that goes above the program's other windows as a whole (ICCCM: a
// window transient for the root window is transient for its group), or takes the mark away.
// The window system forgets it each time Qt shows the window.
void setAboveItsGroup(const QWindow& window, bool above);

} // namespace WindowSystemProbe
