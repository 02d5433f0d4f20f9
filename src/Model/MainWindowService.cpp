/*
 * Keeps the main window's level, size, picture-off animation and error message. Choices are read
 * from the defaults store at construction and written back by the setters. They reach the window
 * through one lazily made controller, first in attachWindow() and later as they change. Sizing for
 * the picture rests on the timeline and media information behind the links, so setLinks() has to
 * come before any sizing. Timeline changes arrive at applyWindowSizingIfFirstItemChanged(), which
 * compares a remembered key so that only a different first picture resizes the window.
 */
#include "Model/MainWindowService.h"

#include "Model/AppSettingsStore.h"
#include "Model/HostWindow.h"
#include "Model/MotionPreference.h"
#include "Model/OrsanWindowController.h"

#include <QFileInfo>
#include <QPointer>

MainWindowService::MainWindowService(AppSettingsStore& settingsStore, MotionPreference& motion,
                                     ModelLog log,
                                     std::function<void(const QString& path)> revealInFileManager,
                                     QObject* parent)
    : QObject(parent)
    , m_settingsStore(settingsStore)
    , m_motion(motion)
    , m_log(log)
    , m_revealInFileManager(std::move(revealInFileManager)) {
    // The stored choices go straight into the members without a signal, as nothing can be
    // connected to an object still under construction. The window gets them later, in
    // attachWindow().
    UserDefaults& defaults = m_settingsStore.defaults();
    m_alwaysOnTop = defaults.plainBool(QStringLiteral("AlwaysOnTop"));
    // A text that names no window size ends at the fallback, so the member holds a valid size from
    // the start.
    m_defaultWindowSize =
        DefaultWindowSizes::texts
            .fromText(defaults.stringValue(QStringLiteral("DefaultWindowSize")).value_or(QString()))
            .value_or(DefaultWindowSizes::fallback);
    // Only the exact text "instant" chooses it; any other text keeps the animation.
    m_pictureOffAnimationStyle =
        PictureOffAnimationStyles::texts
            .fromText(
                defaults.stringValue(QStringLiteral("PictureOffAnimation")).value_or(QString()))
            .value_or(PictureOffAnimationStyle::crt);
    // A snapshot of the wish; it follows later changes only once followReducedMotion() has
    // connected.
    m_prefersReducedMotion = m_motion.prefersReducedMotion();
}

// Defined here because the unique_ptr member needs the complete OrsanWindowController to delete
// it, and the header only declares that class.
MainWindowService::~MainWindowService() = default;

OrsanWindowController& MainWindowService::windowController() {
    if (!m_windowController) {
        // The callback is kept by the controller, so it holds a QPointer, which turns null when
        // the service is destroyed.
        const QPointer<MainWindowService> service(this);
        m_windowController = std::make_unique<OrsanWindowController>([service](QSizeF size) {
            // A size without area is no size to come back to.
            if (!service || !(size.width() > 0) || !(size.height() > 0)) {
                // Written as a negation so that NaN is dropped too: NaN > 0 is false, and so the
                // size is refused. 0 × 360 also ends here, while 640 × 360 is stored.
                return;
            }
            // attachWindow() reads these two values back when the default size is rememberLast.
            UserDefaults& defaults = service->m_settingsStore.defaults();
            (void)defaults.set(QStringLiteral("LastWindowContentWidth"), size.width());
            (void)defaults.set(QStringLiteral("LastWindowContentHeight"), size.height());
        });
    }
    return *m_windowController;
}

