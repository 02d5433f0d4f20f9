#pragma once

#include "UI/Kit/EscapeClosingWindow.h"

// The help window: an Escape-closing window and nothing more, so that the help window can be
// told from the other auxiliary windows.
class HelpNSWindow : public EscapeClosingWindow {
    Q_OBJECT
public:
    using EscapeClosingWindow::EscapeClosingWindow;
};
