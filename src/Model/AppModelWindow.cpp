#include "Model/AppModel.h"

#include "Model/HostWindow.h"
#include "Model/OrsanWindowController.h"

#include <QFileInfo>

// ---------------------------------------------------------------- the main window

void AppModel::attachWindow(HostWindow& window) {
    OrsanWindowController& controller = windowController();
    if (!controller.attach(window)) {
        return;
    }
    controller.setAlwaysOnTop(m_alwaysOnTop);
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

void AppModel::applyDefaultWindowSize() {
    if (const std::optional<VideoWindowScale> scale =
            VideoWindowScales::forDefaultWindowSize(m_defaultWindowSize)) {
        setVideoSize(*scale);
    } else if (m_defaultWindowSize == DefaultWindowSize::fullScreen) {
        enterFullScreen();
    }
}

void AppModel::enterFullScreen() {
    HostWindow* window = windowController().window();
    if (window && !window->isFullScreen()) {
        window->toggleFullScreen();
    }
}

void AppModel::setVideoSize(VideoWindowScale scale) {
    // The first slot in list order, enabled or not: the picture the timeline opens with.
    const MediaInfo* picture = nullptr;
    if (!m_timeline.items.empty()) {
        const PictureVersion* active = m_timeline.items.front().activeVersion();
        if (active && active->mediaInfo) {
            picture = &*active->mediaInfo;
        }
    }
    if (!picture && m_mediaInfo) {
        picture = &*m_mediaInfo;
    }
    if (!picture) {
        return;
    }
    windowController().setVideoSize(scale, picture->width, picture->height);
}

void AppModel::setAlwaysOnTop(bool alwaysOnTop) {
    publish(m_alwaysOnTop, alwaysOnTop, &AppModel::alwaysOnTopChanged);
    (void)m_settingsStore.defaults().set(QStringLiteral("AlwaysOnTop"), alwaysOnTop);
    windowController().setAlwaysOnTop(alwaysOnTop);
}

PictureOffAnimationStyle AppModel::effectivePictureOffAnimationStyle() const {
    if (m_pictureOffAnimationStyle == PictureOffAnimationStyle::instant || m_prefersReducedMotion) {
        return PictureOffAnimationStyle::instant;
    }
    switch (m_videoSurfaceState.kind) {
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

void AppModel::setPictureOffAnimationStyle(PictureOffAnimationStyle style) {
    if (style == m_pictureOffAnimationStyle) {
        return;
    }
    publish(m_pictureOffAnimationStyle, style, &AppModel::pictureOffAnimationStyleChanged);
    (void)m_settingsStore.defaults().set(QStringLiteral("PictureOffAnimation"),
                                         PictureOffAnimationStyles::rawValue(style));
}

void AppModel::setDefaultWindowSize(DefaultWindowSize size) {
    publish(m_defaultWindowSize, size, &AppModel::defaultWindowSizeChanged);
    m_settingsStore.setDefaultWindowSize(size);
    applyDefaultWindowSize();
}

void AppModel::revealDiagnosticsLog() {
    log([] { return QStringLiteral("Diagnostics log revealed"); });
    const QString path = m_diagnostics->logFilePath();
    // The line just logged may be what creates the file: it must be there before the file is
    // looked for, or the first reveal after enabling diagnostics would report it missing.
    if (m_diagnostics->isEnabled()) {
        m_diagnostics->waitForPendingWrites();
    }
    if (QFileInfo(path).isFile()) {
        m_revealInFileManager(path);
        return;
    }
    publish(m_errorMessage, std::optional<QString>(diagnosticsLogMissingMessage),
            &AppModel::errorMessageChanged);
}

void AppModel::clearErrorMessage() {
    publish(m_errorMessage, std::optional<QString>(), &AppModel::errorMessageChanged);
}

void AppModel::setWindowServices(WindowServices services) {
    m_windowServices = std::move(services);
}

void AppModel::setImportPlannerWindow(ImportPlannerWindowService* window) {
    m_importPlannerWindow = window;
}
