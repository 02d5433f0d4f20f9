#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <functional>
#include <optional>

class QObject;
class QScreen;
class QWidget;
class WindowFrameAutosave;

// Where the program's windows go on the screen, one rule for every window: a window opens wholly
// on the available area of the screen it opens on, its title bar on that area where it can be
// dragged, at the size it asks for where that fits and else as large as the area leaves room for
// (its content scrolls where it needs more), never below its minimum, centred on the area. A
// frame the user left is kept where it still fits and fitted the same way where it no longer
// does. Panels and alerts keep to the same screen and windows.
//
// The desktop puts its frame (title bar and borders) around a window only once it is shown; a
// window is placed with the frame of one of the program's windows that has one, and placed again
// once it has its own, should that differ.
//
// Main thread only.
namespace WindowPlacement {

// The frame of a window that asks for `wanted` content with `decoration` around it: as large as
// asked where `available` has room, else as large as it has room for, never below `minimum`;
// centred on the area, and where even the minimum does not fit, against the area's left or top
// edge, so that the title bar stays on it. On a screen of a fractional scale (whose origin is
// `screenOrigin`) every device pixel of the frame lies on the area's, though the area and the
// decoration are known only in whole points.
QRect fittedFrame(QSize wanted, QSize minimum, const QMargins& decoration, const QRect& available,
                  double devicePixelRatio = 1.0, QPoint screenOrigin = QPoint());
// Whether the content at `content` with `decoration` around it lies wholly on the area.
bool fits(const QRect& content, const QMargins& decoration, const QRect& available);

// Where a box `size` points large goes on `screen` so that every device pixel of it lies on
// the screen's available area, as near to `wanted` as that allows. A box's device pixels are its
// points times the scale, each edge rounded: clamping in whole points can still leave the last
// column or row of pixels off a scaled screen.
QPoint onScreenPixels(QPoint wanted, QSize size, const QScreen& screen);
// The same for a screen given by its geometry (its origin is the same in points and pixels),
// available area and scale.
QPoint onScreenPixels(QPoint wanted, QSize size, const QRect& screenGeometry,
                      const QRect& available, double devicePixelRatio);

// The largest content the window's screen (else the primary screen) leaves room for inside the
// frame the desktop puts around the window. None without any screen.
std::optional<QSize> largestContent(const QWidget& window);
// Moves the window so that its frame lies on its screen's available area; a frame larger than
// the area keeps its top left corner on it.
void keepOnScreen(QWidget& window);

// The window the user works in, the program's main window (none: the primary monitor stands
// for it). It opens on the primary monitor; every other window opens on its monitor.
void setMainWindow(QWidget* window);

// Puts a window not yet shown at `wanted` content, fitted and centred on the monitor it opens on:
// the main window's (the primary for the main window itself). A window on the screen is centred
// on its own monitor.
void centre(QWidget& window, QSize wanted);
// Puts a window not yet shown at the frame saved for it when that lies wholly on a screen's
// available area; otherwise centres it at the saved size, on the monitor of the saved frame
// while that monitor is there, else where centre() puts it, or at its own size when nothing was
// saved. False when nothing was saved.
bool restoreOrCentre(QWidget& window, const WindowFrameAutosave& saved);
// Keeps a dialog centred over the window it belongs to, on that window's monitor: when it is
// shown, as it sizes itself, and whenever that window moves or changes size, however far the
// desktop leaves the dialog behind, until the user moves or resizes the dialog. A modal dialog is
// raised and activated when it is shown and whenever its window comes up or is activated, so that
// it is never stacked under it.
void keepOverParent(QWidget& dialog);

// Calls `shown` each time the window system puts the window on the screen (not when Qt merely
// shows the widget, which comes first), a turn of the event loop later, while `context` lives.
void whenShown(QWidget& window, QObject& context, std::function<void()> shown);

// Whether the window has a size the program gave it as it placed or fitted it (though the desktop
// may have answered that request only after a later one), and not one the user gave it. A resize
// by the user ends placement as a move of theirs does: a dialog kept over its window stays where
// and as large as the user leaves it.
bool hasPlacedSize(const QWidget& window);

// Whether the program has asked for the window to be full screen and the window system has not
// yet shown it so (a desktop may show it in no state first and grant full screen later). Until it
// does, the window is full screen to the program, and nothing asks for a frame of its own.
bool awaitsFullScreen(const QWidget& window);

// The content a shown window wanting `wanted` is given on its monitor: as much as the monitor's
// available area has room for with the frame the desktop puts around the window, never below
// the window's minimum.
QSize fittedSize(const QWidget& window, QSize wanted);
// Gives a shown window fittedSize() of `wanted` and keeps its frame on its monitor's available
// area, moving it as little as that allows; again once the desktop has framed the window and
// left it still, should the frame then lie off the area.
void fitOnScreen(QWidget& window, QSize wanted);

} // namespace WindowPlacement
