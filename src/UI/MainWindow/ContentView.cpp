/*
 * Builds the stacked layers of the main window and keeps them in step with the services. The
 * constructor creates or adopts each layer and connects the services' signals to the update
 * methods, which read the state afresh instead of relying on what a signal carries. Pointer,
 * keyboard and focus events arrive through an application-wide event filter; they change a few
 * flags, shouldShowChrome combines those with the services' state, and updateChrome starts the
 * animations when the answer differs from m_chromeShown. Geometry is set by hand in layoutLayers,
 * which runs on a resize and whenever a part may have changed its size. Dropped files take a path
 * of their own through handleDrop to m_openVideos.
 */
#include "UI/MainWindow/ContentView.h"

#include "Model/DawInputService.h"
#include "Model/MainWindowService.h"
#include "Model/MovieIntakeService.h"
#include "Model/SettingsService.h"
#include "Model/TimelineEditorService.h"
#include "Playback/PictureTransitionController.h"
#include "UI/Kit/MaterialPanel.h"
#include "UI/Kit/StatusPill.h"
#include "UI/Kit/SurfaceNotice.h"
#include "UI/MainWindow/ControlBar.h"
#include "UI/MainWindow/MainWindowAlerts.h"
#include "UI/Navigator/PictureNavigatorView.h"
#include "UI/PictureArea/CRTShutdownEffectView.h"
#include "UI/PictureArea/HUIDisconnectedOverlay.h"
#include "UI/PictureArea/OverlayStackView.h"
#include "UI/PictureArea/PictureAreaWarning.h"
#include "UI/PictureArea/PictureCanvasView.h"
#include "UI/PictureArea/VideoStateLayer.h"
#include "UI/PictureArea/VideoSurfaceView.h"
#include "UI/WaveformBand/WaveformOverlayView.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace {

// The ring shown while files are dragged over the window.
class DropHighlight : public QWidget {
public:
    // Covers the whole view, so it must let the mouse through to the layers below it.
    explicit DropHighlight(QWidget* parent)
        : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor accent = palette().color(QPalette::Highlight);
        accent.setAlphaF(0.9f);
        painter.setPen(QPen(accent, 2));
        painter.setBrush(Qt::NoBrush);
        QPainterPath path;
        // The pen is centred on the path: with an inset of 8 and a width of 2 the ring covers the
        // strip from 7 to 9 points inside the edge, so none of it is clipped.
        path.addRoundedRect(QRectF(rect()).adjusted(8, 8, -8, -8), 14, 14);
        painter.drawPath(path);
    }
};

} // namespace

