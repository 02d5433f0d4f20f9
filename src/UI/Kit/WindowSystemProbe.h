#pragma once

#include <QMargins>
#include <optional>

class QWindow;

// What the window system says of a window at this moment, where Qt keeps only what it last
// heard. Under X11 Qt learns the frame a window manager puts around a window only with the
// window's next move, and hears nothing of a drag by the title bar but the moves it makes: a
// window framed after its last move looks unframed, and a drag looks like the desktop placing
// the window. Other window systems: what Qt knows.
//
// Main thread only.
namespace WindowSystemProbe {

// The frame the window manager has put around the window, in the window's points: none while it
// has put none (the window is not yet managed, or no window manager runs).
std::optional<QMargins> frameExtents(const QWindow& window);

// Whether a mouse button is held down, wherever the pointer is: a window moving then moves in
// the user's hand. False where the window system does not tell.
bool pointerButtonHeld();

} // namespace WindowSystemProbe
