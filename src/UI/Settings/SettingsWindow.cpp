/*
 * Passes the Qt::Window flag, which makes a widget a separate window even with a parent.
 */
#include "UI/Settings/SettingsWindow.h"

SettingsWindow::SettingsWindow(QWidget* parent)
    : EscapeClosingWindow(parent, Qt::Window) {}
