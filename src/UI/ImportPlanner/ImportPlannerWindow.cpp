/*
 * Makes the planner a window of its own even when it has a parent.
 */
#include "UI/ImportPlanner/ImportPlannerWindow.h"

ImportPlannerWindow::ImportPlannerWindow(QWidget* parent)
    : EscapeClosingWindow(parent, Qt::Window) {}
