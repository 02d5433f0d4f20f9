#pragma once

#include "Model/HostWindow.h"

#include <QSize>
#include <QTimer>
#include <chrono>

class QWidget;

// The main window's widget as the window controller drives it. Its content is the picture
// area: a main window's in-window menu bar is not part of it, so a fitted size fits the picture. It
// goes with the widget: made as the widget's child, it is destroyed with it, and a controller
// holding it sees it gone.
//
// Qt tells of every step of a resize but not of its end, so the end of a resize by hand is the
// moment the window has kept one size for resizeQuietPeriod. The size the window was shown at, a
// size the program set through the host, either fitted to the screen, any size the program placed
// the window at (however late the desktop answers), one a state of the desktop gives it both ways
// (maximised, tiled, full screen) and one already reported are not reported.
//
// Full screen is the program's wish from the moment it asks for it: a desktop that shows the
// window in no state first and grants full screen later has not left it.
class QtHostWindow final : public HostWindow {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds resizeQuietPeriod{250};

    // window: a top-level widget.
    explicit QtHostWindow(QWidget& window);
    ~QtHostWindow() override;

    QWidget& widget() const { return m_window; }

    // Floating is Qt::WindowStaysOnTopHint.
    Level level() const override;
    void setLevel(Level level) override;
    bool isFullScreen() const override;
    void toggleFullScreen() override;
    QSizeF contentSize() const override;
    void setContentSize(QSizeF size) override;
    std::optional<QSizeF> maximumContentSize() const override;
    double devicePixelRatio() const override;
    void constrainFrameToScreen() override;
    // By the window's states as the window system holds them.
    Qt::Orientations axesHeldByDesktop() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The height of what the window shows above its content at this width: the in-window
    // menu bar of a main window, none otherwise.
    int chromeHeight(int width) const;
    void resizeBecameQuiet();
    void applyLevelToShownWindow();
    // Announces the window's leaving full screen, once every watch of the window has taken in the
    // change of its state.
    void followFullScreen();

    QWidget& m_window;
    // Whether the window has been full screen (asked for or shown) since its leaving it was last
    // announced.
    bool m_wasFullScreen = false;
    QTimer m_resizeQuiet;
    // The size last set by the program or reported.
    QSize m_knownSize;
    // The size last asked for by the program or chosen by the user, before it was fitted to the
    // screen.
    QSize m_requestedSize;
};
