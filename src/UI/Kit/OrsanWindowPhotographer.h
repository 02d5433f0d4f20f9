#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <vector>

// Pictures of the application's windows for automated runs: every visible window is saved as
// "window-NN-<title>.png" into the folder that "ORSAN_DEBUG_SHOT_DIR" names, so a script can
// check what the windows show.
//
// NN is the window's place in the registry of the application's windows. Windows are
// registered when they are made and keep their place while hidden, so the same window always
// gets the same file name and hidden windows leave gaps. A window that is destroyed or
// unregistered frees its place for the next window registered.
//
// Main thread only.
class OrsanWindowPhotographer {
public:
    static inline constexpr const char* shotFolderVariable = "ORSAN_DEBUG_SHOT_DIR";

    // The registry of the application's windows.
    static OrsanWindowPhotographer& shared();

    // The window's place; a window registered again keeps its place.
    int registerWindow(QWidget* window);
    // Frees the window's place for the next window registered (a window closed for good).
    void unregisterWindow(const QWidget* window);
    // The window's place; -1 when it is not registered.
    int indexOf(const QWidget* window) const;

    // Saves every visible registered window, then every other visible window of the
    // application (alerts, panels, dialogs; not menus or tooltips) at the places after the
    // registry's; the number of files written. Nothing when the
    // variable is absent or empty. A window that cannot be drawn or written is skipped and not
    // counted, and a folder that cannot be made gives 0.
    int photographAllWindows() const;

    // "window-02-Settings.png": the place with at least two digits, the title ("untitled"
    // when empty) sanitised.
    static QString fileName(int index, const QString& title);
    // Letters, marks and digits of any script stay; every other character becomes "-"; the
    // result is cut to its first 40 characters as a reader counts them.
    static QString sanitised(const QString& title);

private:
    std::vector<QPointer<QWidget>> m_windows;
};
