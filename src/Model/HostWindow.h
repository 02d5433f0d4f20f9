#pragma once

#include <QObject>
#include <QSizeF>
#include <optional>

// The main window as the window controller drives it: its level, full screen, the size of its
// content and the screen it is on. Sizes are in points (device-independent pixels); a picture's
// pixels become points through devicePixelRatio(). The widget toolkit implements it over the
// real window; tests drive the controller through a scripted one.
//
// A HostWindow is a QObject so that the controller can hold it weakly: once the window is gone,
// the controller behaves as if none were attached.
class HostWindow : public QObject {
    Q_OBJECT
public:
    enum class Level {
        normal,
        // Above the windows of other applications.
        floating,
    };

    explicit HostWindow(QObject* parent = nullptr);
    ~HostWindow() override;

    virtual Level level() const = 0;
    virtual void setLevel(Level level) = 0;

    virtual bool isFullScreen() const = 0;
    // Enters full screen when the window is not in it, leaves it when it is. Leaving may finish
    // later; fullScreenExited() says when it has.
    virtual void toggleFullScreen() = 0;

    // The area inside the window's frame.
    virtual QSizeF contentSize() const = 0;
    virtual void setContentSize(QSizeF size) = 0;
    // The largest content the window's screen (else the primary screen) leaves room for: its
    // available area less the window's frame. None without any screen.
    virtual std::optional<QSizeF> maximumContentSize() const = 0;
    // Picture pixels per point on the window's screen.
    virtual double devicePixelRatio() const = 0;
    // Moves the window so that its frame lies on its screen's available area.
    virtual void constrainFrameToScreen() = 0;
    // The axes along which a state the desktop holds the window in (maximised that way, full
    // screen, tiled against an edge) gives it its size now: along them its size is the desktop's,
    // not the window's own.
    virtual Qt::Orientations axesHeldByDesktop() const = 0;

signals:
    // The user finished resizing the window by hand.
    void liveResizeEnded();
    // The window has left full screen.
    void fullScreenExited();
};