// The order of creation matters: Qt stacks a later child above its earlier siblings, so moving a
// block here changes what covers what. The chrome comes last and lies above even the drop
// highlight.
ContentView::ContentView(Services services, Parts parts, QWidget* parent)
    : QWidget(parent)
    , m_services(services)
    , m_openVideos([this](const QStringList& paths, AppLanguage language) {
        m_services.movieIntake.openVideos(paths, language);
    }) {
    // A first lower bound; keepControlBarWhole raises it once the bar can say how much room it
    // needs.
    setMinimumSize(leastWidth, leastHeight);
    setAcceptDrops(true);
    setMouseTracking(true);

    // The picture's own layers shrink and go with it when it is switched off; the CRT light is
    // drawn over them.
    m_canvas = new PictureCanvasView(HostClock::system(), this);
    m_canvas->setMouseTracking(true);
    m_canvas->content().setMouseTracking(true);
    // The parts are taken in the order they are stacked, back to front.
    m_surface = parts.surface;
    // The surface, the state layer and the collapsing overlays are children of the canvas's
    // content, not of the view, which is what makes them shrink and vanish with the picture.
    m_surface->setParent(&m_canvas->content());
    m_surface->setMouseTracking(true);
    m_stateLayer = new VideoStateLayer(
        {m_services.dawInput.videoSurface(), m_services.timelineEditor, m_services.movieIntake},
        [this] { return language(); }, &m_canvas->content());
    // Both passes follow the DAW's timecode; before its first display nothing takes part in the
    // layout.
    const auto takeOverlayStack = [this](OverlayStackView* stack, QWidget* parent) {
        stack->setParent(parent);
        DawInputService& dawInput = m_services.dawInput;
        // The connection keeps a copy of this function after the lambda around it has returned.
        // That is sound because `dawInput` refers to the service itself, which outlives the view,
        // and because the connection ends with `stack`.
        const auto follow = [stack, &dawInput] {
            stack->setTimecode(dawInput.timecode());
            stack->setShowsTimecode(dawInput.timeDisplay().has_value());
        };
        // The signal reports only later changes, so the present timecode is taken once by hand.
        follow();
        connect(&dawInput, &DawInputService::timecodeChanged, stack, follow);
        return stack;
    };
    m_collapsingOverlays = takeOverlayStack(parts.collapsingOverlays, &m_canvas->content());
    m_crtEffect = new CRTShutdownEffectView(HostClock::system(), this);
    PictureTransitionController& transition = m_services.pictureTransition;
    // The canvas and the CRT effect start from the transition's present state, as the view may be
    // made while the picture is off or partway through a change. After that both get each phase
    // from one handler and cannot drift apart.
    m_canvas->setPictureVisible(transition.pictureOutputEnabled());
    m_canvas->setPhase(transition.phase());
    m_crtEffect->setPhase(transition.phase());
    connect(&transition, &PictureTransitionController::phaseChanged, this,
            [this](PictureTransitionPhase phase) {
                m_canvas->setPhase(phase);
                m_crtEffect->setPhase(phase);
            });
    connect(&transition, &PictureTransitionController::pictureOutputEnabledChanged, m_canvas,
            &PictureCanvasView::setPictureVisible);
    // The band stays when the picture is switched off; the timecode pass goes above it.
    m_waveform = parts.waveformBand;
    m_waveform->setParent(this);
    // The function reads layers that are still null at this point, such as m_persistentOverlays,
    // so it may be called only once the constructor has finished.
    m_waveform->setCoveringRegion([this] { return bandCoveringRegion(); });
    m_persistentOverlays = takeOverlayStack(parts.persistentOverlays, this);

    m_inspectionIndicator = new MaterialPanel(12, this);
    m_inspectionIndicator->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* inspectionLayout = new QVBoxLayout(m_inspectionIndicator);
    inspectionLayout->setContentsMargins(18, 18, 18, 18);
    auto* spinner = new QProgressBar(m_inspectionIndicator);
    // An empty range, 0 to 0, turns a Qt progress bar into a busy indicator without a value.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedHeight(6);
    m_inspectionLabel = new QLabel(m_inspectionIndicator);
    m_inspectionLabel->setAlignment(Qt::AlignCenter);
    m_inspectionLabel->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 230);"));
    inspectionLayout->addWidget(spinner);
    inspectionLayout->addWidget(m_inspectionLabel);

    m_huiNotice = new HUIDisconnectedOverlay([this] { return language(); }, this);
    m_huiNotice->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_slotNotice = new SurfaceNotice(this);
    m_slotNotice->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_slotNoticeOpacity = new QGraphicsOpacityEffect(m_slotNotice);
    // Opacity 0 and the hide below match m_slotNoticeShown, which starts false. updateSlotNotice
    // acts only on a difference from that flag, so the three must agree from the start.
    m_slotNoticeOpacity->setOpacity(0.0);
    m_slotNotice->setGraphicsEffect(m_slotNoticeOpacity);
    m_slotNoticeFade = new QPropertyAnimation(m_slotNoticeOpacity, "opacity", this);
    m_slotNoticeFade->setDuration(slotNoticeFadeMilliseconds);
    // The notice is hidden only after it has faded out. The flag is checked because the same
    // animation also finishes after a fade-in, when the notice must stay.
    connect(m_slotNoticeFade, &QPropertyAnimation::finished, this, [this] {
        if (!m_slotNoticeShown) {
            m_slotNotice->hide();
        }
    });
    m_slotNotice->hide();

    m_dropHighlight = new DropHighlight(this);
    m_dropHighlight->hide();

    m_chrome = new QWidget(this);
    m_chrome->setMouseTracking(true);
    auto* chromeLayout = new QVBoxLayout(m_chrome);
    chromeLayout->setContentsMargins(0, 0, 0, 0);
    chromeLayout->setSpacing(8);
    const auto viewLanguage = [this] { return language(); };
    m_controlBar = parts.controlBar;
    // Adding the bar to the chrome's layout also makes it a child of m_chrome, which isAncestorOf
    // relies on in the focus and click checks.
    chromeLayout->addWidget(m_controlBar);
    connect(m_controlBar, &ControlBar::leastSizeChanged, this, &ContentView::keepControlBarWhole);
    m_navigator = parts.navigator;
    m_navigator->setNavigatorVisible(shouldShowChrome());
    chromeLayout->addWidget(m_navigator);
    // The navigator comes and goes with the timeline's slots, and the chrome's height with it.
    connect(&m_services.timelineEditor, &TimelineEditorService::timelineChanged, this,
            &ContentView::layoutLayers);
    m_warningPill = new StatusPill(QString(), QColor(), viewLanguage, m_chrome);
    // Hidden explicitly, so that isVisibleTo in updateWarning answers false until the first
    // warning comes.
    m_warningPill->hide();
    chromeLayout->addWidget(m_warningPill, 0, Qt::AlignHCenter);
    chromeLayout->addStretch(1);
    PictureAreaWarning::connectInputs(m_services.dawInput, m_services.timelineEditor, this,
                                      [this] { updateWarning(); });
    // The chrome starts opaque, in line with m_chromeShown being true. If it should be hidden from
    // the start, the first updateChrome fades it out from here.
    m_chromeOpacity = new QGraphicsOpacityEffect(m_chrome);
    m_chromeOpacity->setOpacity(1.0);
    m_chrome->setGraphicsEffect(m_chromeOpacity);
    m_chromeFade = new QPropertyAnimation(m_chromeOpacity, "opacity", this);
    m_chromeFade->setDuration(chromeFadeMilliseconds);
    m_chromeFade->setEasingCurve(QEasingCurve::InOutQuad);
    // The chrome itself is in no layout, so its position is free to be animated; only layoutLayers
    // sets it besides this animation.
    m_chromeRise = new QPropertyAnimation(m_chrome, "pos", this);
    m_chromeRise->setDuration(chromeFadeMilliseconds);
    m_chromeRise->setEasingCurve(QEasingCurve::InOutQuad);

    connect(&m_services.timelineEditor, &TimelineEditorService::mediaInfoChanged, this,
            &ContentView::mediaInfoChanged);
    connect(&m_services.movieIntake, &MovieIntakeService::isInspectingMediaChanged, this, [this] {
        updateChrome();
        updateNotices();
    });
    connect(&m_services.pictureTransition,
            &PictureTransitionController::pictureOutputEnabledChanged, this,
            &ContentView::updateNotices);
    connect(&m_services.dawInput, &DawInputService::huiConnectionStateChanged, this,
            &ContentView::updateNotices);
    connect(&m_services.dawInput, &DawInputService::hasMidiPortsChanged, this,
            &ContentView::updateNotices);
    connect(&m_services.timelineEditor, &TimelineEditorService::activeSlotMessageChanged, this,
            &ContentView::updateNotices);
    connect(&m_services.settings, &SettingsService::languageChanged, this,
            &ContentView::updateTexts);
    connect(&m_services.mainWindow, &MainWindowService::isChromeHeldVisibleChanged, this,
            &ContentView::updateChrome);
    // The keyboard's focus in the chrome shows it, so that no key presses a button unseen. The
    // focus leaving it for another part of this window, or for none, ends that.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // With no focus widget at all, the active window tells the cases apart: if it is this one,
        // the focus was cleared here. If the user went to another window or a dialog, the flag is
        // kept, so coming back to the same control shows the chrome again.
        const bool leftChrome = now == nullptr
                                    ? QApplication::activeWindow() == window()
                                    : now->window() == window() && !m_chrome->isAncestorOf(now);
        if (leftChrome) {
            m_isKeyboardInChrome = false;
        }
        updateChrome();
    });
    // The pointer over any of the view's layers counts; their own widgets need not track it.
    qApp->installEventFilter(this);
    // Both calls touch nearly every layer, so they come after the last one is made. The first
    // fills in the texts and sizes, the second brings visibility in line with the services'
    // present state.
    updateTexts();
    mediaInfoChanged();
}

