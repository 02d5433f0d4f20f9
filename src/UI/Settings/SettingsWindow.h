#pragma once

#include "UI/Kit/EscapeClosingWindow.h"

// The settings window: an Escape-closing window and nothing more; its controller gives it its
// content, size limits and frame.
class SettingsWindow : public EscapeClosingWindow {
    Q_OBJECT
public:
    explicit SettingsWindow(QWidget* parent = nullptr);
};
