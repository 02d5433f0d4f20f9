#pragma once

class QWidget;

// Which of the program's windows each of its other windows, panels and questions belongs to, and
// which go with the main window as windows of their own kind.
//
// A panel, question or small window belongs to another (a transient window): the desktop keeps it
// above its owner whatever the owner's level, and opens it over its owner, so that a question
// opens over the window it concerns also while another program is active. Help, settings and the
// import planner are windows of their own kind instead: the desktop lists them in its taskbar and
// minimises and maximises them on their own, minimising one leaves the main window where it is;
// they go with the main window, and while that floats above the windows of other programs
// ("Always on Top") they float with it and the main window never covers them, unless the user
// brings it forward where they cover it whole: a window the user brings forward is in view. They
// float only then, in full screen too, and never above a question the main window asks.
//
// A window keeps its own title, buttons, size and place.
//
// Main thread only.
namespace WindowOwner {

// The main window, which every other window belongs to or goes with in the end; none before it is
// made. Held weakly. A question it asks (a window-modal dialog of it) takes its level, and is kept
// in view above the windows that go with it.
void setMainWindow(QWidget* window);
QWidget* mainWindow();

// Makes a window not yet shown one of `owner`'s windows (of the main window's when none is given):
// a window the desktop keeps above its owner. Its size, place and frame are its own still.
// Nothing without an owner, and nothing for the owner itself.
void belongTo(QWidget& window, QWidget* owner = nullptr);

// Makes a window not yet shown a window of its own kind that goes with the main window: it is
// gone with the main window, floats while the main window floats, and is stacked above it then,
// whenever the main window comes up (the desktop lifts the main window above it as the user clicks
// it or turns to it). Nothing without a main window.
void accompany(QWidget& window);

// Shows the window to the user at once: back where it was if they minimised it, in front, with
// the keyboard, asked of the desktop as the user's own turn to it (the user asked for it), so that
// it comes forward as any window the user turns to does, over a main window in full screen too.
void present(QWidget& window);

// The window a question or panel of the program's services concerns (the open project, the
// timeline): the main window while it is shown, else the program's active window; none when
// there is neither.
QWidget* forTheProgram();
// The window a question asked from where the user works concerns (a list in a panel): the
// program's active window, else the main window while it is shown; none when there is neither.
QWidget* forTheActiveWindow();

// The owner's level changed: the windows that go with it take it and come above it, and the
// shown windows that belong to it are raised above it again, the active one last (some desktops
// lift a window above its own windows as its level changes).
void levelChanged(QWidget& owner);

} // namespace WindowOwner
