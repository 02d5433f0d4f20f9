#pragma once

#include "UI/Kit/EscapeClosingWindow.h"

// The import planner's window: Escape and the desktop's cancel keys close it, which cancels
// the plan it shows.
class ImportPlannerWindow : public EscapeClosingWindow {
    Q_OBJECT

public:
    explicit ImportPlannerWindow(QWidget* parent = nullptr);
};
