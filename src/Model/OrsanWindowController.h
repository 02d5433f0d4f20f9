#pragma once

#include "Model/HostWindow.h"
#include "Model/VideoWindowScale.h"

#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <cstdint>
#include <functional>
#include <optional>

// Which window is the main one, its level (always on top or not) and its size: fitted to the
// picture at a scale, restored to a remembered size, or as the user leaves it after resizing
// by hand, which is reported so that it can be remembered. What is reported is always the
// window's own size, never one a state of the desktop gives it: along an axis the desktop holds
// (a window maximised one way or tiled) the size last restored, fitted or reported stays, and a
// window the desktop holds along both reports nothing. Until the program or the user gives the
// window a size, its own is the one it was attached at.
//
// The window is held weakly: once it is gone, every operation behaves as before the first
// attach. Of each of the window's two notifications the controller holds exactly one
// connection, to the attached window only, and none once the controller is gone. Both are
// acted on a turn of the event loop after the window sends them.
//
// Main thread only.
class OrsanWindowController final : public QObject {
    Q_OBJECT
public:
    using ContentSizeChange = std::function<void(QSizeF contentSize)>;

    // A fit asked for while the window was in full screen, made once it has left.
    struct PendingVideoSize {
        VideoWindowScale scale = VideoWindowScale::actual;
        int64_t widthPixels = 0;
        int64_t heightPixels = 0;
        bool operator==(const PendingVideoSize&) const = default;
    };

    // onContentSizeChange receives the content size after a resize by hand ends and after each
    // fit to a picture.
    explicit OrsanWindowController(ContentSizeChange onContentSizeChange,
                                   QObject* parent = nullptr);
    ~OrsanWindowController() override;

    // None before the first attach and once the window is gone.
    HostWindow* window() const { return m_window.data(); }
    bool alwaysOnTop() const { return m_alwaysOnTop; }
    const std::optional<PendingVideoSize>& pendingVideoSize() const { return m_pendingVideoSize; }

    // Makes the window the main one, gives it the stored level and takes the size it has as its
    // own; false, changing nothing, when it already is.
    bool attach(HostWindow& window);
    // Stores the wish (also without a window) and sets the attached window's level.
    void setAlwaysOnTop(bool alwaysOnTop);
    // The attached window's level from the stored wish; nothing without a window.
    void applyWindowLevel();
    // Gives the window a remembered content size, no larger than its screen allows. Nothing
    // without a window or a screen, for a size without area, or in full screen. Not reported.
    void restoreContentSize(QSizeF size);
    // Fits the content to the picture at the scale within the screen, and reports the size.
    // Nothing without a window or a screen, or for a picture without pixels. In full screen
    // the window is asked to leave it and the fit waits until it has.
    void setVideoSize(VideoWindowScale scale, int64_t videoWidthPixels, int64_t videoHeightPixels);

private:
    void detachNotifications();
    void liveResizeDidEnd(const QPointer<HostWindow>& window);
    void fullScreenDidExit();

    QPointer<HostWindow> m_window;
    bool m_alwaysOnTop = false;
    QMetaObject::Connection m_resizeConnection;
    QMetaObject::Connection m_fullScreenExitConnection;
    std::optional<PendingVideoSize> m_pendingVideoSize;
    // The window's own content size as it was attached at, or as last restored, fitted or
    // reported; 0 along an axis of which nothing is known.
    QSizeF m_ownContentSize;
    const ContentSizeChange m_onContentSizeChange;
};
