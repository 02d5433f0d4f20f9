#pragma once

#include "Platform/AppLanguage.h"

#include <QPointer>
#include <QRegion>
#include <QSizeF>
#include <QStringList>
#include <QWidget>
#include <functional>

class ControlBar;
class CRTShutdownEffectView;
class DawInputService;
class HUIDisconnectedOverlay;
class MainWindowAlerts;
class MainWindowService;
class MovieIntakeService;
class OverlayStackView;
class PictureCanvasView;
class PictureNavigatorView;
class PictureTransitionController;
class QDragEnterEvent;
class QDragLeaveEvent;
class QDropEvent;
class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;
class SettingsService;
class StatusPill;
class SurfaceNotice;
class TimelineEditorService;
class VideoStateLayer;
class VideoSurfaceView;
class WaveformOverlayView;

// The main window's one view: the picture area with everything the user sees while following
// the DAW, stacked back to front over black. It holds no logic of its own; it reads the published
// state of the services it is handed and calls their operations.
//
// The chrome (control bar, picture navigator and warnings) sits at the top. Once media is known it
// shows only while the pointer is over the upper half of the area, while media is inspected,
// while the keyboard has moved the focus into it, or while the window service holds it; otherwise
// it fades out and rises, and stops taking clicks. Escape takes the focus out of the chrome.
//
// Main thread only.
class ContentView : public QWidget {
    Q_OBJECT
public:
    static constexpr int chromeFadeMilliseconds = 220;
    static constexpr int chromeHiddenOffset = -10;
    static constexpr int chromeMargin = 12;
    // The picture area's own least size; the control bar may need more.
    static constexpr int leastWidth = 160;
    static constexpr int leastHeight = 90;
    static constexpr int huiNoticeBottomPadding = 18;
    static constexpr int slotNoticeBottomPadding = 64;
    static constexpr int slotNoticeFadeMilliseconds = 200;

    // What the picture area itself shows and drives; all of it outlives the view.
    struct Services {
        DawInputService& dawInput;
        TimelineEditorService& timelineEditor;
        // The language of the view's texts.
        SettingsService& settings;
        MainWindowService& mainWindow;
        MovieIntakeService& movieIntake;
        PictureTransitionController& pictureTransition;
    };
    // The window parts the view lays out, each made with the services it shows; the view takes
    // them as its children. The overlay stacks are the collapsing and the persistent pass.
    struct Parts {
        ControlBar* controlBar;
        PictureNavigatorView* navigator;
        WaveformOverlayView* waveformBand;
        VideoSurfaceView* surface;
        OverlayStackView* collapsingOverlays;
        OverlayStackView* persistentOverlays;
    };

    ContentView(Services services, Parts parts, QWidget* parent = nullptr);
    ~ContentView() override;

    // The language of the view's texts: only "ru" is Russian.
    AppLanguage language() const;

    // The error alert, the recovery prompt and the media-search sheet, which are made over the
    // view's window; their texts follow the view's language from then on.
    void setAlerts(MainWindowAlerts& alerts);

    // The width of the picture inside an area of this size: the movie aspect-fit, or the whole
    // width without a movie.
    double pictureWidth(QSizeF area) const;

    bool shouldShowChrome() const;
    // The pointer's wish; ignored while no media is known.
    void setChromeVisible(bool visible);
    bool isChromeVisible() const { return m_isChromeVisible; }
    // The chrome's layer, for tests: its opacity and offset follow shouldShowChrome.
    QWidget& chrome() const { return *m_chrome; }
    double chromeOpacity() const;
    int chromeOffset() const;

    // The dropped files: the local ones go to the movie intake in one call, in their order. False
    // when the drop holds no file at all.
    bool handleDrop(const QList<QUrl>& urls);
    // Where dropped files go: the movie intake's openVideos unless replaced.
    using VideoOpener = std::function<void(const QStringList& paths, AppLanguage language)>;
    void setVideoOpener(VideoOpener opener) { m_openVideos = std::move(opener); }
    bool isDropTargeted() const { return m_isDropTargeted; }