ContentView::~ContentView() = default;

AppLanguage ContentView::language() const {
    return m_services.settings.language();
}

// Keeps a pointer and takes no ownership. Until this is called m_alerts is null and updateTexts
// passes the alerts over, as it does during construction.
void ContentView::setAlerts(MainWindowAlerts& alerts) {
    m_alerts = &alerts;
}

double ContentView::pictureWidth(QSizeF area) const {
    const auto& info = m_services.timelineEditor.mediaInfo();
    if (!info || info->width < 1 || info->height < 1) {
        return area.width();
    }
    // The casts keep the ratio from being an integer division, which would make 1920 / 1080 equal
    // 1. In an area of 1000 by 450 such a movie is 800 wide; in one of 600 by 450 the height would
    // again ask for 800, and the result is capped at 600.
    const double width =
        static_cast<double>(info->width) / static_cast<double>(info->height) * area.height();
    return std::min(width, area.width());
}

bool ContentView::shouldShowChrome() const {
    if (!m_services.timelineEditor.mediaInfo()) {
        return true;
    }
    if (m_services.movieIntake.isInspectingMedia()) {
        return true;
    }
    if (m_isChromeVisible || isKeyboardInChrome()) {
        return true;
    }
    return m_services.mainWindow.isChromeHeldVisible();
}

