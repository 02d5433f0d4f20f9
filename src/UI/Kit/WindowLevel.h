#pragma once

class QWidget;

// Whether a window floats above the windows of other programs (Qt::WindowStaysOnTopHint, which
// the desktop takes as its "above" state), and making it so without making the window anew.
//
// Main thread only.
namespace WindowLevel {

bool floats(const QWidget& window);

// Makes the window float or not. A window not made yet takes its level with its flags when it is
// made; one already made only changes its level: setting a widget's flags would make its native
// window anew, and with it every native window inside it. The window system is told at once where
// the window is on the screen, else by tellWindowSystem() once it is.
void setFloating(QWidget& window, bool floating);

// Tells the window system the level of the window on the screen afresh: it takes a level from a
// window on the screen only and forgets it when the window leaves the screen, and Qt hands a
// level on only when it changes. Nothing for a window not on the screen.
void tellWindowSystem(QWidget& window);

} // namespace WindowLevel