    // The notice shown while media is inspected and the picture is on.
    QWidget& inspectionIndicator() const { return *m_inspectionIndicator; }
    QString inspectionText() const;

    // The notice that the DAW's HUI connection is lost: shown over a known movie's picture.
    HUIDisconnectedOverlay& huiNotice() const { return *m_huiNotice; }
    // The name of the slot just entered, over "Now playing".
    SurfaceNotice& slotNotice() const { return *m_slotNotice; }
    bool isSlotNoticeShown() const { return m_slotNoticeShown; }

    VideoSurfaceView& surface() const { return *m_surface; }
    VideoStateLayer& stateLayer() const { return *m_stateLayer; }
    // The chrome's row of controls, and the one warning under it while there is one.
    ControlBar& controlBar() const { return *m_controlBar; }
    StatusPill& warningPill() const { return *m_warningPill; }
    // The slots on an hour ruler, under the control bar.
    PictureNavigatorView& navigator() const { return *m_navigator; }
    // The error alert, the recovery prompt and the media-search sheet.
    MainWindowAlerts& alerts() const { return *m_alerts; }

    PictureCanvasView& canvas() const { return *m_canvas; }
    CRTShutdownEffectView& crtEffect() const { return *m_crtEffect; }
    // The watermarks inside the picture canvas, and the timecode burn-in above the CRT light
    // and the waveform band's place, which stays when the picture goes.
    OverlayStackView& collapsingOverlays() const { return *m_collapsingOverlays; }
    OverlayStackView& persistentOverlays() const { return *m_persistentOverlays; }
    // The waveform band over the picture, under the timecode burn-in.
    WaveformOverlayView& waveformBand() const { return *m_waveform; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool hasFocusInChrome() const;
    // The keyboard has moved the focus into the chrome, and it is still there.
    bool isKeyboardInChrome() const;
    void layoutLayers();
    // What the layers above the waveform band cover of it, in the band's coordinates.
    QRegion bandCoveringRegion() const;
    void mediaInfoChanged();
    void updateChrome();
    void updateNotices();
    void updateTexts();
    // The window is never narrower or lower than the control bar needs to show every item whole.
    void keepControlBarWhole();
    void updateSlotNotice();
    void updateWarning();
    void pointerMovedTo(QPoint position);
    void setDropTargeted(bool targeted);

    Services m_services;
    PictureCanvasView* m_canvas = nullptr;
    CRTShutdownEffectView* m_crtEffect = nullptr;
    OverlayStackView* m_collapsingOverlays = nullptr;
    OverlayStackView* m_persistentOverlays = nullptr;
    WaveformOverlayView* m_waveform = nullptr;
    VideoSurfaceView* m_surface = nullptr;
    VideoStateLayer* m_stateLayer = nullptr;
    HUIDisconnectedOverlay* m_huiNotice = nullptr;
    SurfaceNotice* m_slotNotice = nullptr;
    QGraphicsOpacityEffect* m_slotNoticeOpacity = nullptr;
    QPropertyAnimation* m_slotNoticeFade = nullptr;
    bool m_slotNoticeShown = false;
    QWidget* m_inspectionIndicator = nullptr;
    QLabel* m_inspectionLabel = nullptr;
    QWidget* m_dropHighlight = nullptr;
    QWidget* m_chrome = nullptr;
    ControlBar* m_controlBar = nullptr;
    PictureNavigatorView* m_navigator = nullptr;
    StatusPill* m_warningPill = nullptr;
    MainWindowAlerts* m_alerts = nullptr;
    QGraphicsOpacityEffect* m_chromeOpacity = nullptr;
    QPropertyAnimation* m_chromeFade = nullptr;
    QPropertyAnimation* m_chromeRise = nullptr;
    VideoOpener m_openVideos;
    bool m_isChromeVisible = false;
    bool m_isKeyboardInChrome = false;
    bool m_isTabPressed = false;
    bool m_isDropTargeted = false;
    bool m_chromeShown = true;
};
