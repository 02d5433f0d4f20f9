#pragma once

class QWidget;

// Which of the program's windows each of its other windows, panels and questions belongs to. The
// desktop keeps a window that belongs to another (a transient window) above its owner whatever
// the owner's level, and opens it over its owner: nothing the program opens goes under its main
// window while that floats above the windows of other programs ("Always on Top"), and a question
// opens over the window it concerns also while another program is active.
//
// A window keeps its own title, buttons, size and place; the desktop lists it with its owner.
//
// Main thread only.
namespace WindowOwner {

// The main window, which every other window belongs to in the end; none before it is made. Held
// weakly.
void setMainWindow(QWidget* window);
QWidget* mainWindow();

// Makes a window not yet shown one of `owner`'s window (of the main window's when none is given):
// a window the desktop keeps above its owner. Its size, place and frame are its own still.
// Nothing without an owner, and nothing for the owner itself.
void belongTo(QWidget& window, QWidget* owner = nullptr);

// The window a question or panel of the program's services concerns (the open project, the
// timeline): the main window while it is shown, else the program's active window; none when
// there is neither.
QWidget* forTheProgram();
// The window a question asked from where the user works concerns (a list in a panel): the
// program's active window, else the main window while it is shown; none when there is neither.
QWidget* forTheActiveWindow();

// Raises the shown windows that belong to `owner` above it again, the active one last: some
// desktops lift a window above its own windows as its level changes.
void raiseOwnedWindows(QWidget& owner);

} // namespace WindowOwner