bool ContentView::hasFocusInChrome() const {
    const QWidget* focused = QApplication::focusWidget();
    return focused != nullptr && m_chrome->isAncestorOf(focused);
}

// The flag remembers how the focus came, the second test whether it is still there. While another
// window has the focus the flag may stay set, yet the chrome is not held up.
bool ContentView::isKeyboardInChrome() const {
    return m_isKeyboardInChrome && hasFocusInChrome();
}

// Gets Escape only when the focused control has left the key unhandled and Qt passes it up. It
// tests hasFocusInChrome and not the keyboard flag, so a focus gained by a click is given up too.
// Clearing the focus raises focusChanged, whose handler resets the flag and updates the chrome.
void ContentView::keyPressEvent(QKeyEvent* event) {
    // Escape hands the keyboard back to the picture: the focus leaves the chrome (the start
    // timecode's groups among it), which then follows the pointer again.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier &&
        hasFocusInChrome()) {
        QApplication::focusWidget()->clearFocus();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ContentView::setChromeVisible(bool visible) {
    // Without media the wish is dropped, not stored: when a movie then becomes known, the chrome
    // follows the last wish made while media was known, or false if there was none, until the
    // pointer moves again.
    if (!m_services.timelineEditor.mediaInfo() || m_isChromeVisible == visible) {
        return;
    }
    m_isChromeVisible = visible;
    updateChrome();
}

double ContentView::chromeOpacity() const {
    return m_chromeOpacity->opacity();
}

// 0 when fully shown and chromeHiddenOffset, -10, when fully hidden; in between while the rise
// animation runs.
int ContentView::chromeOffset() const {
    return m_chrome->y() - chromeMargin;
}

void ContentView::mediaInfoChanged() {
    m_surface->setVisible(m_services.timelineEditor.mediaInfo().has_value());
    // The picture's width depends on both the movie and the view's size, so it is set here for the
    // one and in layoutLayers for the other.
    m_crtEffect->setPictureWidth(pictureWidth(size()));
    updateChrome();
    updateNotices();
}

QString ContentView::inspectionText() const {
    return language() == AppLanguage::russian ? QStringLiteral("Проверка видео…")
                                              : QStringLiteral("Inspecting video…");
}

void ContentView::updateTexts() {
    m_inspectionLabel->setText(inspectionText());
    m_stateLayer->updateTexts();
    m_huiNotice->updateTexts();
    m_controlBar->updateTexts();
    // Texts in another language may need a wider bar, so the least size is worked out again after
    // the bar has its new texts.
    keepControlBarWhole();
    if (m_alerts != nullptr) {
        m_alerts->updateTexts();
    }
    m_navigator->setLanguage(language());
    m_warningPill->updateTexts();
    updateWarning();
    // When the message has gone the old lines are left in place, so the notice still shows its
    // text while it fades out.
    if (const auto& message = m_services.timelineEditor.activeSlotMessage()) {
        m_slotNotice->setLines(*message, language() == AppLanguage::russian
                                             ? QStringLiteral("Сейчас играет")
                                             : QStringLiteral("Now playing"));
    }
    // Comes last, because the new texts change the size hints that the layout reads.
    layoutLayers();
}

// The notices speak about the picture, so they go with it when it is switched off.
void ContentView::updateNotices() {
    const bool pictureOn = m_services.pictureTransition.pictureOutputEnabled();
    m_inspectionIndicator->setVisible(m_services.movieIntake.isInspectingMedia() && pictureOn);
    m_huiNotice->setHasMidiPorts(m_services.dawInput.hasMidiPorts());
    m_huiNotice->setVisible(m_services.dawInput.huiConnectionState() ==
                                HUIConnectionState::disconnected &&
                            m_services.timelineEditor.mediaInfo().has_value() && pictureOn);
    updateSlotNotice();
}

void ContentView::updateWarning() {
    const auto warning =
        PictureAreaWarning::choose(m_services.dawInput, m_services.timelineEditor, language());
    if (warning) {
        m_warningPill->setWarning(warning->text, warning->color());
    }
    // isVisibleTo asks whether the pill would show if the chrome did. isVisible would be false for
    // as long as the window is not on the screen, and a pill already switched on would look like a
    // change.
    if (m_warningPill->isVisibleTo(m_chrome) != warning.has_value()) {
        m_warningPill->setVisible(warning.has_value());
        layoutLayers();
    }
}

// Calling updateTexts here is safe from recursion only because updateTexts never calls back into
// updateNotices or this method.
void ContentView::updateSlotNotice() {
    const bool show = m_services.timelineEditor.activeSlotMessage().has_value() &&
                      m_services.pictureTransition.pictureOutputEnabled();
    if (show) {
        // A newer slot's name replaces the shown one without fading.
        updateTexts();
    }
    if (show == m_slotNoticeShown) {
        return;
    }
    m_slotNoticeShown = show;
    m_slotNoticeFade->stop();
    // Starts from the present opacity, so a notice that returns at 0.4 while fading out climbs
    // from 0.4 and does not jump to 0 first.
    m_slotNoticeFade->setStartValue(m_slotNoticeOpacity->opacity());
    m_slotNoticeFade->setEndValue(show ? 1.0 : 0.0);
    if (show) {
        // Shown before the fade-in starts, since a hidden widget would stay unseen at any opacity.
        // The way out is the reverse: the animation's finished handler hides it.
        m_slotNotice->show();
    }
    m_slotNoticeFade->start();
}

void ContentView::updateChrome() {
    const bool show = shouldShowChrome();
    if (show == m_chromeShown) {
        return;
    }
    m_chromeShown = show;
    m_navigator->setNavigatorVisible(show);
    // A faded chrome is still a visible widget to Qt and would go on catching clicks meant for the
    // picture, so it and its children are made transparent to the mouse as soon as hiding begins.
    m_chrome->setAttribute(Qt::WA_TransparentForMouseEvents, !show);
    const QPoint shownPosition(chromeMargin, chromeMargin);
    // With the margin of 12 and the offset of -10, the chrome rests at y = 12 when shown and at y
    // = 2 when hidden.
    const QPoint target = show ? shownPosition : shownPosition + QPoint(0, chromeHiddenOffset);
    m_chromeFade->stop();
    m_chromeFade->setStartValue(m_chromeOpacity->opacity());
    m_chromeFade->setEndValue(show ? 1.0 : 0.0);
    m_chromeRise->stop();
    // Both animations start from where the chrome is now, so a change of mind halfway reverses
    // smoothly.
    m_chromeRise->setStartValue(m_chrome->pos());
    m_chromeRise->setEndValue(target);
    m_chromeFade->start();
    m_chromeRise->start();
}

void ContentView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutLayers();
}