void MainWindowService::attachWindow(HostWindow& window) {
    OrsanWindowController& controller = windowController();
    // A refused attach ends here, so a window already in use is not resized under the user.
    if (!controller.attach(window)) {
        return;
    }
    controller.setAlwaysOnTop(m_alwaysOnTop);
    // The stored size is restored only here, because applyDefaultWindowSize() does nothing for
    // rememberLast.
    switch (m_defaultWindowSize) {
    case DefaultWindowSize::actual:
    case DefaultWindowSize::half:
    case DefaultWindowSize::quarter:
        applyDefaultWindowSize();
        break;
    case DefaultWindowSize::rememberLast: {
        const double width =
            m_settingsStore.defaults().plainReal(QStringLiteral("LastWindowContentWidth"));
        const double height =
            m_settingsStore.defaults().plainReal(QStringLiteral("LastWindowContentHeight"));
        // Unless both stored sides are above 0, the window keeps the size it came with.
        if (width > 0 && height > 0) {
            controller.restoreContentSize(QSizeF(width, height));
        }
        break;
    }
    case DefaultWindowSize::fullScreen:
        enterFullScreen();
        break;
    }
}

void MainWindowService::applyDefaultWindowSize() {
    // A size with a scale is fitted to the picture. Of those without one only fullScreen acts, so
    // rememberLast passes through unchanged.
    if (const std::optional<VideoWindowScale> scale =
            VideoWindowScales::forDefaultWindowSize(m_defaultWindowSize)) {
        setVideoSize(*scale);
    } else if (m_defaultWindowSize == DefaultWindowSize::fullScreen) {
        enterFullScreen();
    }
}

void MainWindowService::enterFullScreen() {
    HostWindow* window = windowController().window();
    // The window is switched by a toggle, so its state is asked first: toggling a window already
    // in full screen would leave it.
    if (window && !window->isFullScreen()) {
        window->toggleFullScreen();
    }
}

void MainWindowService::toggleFullScreen() {
    if (HostWindow* window = windowController().window()) {
        window->toggleFullScreen();
    }
}

void MainWindowService::leaveFullScreen() {
    HostWindow* window = windowController().window();
    // The opposite guard to enterFullScreen(): toggling a window outside full screen would enter
    // it.
    if (window && window->isFullScreen()) {
        window->toggleFullScreen();
    }
}

bool MainWindowService::isFullScreen() const {
    // Reads the member instead of calling windowController(), which would make a controller just
    // to answer a question and is not const.
    const HostWindow* window = m_windowController ? m_windowController->window() : nullptr;
    return window != nullptr && window->isFullScreen();
}

void MainWindowService::setVideoSize(VideoWindowScale scale) {
    // The first slot in list order, enabled or not: the picture the timeline opens with.
    const MediaInfo* picture = nullptr;
    const VideoTimeline& timeline = m_links.timeline();
    if (!timeline.items.empty()) {
        // The slot may have no active version, and a version has no media information until its
        // movie has been read; either way the focused slot's picture is tried next.
        const PictureVersion* active = timeline.items.front().activeVersion();
        if (active && active->mediaInfo) {
            picture = &*active->mediaInfo;
        }
    }
    const std::optional<MediaInfo>& focused = m_links.mediaInfo();
    if (!picture && focused) {
        picture = &*focused;
    }
    if (!picture) {
        return;
    }
    windowController().setVideoSize(scale, picture->width, picture->height);
}

void MainWindowService::setAlwaysOnTop(bool alwaysOnTop) {
    PublishedValue::set(*this, m_alwaysOnTop, alwaysOnTop, &MainWindowService::alwaysOnTopChanged);
    (void)m_settingsStore.defaults().set(QStringLiteral("AlwaysOnTop"), alwaysOnTop);
    // Runs for an equal value as well. Before a window is attached this may create the controller;
    // attachWindow() then passes the level again.
    windowController().setAlwaysOnTop(alwaysOnTop);
}

PictureOffAnimationStyle MainWindowService::effectivePictureOffAnimationStyle() const {
    if (m_pictureOffAnimationStyle == PictureOffAnimationStyle::instant || m_prefersReducedMotion) {
        return PictureOffAnimationStyle::instant;
    }
    // The kinds are spelled out without a default, so a compiler that warns about unhandled enum
    // values points here when one is added.
    switch (m_links.videoSurfaceState().kind) {
    case VideoSurfaceState::Kind::ready:
    case VideoSurfaceState::Kind::variableFrameRate:
        return PictureOffAnimationStyle::crt;
    case VideoSurfaceState::Kind::beforeStart:
    case VideoSurfaceState::Kind::afterEnd:
    case VideoSurfaceState::Kind::unsupported:
    case VideoSurfaceState::Kind::noVideo:
    case VideoSurfaceState::Kind::loading:
    case VideoSurfaceState::Kind::gap:
        break;
    }
    // Nothing on screen to collapse.
    return PictureOffAnimationStyle::instant;
}

