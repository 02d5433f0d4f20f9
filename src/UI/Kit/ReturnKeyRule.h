#pragma once

class QKeyEvent;
class QWidget;

// Return (and Enter) belongs first to the control that has the keyboard: a drop-down chooses with
// it, whether its list is open or not; a menu takes its item; a multi-line editor breaks its
// line; a table's open cell editor commits. A window's default action (its confirming button)
// takes Return only when the control in focus has no use for it: a single-line field or a button
// hands it on, as every desktop's dialogs do.
//
// Main thread only.
struct ReturnKeyRule {
    ReturnKeyRule() = delete;

    // Return or Enter, with no modifier but the keypad's.
    static bool isReturn(const QKeyEvent& event);
    // Whether the widget with the keyboard acts on Return itself.
    static bool focusTakesReturn(const QWidget* focus);
    // For a window whose default button would take every Return that comes up to it (a dialog):
    // a Return that such a control lets pass stops at the window instead of confirming it.
    static void guardDefaultButton(QWidget& window);
};
