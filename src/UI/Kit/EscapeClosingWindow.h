#pragma once

#include <QWidget>

// The window of the application's auxiliary windows (settings, help, import planner): Escape
// closes it, as it dismisses a dialog, unless Alt, Ctrl or Meta is held with it; Shift and the
// keypad do not matter. The desktop's cancel keys close it too. The main window and the about
// window are plain windows and stay open.
//
// The key reaches the window after the focused widget has passed it on, so a field that uses
// Escape itself (an item editor, an open completer) keeps it.
class EscapeClosingWindow : public QWidget {
    Q_OBJECT
public:
    explicit EscapeClosingWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    static bool closesWindow(const QKeyEvent& event);
};