void ContentView::keepControlBarWhole() {
    const QSize bar = m_controlBar->leastSize();
    // The bar sits inside the chrome's margin on both sides, hence twice 12. A bar of 400 by 40
    // gives a least size of 424 by 90: the width comes from the bar, and the height from
    // leastHeight, as 64 is less.
    setMinimumSize(std::max(leastWidth, bar.width() + 2 * chromeMargin),
                   std::max(leastHeight, bar.height() + 2 * chromeMargin));
}

void ContentView::layoutLayers() {
    const QRect area = rect();
    m_canvas->setGeometry(area);
    // The canvas's content takes its size from the canvas only once its resize is delivered.
    m_surface->setGeometry(m_canvas->rect());
    m_stateLayer->setGeometry(m_canvas->rect());
    m_collapsingOverlays->setGeometry(m_canvas->rect());
    m_crtEffect->setGeometry(area);
    m_crtEffect->setPictureWidth(pictureWidth(area.size()));
    m_waveform->setGeometry(area);
    m_persistentOverlays->setGeometry(area);
    m_huiNotice->setGeometry(area.adjusted(0, 0, 0, -huiNoticeBottomPadding));
    const QSize slotNotice = m_slotNotice->sizeHint();
    // QRect's bottom() is the last row inside, one less than the edge, hence the + 1. In a view
    // 600 high a notice 40 high starts at 599 + 1 - 64 - 40 = 496 and ends 64 above the edge.
    m_slotNotice->setGeometry(area.center().x() - slotNotice.width() / 2,
                              area.bottom() + 1 - slotNoticeBottomPadding - slotNotice.height(),
                              slotNotice.width(), slotNotice.height());
    const QSize indicator = m_inspectionIndicator->sizeHint();
    m_inspectionIndicator->setGeometry(
        QRect(QPoint(0, 0), indicator)
            .translated(area.center() - QPoint(indicator.width() / 2, indicator.height() / 2)));
    m_dropHighlight->setGeometry(area);
    const int chromeWidth = std::max(0, area.width() - 2 * chromeMargin);
    // The chrome is no taller than its contents ask, which leaves the picture below it open to the
    // mouse, and no taller than the area between the margins. In a very small view the difference
    // would be negative, so it is held at 0.
    const int chromeHeight =
        std::min(std::max(0, area.height() - 2 * chromeMargin), m_chrome->sizeHint().height());
    const int offset = m_chromeShown ? 0 : chromeHiddenOffset;
    // A running rise goes on writing the position after this layout, so its end must be the same
    // place as the one set below.
    if (m_chromeRise->state() == QAbstractAnimation::Running) {
        m_chromeRise->setEndValue(QPoint(chromeMargin, chromeMargin + offset));
    }
    m_chrome->setGeometry(chromeMargin, chromeMargin + offset, chromeWidth, chromeHeight);
}

