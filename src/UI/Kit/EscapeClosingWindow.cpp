/*
 * Closes the window on a cancel key that reaches it, and leaves other keys to QWidget.
 */
#include "UI/Kit/EscapeClosingWindow.h"

#include <QKeyEvent>
#include <QKeySequence>

EscapeClosingWindow::EscapeClosingWindow(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags | Qt::Window) {}

bool EscapeClosingWindow::closesWindow(const QKeyEvent& event) {
    constexpr Qt::KeyboardModifiers blocking =
        Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier;
    if (event.key() == Qt::Key_Escape) {
        // Escape is settled here, so a blocked combination such as Ctrl+Escape never gets to the
        // desktop's cancel bindings below.
        return !(event.modifiers() & blocking);
    }
    // Some desktops bind cancel to more than Escape.
    return event.matches(QKeySequence::Cancel);
}

void EscapeClosingWindow::keyPressEvent(QKeyEvent* event) {
    if (closesWindow(*event)) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