void MainWindowService::setPictureOffAnimationStyle(PictureOffAnimationStyle style) {
    if (style == m_pictureOffAnimationStyle) {
        return;
    }
    PublishedValue::set(*this, m_pictureOffAnimationStyle, style,
                        &MainWindowService::pictureOffAnimationStyleChanged);
    (void)m_settingsStore.defaults().set(QStringLiteral("PictureOffAnimation"),
                                         PictureOffAnimationStyles::texts.text(style));
}

void MainWindowService::setDefaultWindowSize(DefaultWindowSize size) {
    // The member has to change first, because applyDefaultWindowSize() reads it. There is no early
    // return for an equal size: choosing half again refits a window that was resized by hand.
    PublishedValue::set(*this, m_defaultWindowSize, size,
                        &MainWindowService::defaultWindowSizeChanged);
    m_settingsStore.setDefaultWindowSize(size);
    applyDefaultWindowSize();
}

void MainWindowService::revealDiagnosticsLog() {
    m_log([] { return QStringLiteral("Diagnostics log revealed"); });
    DiagnosticsLogger& diagnostics = m_log.logger();
    const QString path = diagnostics.logFilePath();
    // The line just logged may be what creates the file: it must be there before the file is
    // looked for, or the first reveal after enabling diagnostics would report it missing.
    if (diagnostics.isEnabled()) {
        diagnostics.waitForPendingWrites();
    }
    // Only a regular file counts; a directory at that path leads to the error message as well.
    if (QFileInfo(path).isFile()) {
        m_revealInFileManager(path);
        return;
    }
    showError(diagnosticsLogMissingMessage);
}

void MainWindowService::showError(const QString& message) {
    // One message is held at a time, so a new error replaces the one still shown.
    PublishedValue::set(*this, m_errorMessage, std::optional<QString>(message),
                        &MainWindowService::errorMessageChanged);
}

void MainWindowService::clearErrorMessage() {
    PublishedValue::set(*this, m_errorMessage, std::optional<QString>(),
                        &MainWindowService::errorMessageChanged);
}

void MainWindowService::toggleChromeHeldVisible() {
    PublishedValue::set(*this, m_isChromeHeldVisible, !m_isChromeHeldVisible,
                        &MainWindowService::isChromeHeldVisibleChanged);
}

void MainWindowService::followReducedMotion() {
    // The signal carries no value, so the wish is read again. Each call of this method adds
    // another connection, so it is meant to run once; the connection ends with the service.
    connect(&m_motion, &MotionPreference::changed, this, [this] {
        PublishedValue::set(*this, m_prefersReducedMotion, m_motion.prefersReducedMotion(),
                            &MainWindowService::prefersReducedMotionChanged);
    });
}

void MainWindowService::applyWindowSizingIfFirstItemChanged() {
    std::optional<WindowSizingKey> key;
    const VideoTimeline& timeline = m_links.timeline();
    if (!timeline.items.empty()) {
        const PictureSlot& first = timeline.items.front();
        const PictureVersion* active = first.activeVersion();
        if (active && active->mediaInfo) {
            key = WindowSizingKey{first.id, active->mediaInfo->width, active->mediaInfo->height};
        }
    }
    // With the same slot at 1920 × 1080 before and after an edit the keys are equal, and a size
    // the user chose stays. A switch to a 1280 × 720 version differs and refits the window.
    if (key == m_windowSizingKey) {
        return;
    }
    // Stored even when empty, so that a picture that disappears and comes back with the same
    // dimensions counts as a change and sizes the window again.
    m_windowSizingKey = key;
    // A first slot that lost its picture leaves the window as it is.
    if (key) {
        applyDefaultWindowSize();
    }
}