// The result is in the band's coordinates, but it is gathered in the view's and shifted once at
// the end. Only layers stacked above the band are counted.
QRegion ContentView::bandCoveringRegion() const {
    QRegion covered;
    const auto addWidget = [&](const QWidget* widget) {
        if (widget->isVisible()) {
            covered += QRect(widget->mapTo(this, QPoint(0, 0)), widget->size());
        }
    };
    // Layers as large as the area cover only what their parts cover.
    const auto addParts = [&](const QWidget* layer) {
        if (layer->isVisible()) {
            for (const QWidget* part : layer->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                addWidget(part);
            }
        }
    };
    if (m_persistentOverlays->isVisible()) {
        for (const auto& [kind, frame] :
             m_persistentOverlays->resolvedFrames(m_persistentOverlays->size())) {
            // toAlignedRect rounds outwards, so no partly covered pixel is missed: a frame from x
            // = 10.4 to 30.6 counts as 10 to 31.
            covered += frame.toAlignedRect().translated(m_persistentOverlays->pos());
        }
    }
    addParts(m_huiNotice);
    addWidget(m_slotNotice);
    addWidget(m_inspectionIndicator);
    addWidget(m_dropHighlight);
    // Hiding the chrome only takes its opacity to 0 and leaves the widget visible, so the opacity
    // has to be asked; otherwise an unseen bar would count as covering the band.
    if (m_chromeOpacity->opacity() > 0) {
        addParts(m_chrome);
    }
    return covered.translated(-m_waveform->pos());
}

void ContentView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

