#pragma once

#include "Media/MediaInfo.h"
#include "Model/DefaultWindowSize.h"
#include "Model/ModelLog.h"
#include "Model/PublishedValue.h"
#include "Model/VideoWindowScale.h"
#include "Playback/PictureOffAnimationStyle.h"
#include "Playback/VideoSurfaceState.h"
#include "Timeline/VideoTimeline.h"

#include <QObject>
#include <QString>
#include <QUuid>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class AppSettingsStore;
class HostWindow;
class MotionPreference;
class OrsanWindowController;

// The main window as the model keeps it: which window it is, its level, its size for the
// picture (fitted, remembered or full screen), the picture-off animation it plays, the
// controls it holds visible and the error alert it shows. Every other service reports its
// errors here.
//
// Main thread only.
class MainWindowService : public QObject {
    Q_OBJECT
public:
    // What the window is fitted to and what its picture area shows, as other services keep it.
    struct Links {
        std::function<const VideoTimeline&()> timeline;
        // The focused slot's picture information.
        std::function<const std::optional<MediaInfo>&()> mediaInfo;
        std::function<const VideoSurfaceState&()> videoSurfaceState;
    };

    static inline const QString diagnosticsLogMissingMessage =
        QStringLiteral("Enable diagnostics first to create the log file.");

    // Reads "AlwaysOnTop", "DefaultWindowSize" and "PictureOffAnimation" from the store's
    // defaults and the reduce-motion wish; motion must outlive the service.
    MainWindowService(AppSettingsStore& settingsStore, MotionPreference& motion, ModelLog log,
                      std::function<void(const QString& path)> revealInFileManager,
                      QObject* parent = nullptr);
    ~MainWindowService() override;

    void setLinks(Links links) { m_links = std::move(links); }

    bool alwaysOnTop() const { return m_alwaysOnTop; }
    DefaultWindowSize defaultWindowSize() const { return m_defaultWindowSize; }
    PictureOffAnimationStyle pictureOffAnimationStyle() const { return m_pictureOffAnimationStyle; }
    // The desktop asks for reduced motion; followed from followReducedMotion() on.
    bool prefersReducedMotion() const { return m_prefersReducedMotion; }
    // The message of the main window's error alert; none: no alert.
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    // The main window keeps its controls visible while this holds.
    bool isChromeHeldVisible() const { return m_isChromeHeldVisible; }

    // The main window's controller; made on first use, then kept. Every content size it reports
    // with both sides above 0 is remembered as "LastWindowContentWidth" and
    // "LastWindowContentHeight".
    OrsanWindowController& windowController();

    // The main window is known: it takes the always-on-top level and is sized by the default
    // window size. The same window again changes nothing.
    void attachWindow(HostWindow& window);
    // Fits the window to the picture at the default window size's scale, or enters full
    // screen; nothing for rememberLast, which applies only when the window is attached.
    void applyDefaultWindowSize();
    // Fits the window to the first slot's picture at the scale, else to the focused slot's;
    // nothing while neither is known.
    void setVideoSize(VideoWindowScale scale);
    // Enters full screen, or leaves it when the main window is in it, whatever the default window
    // size; nothing without a window.
    void toggleFullScreen();
    // Leaves full screen when the main window is in it; nothing otherwise.
    void leaveFullScreen();
    // The main window is in full screen; false without one.
    bool isFullScreen() const;
    // The main window floats above other windows; stored as "AlwaysOnTop".
    void setAlwaysOnTop(bool alwaysOnTop);
    // The picture-off animation that is played: instant when chosen, when the desktop asks for
    // reduced motion, or while no picture is on screen.
    PictureOffAnimationStyle effectivePictureOffAnimationStyle() const;
    // Stored as "PictureOffAnimation"; an equal style changes and writes nothing.
    void setPictureOffAnimationStyle(PictureOffAnimationStyle style);
    // Kept as "DefaultWindowSize" and applied to the main window at once, also when it is the
    // size in force.
    void setDefaultWindowSize(DefaultWindowSize size);
    // Shows the diagnostics log in the file manager; without the file, errorMessage says how
    // to make it.
    void revealDiagnosticsLog();
    // Shows the message in the error alert.
    void showError(const QString& message);
    // The error alert was dismissed: no message is shown until the next error.
    void clearErrorMessage();
    void toggleChromeHeldVisible();
    // From start-up on, a change of the desktop's wish is published.
    void followReducedMotion();

    // A step of every timeline change: the window is fitted again when the first slot's picture
    // (its slot, width or height) changed, and left as it is when that lost its picture.
    void applyWindowSizingIfFirstItemChanged();
    // The next first picture sizes the window again.
    void forgetWindowSizing() { m_windowSizingKey.reset(); }

signals:
    void alwaysOnTopChanged(bool alwaysOnTop);
    void defaultWindowSizeChanged(DefaultWindowSize size);
    void pictureOffAnimationStyleChanged(PictureOffAnimationStyle style);
    void prefersReducedMotionChanged(bool prefersReducedMotion);
    void errorMessageChanged(const std::optional<QString>& message);
    void isChromeHeldVisibleChanged(bool held);

private:
    // Enters full screen unless the main window is already in it or there is none.
    void enterFullScreen();

    AppSettingsStore& m_settingsStore;
    MotionPreference& m_motion;
    ModelLog m_log;
    std::function<void(const QString& path)> m_revealInFileManager;
    Links m_links;

    bool m_alwaysOnTop = false;
    DefaultWindowSize m_defaultWindowSize = DefaultWindowSizes::fallback;
    PictureOffAnimationStyle m_pictureOffAnimationStyle = PictureOffAnimationStyle::crt;
    bool m_prefersReducedMotion = false;
    std::optional<QString> m_errorMessage;
    bool m_isChromeHeldVisible = false;
    std::unique_ptr<OrsanWindowController> m_windowController;

    // The picture of the timeline's first slot when the window was last sized for it.
    struct WindowSizingKey {
        QUuid slotID;
        int64_t width = 0;
        int64_t height = 0;
        bool operator==(const WindowSizingKey&) const = default;
    };
    std::optional<WindowSizingKey> m_windowSizingKey;
};