// Sees the events of every widget in the application, so each branch first checks that the
// receiver belongs to this view or window. It only observes: the base class's answer lets each
// event go on to its receiver.
bool ContentView::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        // A window gives its first stop the focus as by Tab when it is shown: only a Tab that
        // was pressed moves the focus by the keyboard.
        const int key = static_cast<QKeyEvent*>(event)->key();
        auto* widget = qobject_cast<QWidget*>(watched);
        if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && widget != nullptr &&
            widget->window() == window()) {
            m_isTabPressed = type == QEvent::KeyPress;
        }
    } else if (type == QEvent::FocusIn) {
        // Only the keyboard's own moves count: the focus a window gives its first stop when it
        // is shown, or a click in the start timecode, leaves the chrome to the pointer.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget != nullptr && m_chrome->isAncestorOf(widget)) {
            switch (static_cast<QFocusEvent*>(event)->reason()) {
            case Qt::TabFocusReason:
            case Qt::BacktabFocusReason:
                // One press of Tab accounts for one move: the exchange uses the flag up, so a
                // later focus with the same reason but no key press counts as the window's own
                // doing. The release clears it too, for a Tab that moved no focus into the chrome.
                m_isKeyboardInChrome = std::exchange(m_isTabPressed, false);
                break;
            case Qt::ShortcutFocusReason:
                m_isKeyboardInChrome = true;
                break;
            // The focus returning from another window or a popup says nothing new about how it
            // first came, so the flag stays as it was.
            case Qt::ActiveWindowFocusReason:
            case Qt::PopupFocusReason:
                break;
            default:
                m_isKeyboardInChrome = false;
                break;
            }
            updateChrome();
        }
    } else if (type == QEvent::MouseButtonPress) {
        // A click on the picture takes the keyboard out of the chrome, as Escape does: the
        // picture takes no focus of its own, and the focus left in the bar would hold it up
        // over the picture.
        // What is under the pointer decides, not the widget the press has reached: a press the
        // bar passes on comes on to the view.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget != nullptr && (widget == this || isAncestorOf(widget)) && hasFocusInChrome()) {
            const auto* press = static_cast<QMouseEvent*>(event);
            const QWidget* under = childAt(mapFromGlobal(press->globalPosition().toPoint()));
            // childAt gives null where no child lies; isAncestorOf then answers false, and the
            // press counts as outside the chrome.
            if (under != m_chrome && !m_chrome->isAncestorOf(under)) {
                QApplication::focusWidget()->clearFocus();
            }
        }
    } else if (type == QEvent::MouseMove) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget != nullptr && (widget == this || isAncestorOf(widget))) {
            const auto* move = static_cast<QMouseEvent*>(event);
            // The position is relative to the widget that got the event and has to be mapped to
            // the view before it is compared with the view's height.
            pointerMovedTo(widget->mapTo(this, move->position().toPoint()));
        }
    } else if (type == QEvent::Leave && watched == this) {
        setChromeVisible(false);
    } else if (type == QEvent::LayoutRequest && watched == m_chrome) {
        // The chrome's parts changed their sizes (the bar took a second row, a description line
        // came): its height follows once its own layout has settled.
        QMetaObject::invokeMethod(this, &ContentView::layoutLayers, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void ContentView::pointerMovedTo(QPoint position) {
    // The exact middle counts as the upper half.
    setChromeVisible(position.y() <= 0.5 * height());
}

// The answer says whether the drop held a local file, not whether anything was opened: a local URL
// with an empty path still gives true, but the opener is not called without a path. Of a web link
// and two local files, the two files are opened.
bool ContentView::handleDrop(const QList<QUrl>& urls) {
    QStringList paths;
    bool hasFile = false;
    for (const QUrl& url : urls) {
        if (url.isLocalFile()) {
            hasFile = true;
            const QString path = url.toLocalFile();
            if (!path.isEmpty()) {
                paths.append(path);
            }
        }
    }
    if (!hasFile) {
        return false;
    }
    if (!paths.isEmpty()) {
        // Work started by the drop reads the stored language afresh.
        m_openVideos(paths, m_services.settings.currentLanguage());
    }
    return true;
}

void ContentView::setDropTargeted(bool targeted) {
    m_isDropTargeted = targeted;
    m_dropHighlight->setVisible(targeted);
}

void ContentView::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* data = event->mimeData();
    const QList<QUrl> urls = data != nullptr ? data->urls() : QList<QUrl>();
    // The same test as in handleDrop, so a drag that is accepted here is not refused when it is
    // dropped. One local file among other URLs is enough.
    const bool hasFile =
        std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
    if (!hasFile) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setDropTargeted(true);
}

void ContentView::dragLeaveEvent(QDragLeaveEvent* event) {
    setDropTargeted(false);
    QWidget::dragLeaveEvent(event);
}

void ContentView::dropEvent(QDropEvent* event) {
    // A drop ends the drag without a leave event, so the highlight is taken down here, whether or
    // not the files are accepted.
    setDropTargeted(false);
    const QMimeData* data = event->mimeData();
    if (data != nullptr && handleDrop(data->urls())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}
