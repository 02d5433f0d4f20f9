#include "UI/MainWindow/ControlBar.h"

#include "UI/Kit/StatusDot.h"

#include "UI/Kit/SegmentedTimecodeControl.h"
#include "UI/Kit/TimecodeEntryView.h"

#include "Model/DawInputService.h"
#include "Model/MainWindowService.h"
#include "Model/MovieIntakeService.h"
#include "Model/ProjectDocumentService.h"
#include "Model/SettingsService.h"
#include "Model/TimelineEditorService.h"
#include "Playback/PictureTransitionController.h"
#include "Playback/VideoPlayerEngine.h"
#include "Timeline/PictureSlot.h"
#include "Timeline/VideoTimeline.h"
#include "UI/Kit/ChromeColors.h"
#include "UI/Kit/DarkPanelPalette.h"
#include "UI/Kit/PlainIconButton.h"
#include "UI/Kit/SurfaceTextStyle.h"
#include "UI/Kit/WindowPlacement.h"
#include "UI/MainWindow/HUDStatusLine.h"
#include "Waveform/WaveformFeatureController.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace {

QFont barFont(int pixelSize, QFont::Weight weight, bool monospaced = false) {
    if (!monospaced) {
        return SurfaceTextStyle::font(pixelSize, weight);
    }
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QLabel* makeLabel(QWidget* parent, const QFont& font, const QColor& color) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    ChromeColors::setTextColor(*label, color);
    return label;
}

QWidget* makeDivider(QWidget* parent) {
    auto* divider = new QWidget(parent);
    divider->setFixedSize(1, 22);
    divider->setAutoFillBackground(true);
    QPalette palette = divider->palette();
    palette.setColor(QPalette::Window, QColor(255, 255, 255, 60));
    divider->setPalette(palette);
    return divider;
}

// One line that shortens itself with an ellipsis where its text does not fit (in the middle for a
// file name, so that both its start and its end stay readable); it never asks for more width
// than it is given.
class ElidingLabel : public QLabel {
public:
    ElidingLabel(Qt::TextElideMode mode, QWidget* parent)
        : QLabel(parent)
        , m_mode(mode) {}

    void setFullText(const QString& text) {
        m_fullText = text;
        fit();
    }

    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }
    QSize sizeHint() const override {
        return QSize(fontMetrics().horizontalAdvance(m_fullText), QLabel::sizeHint().height());
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        fit();
    }

private:
    void fit() { setText(fontMetrics().elidedText(m_fullText, m_mode, contentsRect().width())); }

    Qt::TextElideMode m_mode;
    QString m_fullText;
};

// A panel that opens under its button. A plain panel is a popup, which closes at a click
// anywhere outside it; a click on its own button only closes it: the press that closes the panel
// is not passed on, so the button does not open it again at once.
//
// A panel that stays open is a frameless tool window instead, anchored under its button: a popup
// closes whenever another window appears and at the first press outside it, so the dialogs a panel
// runs and drags from other applications could never reach it. It closes by Escape, by its button
// (which the bar handles) or by a press anywhere else in the window of its button, follows that
// window when it moves or is resized, and goes when that window is hidden.
class BarPopover : public QFrame {
public:
    BarPopover(QWidget* anchor, QWidget* content, bool staysOpen, std::function<void()> onClosed)
        // A child of the button's window, not of the button: a style sheet cascades into child
        // windows, and the button's would take the panel's palette from its forms, painting
        // their texts in the desktop's colours on the panel's dark ground.
        : QFrame(anchor->window(), staysOpen ? Qt::Tool | Qt::FramelessWindowHint : Qt::Popup)
        , m_anchor(anchor)
        , m_staysOpen(staysOpen)
        , m_onClosed(std::move(onClosed)) {
        setAttribute(Qt::WA_DeleteOnClose);
        setFrameShape(QFrame::StyledPanel);
        // The bar's panels are dark like the bar, whatever the desktop's palette.
        DarkPanelPalette::apply(*this);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
        if (m_staysOpen) {
            qApp->installEventFilter(this);
        }
    }

    void showUnderAnchor() {
        // Named after its button, as the window list and the photographer show it.
        setWindowTitle(m_anchor->toolTip());
        adjustSize();
        placeUnderAnchor();
        show();
        if (m_staysOpen) {
            raise();
            activateWindow();
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        QWidget* home = m_anchor->window();
        if (watched == home) {
            switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
                placeUnderAnchor();
                break;
            case QEvent::Hide:
                close();
                break;
            default:
                break;
            }
        }
        if (event->type() == QEvent::MouseButtonPress) {
            auto* pressed = qobject_cast<QWidget*>(watched);
            // Only a press in the button's window closes the panel; the button itself toggles
            // it, and a press in a dialog or in the panel leaves it where it is.
            if (pressed && pressed->window() == home && pressed != m_anchor &&
                !m_anchor->isAncestorOf(pressed)) {
                close();
            }
        }
        return QFrame::eventFilter(watched, event);
    }

    void keyPressEvent(QKeyEvent* event) override {
        if (m_staysOpen && event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            close();
            return;
        }
        QFrame::keyPressEvent(event);
    }

    void mousePressEvent(QMouseEvent* event) override {
        const QPoint global = event->globalPosition().toPoint();
        if (!m_staysOpen && !rect().contains(event->position().toPoint()) &&
            m_anchor->rect().contains(m_anchor->mapFromGlobal(global))) {
            setAttribute(Qt::WA_NoMouseReplay);
        }
        QFrame::mousePressEvent(event);
    }

    void hideEvent(QHideEvent* event) override {
        QFrame::hideEvent(event);
        if (m_staysOpen) {
            qApp->removeEventFilter(this);
        }
        if (m_onClosed) {
            // Once: a panel that is hidden is closed for good.
            std::exchange(m_onClosed, {})();
        }
    }

private:
    // Under its button, centred on it, as long as the screen's available area has room there;
    // otherwise shifted along the screen's edge, and above the button where there is no room
    // below. A window against an edge or partly off the screen never takes its panel off it.
    void placeUnderAnchor() {
        const QRect button(m_anchor->mapToGlobal(QPoint(0, 0)), m_anchor->size());
        QScreen* screen = QGuiApplication::screenAt(button.center());
        if (screen == nullptr) {
            screen = m_anchor->window()->screen();
        }
        if (screen == nullptr) {
            move(button.center().x() - width() / 2, button.bottom() + 1 + anchorGap);
            return;
        }
        const QRect available = screen->availableGeometry();
        if (height() > available.height()) {
            resize(width(), available.height());
        }
        const int x = button.center().x() - width() / 2;
        const int below = button.bottom() + 1 + anchorGap;
        const int above = button.top() - anchorGap - height();
        int y = below;
        if (below + height() > available.bottom() + 1) {
            const int roomBelow = available.bottom() + 1 - below;
            const int roomAbove = button.top() - anchorGap - available.top();
            y = roomAbove >= height() || roomAbove > roomBelow ? above : below;
        }
        // On a scaled screen whole points can still leave a pixel off the screen.
        move(WindowPlacement::onScreenPixels(QPoint(x, y), size(), *screen));
    }

    static constexpr int anchorGap = 4;

    QWidget* m_anchor;
    bool m_staysOpen;
    std::function<void()> m_onClosed;
};

size_t indexOf(ControlBar::Popover kind) {
    return static_cast<size_t>(kind);
}

} // namespace

ControlBar::HUIStatus ControlBar::huiStatus(HUIConnectionState state, bool isConnected,
                                            bool hasMidiPorts, AppLanguage language) {
    if (!hasMidiPorts) {
        return {ChromeColors::red(), textIn(language, "No MIDI ports", "Нет портов MIDI")};
    }
    if (state == HUIConnectionState::connected) {
        return {ChromeColors::green(), QStringLiteral("HUI")};
    }
    if (isConnected) {
        return {ChromeColors::orange(), textIn(language, "Ping only", "Только ping")};
    }
    return {ChromeColors::gray(), textIn(language, "No signal", "Нет сигнала")};
}

QString ControlBar::videoAudioIcon(bool isAudioOutputMuted, double volume) {
    if (isAudioOutputMuted) {
        return QStringLiteral("speaker.slash");
    }
    if (volume < 0.34) {
        return QStringLiteral("speaker");
    }
    if (volume < 0.67) {
        return QStringLiteral("speaker.wave.1");
    }
    return QStringLiteral("speaker.wave.2");
}

const PictureSlot* ControlBar::pictureSlot(const VideoTimeline& timeline,
                                           const std::optional<QUuid>& focusedSlotID) {
    if (!focusedSlotID) {
        return nullptr;
    }
    const auto found =
        std::find_if(timeline.items.begin(), timeline.items.end(),
                     [&](const PictureSlot& slot) { return slot.id == *focusedSlotID; });
    return found == timeline.items.end() ? nullptr : &*found;
}

QString ControlBar::compareButtonHelp(const PictureSlot* slot, AppLanguage language) {
    // The menu's shortcut of the switch, as this desktop writes it.
    const QString fallback =
        textIn(language, "Switch A↔B  Ctrl+Alt+A", "Переключить A↔B  Ctrl+Alt+A");
    if (!slot) {
        return fallback;
    }
    const std::optional<VersionLetterPair> pair = slot->versionLetterPair();
    if (!pair) {
        return fallback;
    }
    const PictureVersion* a = slot->version(pair->a);
    const PictureVersion* b = slot->version(pair->b);
    if (!a || !b) {
        return fallback;
    }
    const auto name = [](const PictureVersion& version) {
        return version.displayLabel().value_or(version.displayName);
    };
    return QStringLiteral("A: ") + name(*a) + QStringLiteral("  ·  B: ") + name(*b) +
           textIn(language, "  —  switch with Ctrl+Alt+A", "  —  переключить Ctrl+Alt+A");
}

ControlBar::ControlBar(Services services, LanguageGetter language, QWidget* parent)
    : MaterialPanel(cornerRadius, parent)
    , m_services(services)
    , m_language(std::move(language))
    , m_waveformEnabled(services.waveform.settings().isEnabled) {
    // One row where the width allows; below that the controls from the start timecode on go to a
    // second row, so that no item is ever squeezed over its neighbour.
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(horizontalPadding, verticalPadding, horizontalPadding,
                             verticalPadding);
    rows->setSpacing(rowSpacing);
    m_firstRow = new QHBoxLayout();
    m_firstRow->setSpacing(spacing);
    rows->addLayout(m_firstRow);
    m_secondRow = new QHBoxLayout();
    m_secondRow->setSpacing(0);
    rows->addLayout(m_secondRow);
    m_lead = new QWidget(this);
    QWidget* lead = m_lead;
    auto* leadRow = new QHBoxLayout(lead);
    leadRow->setContentsMargins(0, 0, 0, 0);
    leadRow->setSpacing(spacing);
    m_firstRow->addWidget(lead, 1);
    m_controls = new QWidget(this);
    auto* controlsRow = new QHBoxLayout(m_controls);
    controlsRow->setContentsMargins(0, 0, 0, 0);
    controlsRow->setSpacing(spacing);
    m_firstRow->addWidget(m_controls, 0, Qt::AlignVCenter);

    const QColor primary = ChromeColors::primary();
    const QColor secondary = ChromeColors::secondary();

    // 1, 2: the product's name, which is text only.
    m_nameLabel = makeLabel(lead, barFont(15, QFont::ExtraBold), primary);
    QFont nameFont = m_nameLabel->font();
    nameFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    m_nameLabel->setFont(nameFont);
    m_nameLabel->setText(QStringLiteral("Orsan"));
    m_nameLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    leadRow->addWidget(m_nameLabel, 0, Qt::AlignVCenter);
    leadRow->addWidget(makeDivider(lead), 0, Qt::AlignVCenter);

    // 3, 4, 5: new project and choose video.
    m_newProjectButton =
        new PlainIconButton(QStringLiteral("doc.badge.plus"), symbolSize, primary, lead);
    connect(m_newProjectButton, &QToolButton::clicked, this,
            [this] { m_services.projectDocument.newProject(m_language()); });
    leadRow->addWidget(m_newProjectButton, 0, Qt::AlignVCenter);
    m_chooseVideoButton = new QPushButton(lead);
    // Drawn in the bar's own style, a faint plate with the bar's white text, never in the
    // desktop's button colours, which may be light.
    m_chooseVideoButton->setFont(barFont(11, QFont::Medium));
    m_chooseVideoButton->setCursor(Qt::ArrowCursor);
    // Like the icon buttons, a click leaves the keyboard's focus where it was: the focus in the
    // bar holds the bar up, and a click is not the keyboard.
    m_chooseVideoButton->setFocusPolicy(Qt::TabFocus);
    m_chooseVideoButton->setStyleSheet(
        QStringLiteral("QPushButton { color: rgba(255, 255, 255, 235); "
                       "background: rgba(255, 255, 255, 28); "
                       "border: 1px solid rgba(255, 255, 255, 46); border-radius: 6px; "
                       "padding: 3px 10px; }"
                       "QPushButton:hover { background: rgba(255, 255, 255, 46); }"
                       "QPushButton:pressed { background: rgba(255, 255, 255, 66); }"));
    connect(m_chooseVideoButton, &QPushButton::clicked, this,
            [this] { m_services.movieIntake.chooseVideo(m_language()); });
    leadRow->addWidget(m_chooseVideoButton, 0, Qt::AlignVCenter);
    leadRow->addWidget(makeDivider(lead), 0, Qt::AlignVCenter);

    // 6: the movie's name and description take up the free width.
    auto* titleBlock = new QWidget(lead);
    auto* titleColumn = new QVBoxLayout(titleBlock);
    titleColumn->setContentsMargins(0, 0, 0, 0);
    titleColumn->setSpacing(2);
    auto* title = new ElidingLabel(Qt::ElideMiddle, titleBlock);
    title->setTextFormat(Qt::PlainText);
    title->setFont(barFont(12, QFont::Medium));
    ChromeColors::setTextColor(*title, primary);
    m_titleLabel = title;
    // The description gives way at its end: the codec goes behind an ellipsis, not out of sight.
    auto* detail = new ElidingLabel(Qt::ElideRight, titleBlock);
    detail->setTextFormat(Qt::PlainText);
    detail->setFont(barFont(10, QFont::Normal));
    ChromeColors::setTextColor(*detail, secondary);
    m_detailLabel = detail;
    titleColumn->addWidget(m_titleLabel);
    titleColumn->addWidget(m_detailLabel);
    titleBlock->setMinimumWidth(130);
    leadRow->addWidget(titleBlock, 1, Qt::AlignVCenter);

    // 7: the status line.
    m_statusLine = new HUDStatusLine(m_services.timelineEditor, m_services.pictureTransition,
                                     m_language, lead);
    leadRow->addWidget(m_statusLine, 0, Qt::AlignVCenter);

    // 8: the video start timecode.
    auto* startBlock = new QWidget(m_controls);
    auto* startColumn = new QVBoxLayout(startBlock);
    startColumn->setContentsMargins(0, 0, 0, 0);
    startColumn->setSpacing(2);
    m_startCaption = makeLabel(startBlock, barFont(8, QFont::DemiBold), secondary);
    startColumn->addWidget(m_startCaption);
    auto* startRow = new QHBoxLayout();
    startRow->setSpacing(5);
    m_startField = new SegmentedTimecodeControl(startBlock);
    m_resetButton =
        new PlainIconButton(QStringLiteral("arrow.counterclockwise"), 10, primary, startBlock);
    connect(m_resetButton, &QToolButton::clicked, this,
            [this] { m_services.dawInput.setVideoStartTC(resetTimecode); });
    m_scopeButton = new PlainIconButton(QStringLiteral("scope"), 11, primary, startBlock);
    connect(m_scopeButton, &QToolButton::clicked, this,
            [this] { m_services.dawInput.setVideoStartToCurrentTC(); });
    startRow->addWidget(m_startField);
    startRow->addWidget(m_resetButton);
    startRow->addWidget(m_scopeButton);
    startColumn->addLayout(startRow);
    controlsRow->addWidget(startBlock, 0, Qt::AlignVCenter);

    // 9: the frame rate.
    auto* rateBlock = new QWidget(m_controls);
    auto* rateColumn = new QVBoxLayout(rateBlock);
    rateColumn->setContentsMargins(0, 0, 0, 0);
    rateColumn->setSpacing(2);
    m_fpsCaption = makeLabel(rateBlock, barFont(8, QFont::DemiBold), secondary);
    m_fpsCaption->setText(QStringLiteral("FPS"));
    m_rateLabel = makeLabel(rateBlock, barFont(12, QFont::Medium, /*monospaced=*/true), primary);
    m_rateLabel->setMinimumWidth(42);
    rateColumn->addWidget(m_fpsCaption);
    rateColumn->addWidget(m_rateLabel);
    controlsRow->addWidget(rateBlock, 0, Qt::AlignVCenter);

    // 10: the HUI light.
    auto* huiRow = new QHBoxLayout();
    huiRow->setSpacing(6);
    m_huiDot = new StatusDot(8, m_controls);
    m_huiLabel = makeLabel(m_controls, barFont(11, QFont::Medium), primary);
    huiRow->addWidget(m_huiDot, 0, Qt::AlignVCenter);
    huiRow->addWidget(m_huiLabel, 0, Qt::AlignVCenter);
    controlsRow->addLayout(huiRow);

    // 11: help, once there is a help window.
    m_helpButton =
        new PlainIconButton(QStringLiteral("questionmark.circle"), symbolSize, primary, m_controls);
    m_helpButton->hide();
    connect(m_helpButton, &QToolButton::clicked, this, [this] {
        if (m_helpHandler) {
            m_helpHandler(m_language());
        }
    });
    controlsRow->addWidget(m_helpButton, 0, Qt::AlignVCenter);

    // 12: the slot list.
    m_slotListButton =
        new PlainIconButton(QStringLiteral("list.and.film"), symbolSize, primary, m_controls);
    controlsRow->addWidget(m_slotListButton, 0, Qt::AlignVCenter);

    // 13: the A/B switch; its letters are labels inside a plain button.
    m_compareButton = new QPushButton(m_controls);
    m_compareButton->setFlat(true);
    m_compareButton->setFocusPolicy(Qt::TabFocus);
    m_compareButton->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; }"));
    auto* letters = new QHBoxLayout(m_compareButton);
    letters->setContentsMargins(2, 0, 2, 0);
    letters->setSpacing(0);
    const QFont letterFont = barFont(11, QFont::DemiBold, /*monospaced=*/true);
    m_letterA = makeLabel(m_compareButton, letterFont, primary);
    m_letterA->setText(QStringLiteral("A"));
    m_letterBar = makeLabel(m_compareButton, letterFont, secondary);
    m_letterBar->setText(QStringLiteral("|"));
    m_letterB = makeLabel(m_compareButton, letterFont, primary);
    m_letterB->setText(QStringLiteral("B"));
    for (QLabel* letter : {m_letterA, m_letterBar, m_letterB}) {
        letter->setAttribute(Qt::WA_TransparentForMouseEvents);
        letters->addWidget(letter);
    }
    m_compareButton->setFixedSize(letters->sizeHint());
    // Its place is kept while it is hidden: the icons beside it never move under the pointer
    // when it comes and goes.
    QSizePolicy keepsPlace = m_compareButton->sizePolicy();
    keepsPlace.setRetainSizeWhenHidden(true);
    m_compareButton->setSizePolicy(keepsPlace);
    m_compareButton->hide();
    connect(m_compareButton, &QPushButton::clicked, this, [this] {
        m_services.timelineEditor.toggleCompareInFocusedSlot(
            TimelineEditorService::CompareSwitchOrigin::hudButton);
    });
    controlsRow->addWidget(m_compareButton, 0, Qt::AlignVCenter);

    // 14 … 18.
    m_pictureButton =
        new PlainIconButton(QStringLiteral("rectangle.slash"), symbolSize, primary, m_controls);
    connect(m_pictureButton, &QToolButton::clicked, this, &ControlBar::togglePicture);
    controlsRow->addWidget(m_pictureButton, 0, Qt::AlignVCenter);
    m_pictureControlsButton =
        new PlainIconButton(QStringLiteral("sun.max"), symbolSize, primary, m_controls);
    controlsRow->addWidget(m_pictureControlsButton, 0, Qt::AlignVCenter);
    m_videoAudioButton =
        new PlainIconButton(QStringLiteral("speaker.slash"), symbolSize, primary, m_controls);
    controlsRow->addWidget(m_videoAudioButton, 0, Qt::AlignVCenter);
    m_waveformButton =
        new PlainIconButton(QStringLiteral("waveform"), symbolSize, primary, m_controls);
    controlsRow->addWidget(m_waveformButton, 0, Qt::AlignVCenter);
    m_settingsButton =
        new PlainIconButton(QStringLiteral("slider.horizontal.3"), symbolSize, primary, m_controls);
    m_settingsButton->hide();
    connect(m_settingsButton, &QToolButton::clicked, this, [this] {
        if (m_settingsHandler) {
            m_settingsHandler(m_language());
        }
    });
    controlsRow->addWidget(m_settingsButton, 0, Qt::AlignVCenter);

    for (const Popover kind :
         {Popover::slotList, Popover::pictureControls, Popover::videoAudio, Popover::waveform}) {
        PlainIconButton& button = popoverButton(kind);
        button.hide();
        connect(&button, &QToolButton::clicked, this, [this, kind] { togglePopover(kind); });
    }

    connect(&m_services.timelineEditor, &TimelineEditorService::mediaInfoChanged, this, [this] {
        updateTitle();
        updateFrameRate();
        updatePictureButton();
    });
    connect(&m_services.timelineEditor, &TimelineEditorService::timelineChanged, this,
            &ControlBar::updateSlotParts);
    connect(&m_services.timelineEditor, &TimelineEditorService::timelineChanged, this,
            &ControlBar::updateStartTimecode);
    connect(&m_services.timelineEditor, &TimelineEditorService::resolvedTimelineChanged, this,
            &ControlBar::updateSlotParts);
    connect(&m_services.timelineEditor, &TimelineEditorService::activeSlotIDChanged, this,
            &ControlBar::updateSlotParts);
    connect(&m_services.dawInput, &DawInputService::timecodeChanged, this,
            &ControlBar::updateStartFromDAW);
    connect(&m_services.dawInput, &DawInputService::videoStartTCTextChanged, this,
            &ControlBar::updateStartTimecode);
    connect(&m_services.dawInput, &DawInputService::huiConnectionStateChanged, this,
            &ControlBar::updateHUI);
    connect(&m_services.dawInput, &DawInputService::isConnectedChanged, this,
            &ControlBar::updateHUI);
    connect(&m_services.dawInput, &DawInputService::hasMidiPortsChanged, this,
            &ControlBar::updateHUI);
    connect(&m_services.settings, &SettingsService::pictureAdjustmentsChanged, this,
            &ControlBar::updatePictureControls);
    connect(&m_services.settings, &SettingsService::videoAudioSettingsChanged, this,
            &ControlBar::updateVideoAudio);
    connect(&m_services.playerEngine, &VideoPlayerEngine::isAudioOutputMutedChanged, this,
            &ControlBar::updateVideoAudio);
    connect(&m_services.playerEngine, &VideoPlayerEngine::isSoundUnavailableChanged, m_statusLine,
            &HUDStatusLine::setSoundUnavailable);
    m_statusLine->setSoundUnavailable(m_services.playerEngine.isSoundUnavailable());
    connect(&m_services.pictureTransition,
            &PictureTransitionController::pictureOutputEnabledChanged, this,
            &ControlBar::updatePictureButton);
    const WaveformFeatureController& waveform = m_services.waveform;
    connect(&waveform, &WaveformFeatureController::stateChanged, this,
            &ControlBar::setWaveformState);
    connect(&waveform, &WaveformFeatureController::settingsChanged, this,
            [this](const WaveformSettings& settings) { setWaveformEnabled(settings.isEnabled); });

    setWaveformState(waveform.state());
    updateStartTimecode();
    updatePictureControls();
    updateVideoAudio();
    updateWaveformButton();
    updateTexts();
}

QSize ControlBar::leastSize() const {
    const QSize lead = leadMinimum();
    const QSize controls = m_controls->minimumSizeHint();
    return {2 * horizontalPadding + std::max(lead.width(), controls.width()),
            2 * verticalPadding + lead.height() + rowSpacing + controls.height()};
}

int ControlBar::oneRowWidth() const {
    return 2 * horizontalPadding + leadMinimum().width() + spacing +
           m_controls->minimumSizeHint().width();
}

QSize ControlBar::minimumSizeHint() const {
    return leastSize();
}

QSize ControlBar::leadMinimum() const {
    QSize lead = m_lead->minimumSizeHint();
    // The status line comes and goes with what it tells; the room of its steady lines (picture
    // off, the analysis) is kept in the reckoning, so that the bar does not wrap and unwrap under
    // the pointer as they do. A longer timing warning may still take the controls to a second
    // row.
    const int steady = HUDStatusLine::steadyWidth(m_language());
    if (m_statusLine->isHidden()) {
        lead.rwidth() += spacing + steady;
    } else {
        lead.rwidth() += std::max(0, steady - m_statusLine->minimumSizeHint().width());
    }
    return lead;
}

void ControlBar::resizeEvent(QResizeEvent* event) {
    MaterialPanel::resizeEvent(event);
    arrangeRows();
}

bool ControlBar::event(QEvent* event) {
    const bool handled = MaterialPanel::event(event);
    // Texts, fonts and the style settle the items' sizes, some only once the bar is shown.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) {
        const QSize least = leastSize();
        if (least != m_leastSize) {
            m_leastSize = least;
            emit leastSizeChanged();
        }
        arrangeRows();
    }
    return handled;
}

void ControlBar::arrangeRows() {
    const bool twoRows = width() < oneRowWidth();
    if (twoRows == m_isTwoRows) {
        return;
    }
    m_isTwoRows = twoRows;
    if (twoRows) {
        m_firstRow->removeWidget(m_controls);
        // The second row keeps the controls at the bar's end, where they are in one row.
        m_secondRow->addStretch(1);
        m_secondRow->addWidget(m_controls, 0, Qt::AlignVCenter);
    } else {
        m_secondRow->removeWidget(m_controls);
        while (QLayoutItem* item = m_secondRow->takeAt(0)) {
            delete item;
        }
        m_firstRow->addWidget(m_controls, 0, Qt::AlignVCenter);
    }
    updateGeometry();
}

ControlBar::~ControlBar() {
    for (QWidget* popover : m_popovers) {
        delete popover;
    }
}

void ControlBar::setHelpHandler(LanguageAction handler) {
    m_helpHandler = std::move(handler);
    m_helpButton->setVisible(static_cast<bool>(m_helpHandler));
}

void ControlBar::setSettingsHandler(LanguageAction handler) {
    m_settingsHandler = std::move(handler);
    m_settingsButton->setVisible(static_cast<bool>(m_settingsHandler));
}

void ControlBar::setPopoverFactory(Popover kind, PopoverFactory factory) {
    closePopover(kind);
    m_popoverFactories[indexOf(kind)] = std::move(factory);
    popoverButton(kind).setVisible(static_cast<bool>(m_popoverFactories[indexOf(kind)]));
}

void ControlBar::setWaveformState(const WaveformAnalysisState& state) {
    m_statusLine->setWaveformState(state);
}

void ControlBar::setWaveformEnabled(bool enabled) {
    m_waveformEnabled = enabled;
    updateWaveformButton();
}

bool ControlBar::isShowingPopover(Popover kind) const {
    return m_popovers[indexOf(kind)] != nullptr;
}

QWidget* ControlBar::popover(Popover kind) const {
    return m_popovers[indexOf(kind)];
}

PlainIconButton& ControlBar::popoverButton(Popover kind) const {
    switch (kind) {
    case Popover::slotList:
        return *m_slotListButton;
    case Popover::pictureControls:
        return *m_pictureControlsButton;
    case Popover::videoAudio:
        return *m_videoAudioButton;
    case Popover::waveform:
        return *m_waveformButton;
    }
    return *m_slotListButton;
}

void ControlBar::updateTexts() {
    const AppLanguage language = m_language();
    m_newProjectButton->setToolTip(
        textIn(language, "New Project (Ctrl+N)", "Новый проект (Ctrl+N)"));
    m_chooseVideoButton->setText(textIn(language, "Choose Video", "Выбрать видео"));
    m_startCaption->setText(textIn(language, "VIDEO START TC", "СТАРТОВЫЙ TC ВИДЕО"));
    m_resetButton->setToolTip(textIn(language, "Reset to 01:00:00:00", "Сбросить на 01:00:00:00"));
    m_scopeButton->setToolTip(
        textIn(language, "Set Start to Current TC", "Установить старт из текущего TC"));
    m_helpButton->setToolTip(textIn(language, "Orsan Help", "Справка Orsan"));
    m_slotListButton->setToolTip(textIn(language, "Slots", "Слоты"));
    m_pictureControlsButton->setToolTip(
        textIn(language, "Picture Controls", "Настройки изображения"));
    m_videoAudioButton->setToolTip(textIn(language, "Video Audio", "Звук видео"));
    m_waveformButton->setToolTip(textIn(language, "Waveform", "Звуковая волна"));
    m_settingsButton->setToolTip(textIn(language, "Settings", "Настройки"));
    m_statusLine->updateTexts();
    updateTitle();
    updateFrameRate();
    updateHUI();
    updateSlotParts();
    updatePictureButton();
}

void ControlBar::updateTitle() {
    const std::optional<MediaInfo>& info = m_services.timelineEditor.mediaInfo();
    if (!info) {
        m_titleText = textIn(m_language(), "No video selected", "Видео не выбрано");
        m_detailLabel->hide();
    } else {
        m_titleText = QFileInfo(info->url).fileName();
        const QString separator = QStringLiteral("  •  ");
        QString detail = QString::number(info->width) + QStringLiteral(" × ") +
                         QString::number(info->height) + separator + info->durationDescription();
        if (info->codec) {
            detail += separator + *info->codec;
        }
        static_cast<ElidingLabel*>(m_detailLabel)->setFullText(detail);
        m_detailLabel->setToolTip(detail);
        m_detailLabel->show();
    }
    static_cast<ElidingLabel*>(m_titleLabel)->setFullText(m_titleText);
}

void ControlBar::updateStartTimecode() {
    // The service's text is the source of truth: every entered value comes back through here.
    TimecodeEntryView{m_services.dawInput.videoStartTCText(),
                      m_services.timelineEditor.timeline().frameRate.timecodeBase,
                      [this](const QString& text) { m_services.dawInput.setVideoStartTC(text); }}
        .update(*m_startField);
}

void ControlBar::updateStartFromDAW() {
    m_scopeButton->setEnabled(m_services.dawInput.canSetVideoStartToCurrentTC());
}

void ControlBar::updateFrameRate() {
    const std::optional<MediaInfo>& info = m_services.timelineEditor.mediaInfo();
    m_rateLabel->setText(info ? info->frameRate.shortName() : QStringLiteral("—"));
}

void ControlBar::updateHUI() {
    const AppLanguage language = m_language();
    const HUIStatus status =
        huiStatus(m_services.dawInput.huiConnectionState(), m_services.dawInput.isConnected(),
                  m_services.dawInput.hasMidiPorts(), language);
    m_huiDot->setColor(status.color);
    m_huiLabel->setText(status.text);
    // As wide as its widest text in this language, whichever it shows: the controls beside it
    // stay where they are when the DAW comes and goes.
    int widest = 0;
    for (const auto& [state, connected] : {std::pair{HUIConnectionState::connected, true},
                                           std::pair{HUIConnectionState::disconnected, true},
                                           std::pair{HUIConnectionState::disconnected, false}}) {
        widest = std::max(widest, m_huiLabel->fontMetrics().horizontalAdvance(
                                      huiStatus(state, connected, true, language).text));
    }
    if (!m_services.dawInput.hasMidiPorts()) {
        widest = std::max(widest, m_huiLabel->fontMetrics().horizontalAdvance(status.text));
    }
    m_huiLabel->setFixedWidth(widest + m_huiLabel->contentsMargins().left() +
                              m_huiLabel->contentsMargins().right());
}

void ControlBar::updateSlotParts() {
    m_slotListButton->setSymbol(QStringLiteral("list.and.film"),
                                m_services.timelineEditor.resolvedTimeline().hasOverlap()
                                    ? ChromeColors::orange()
                                    : ChromeColors::primary());
    updateStartFromDAW();

    const bool armed = m_services.timelineEditor.isCompareArmedInPictureSlot();
    m_compareButton->setVisible(armed);
    const PictureSlot* slot = pictureSlot(m_services.timelineEditor.timeline(),
                                          m_services.timelineEditor.focusedSlotID());
    const bool highlightsB = slot && slot->versionLetter(slot->activeVersionID) == VersionLetter::b;
    ChromeColors::setTextColor(*m_letterA,
                               highlightsB ? ChromeColors::primary() : ChromeColors::accent());
    ChromeColors::setTextColor(*m_letterB,
                               highlightsB ? ChromeColors::accent() : ChromeColors::primary());
    m_compareButton->setToolTip(compareButtonHelp(slot, m_language()));
}

void ControlBar::updatePictureButton() {
    const bool pictureOn = m_services.pictureTransition.pictureOutputEnabled();
    if (pictureOn) {
        m_pictureButton->setSymbol(QStringLiteral("rectangle.slash"), ChromeColors::primary());
    } else {
        m_pictureButton->setSymbol(QStringLiteral("rectangle.fill"), ChromeColors::red());
    }
    const AppLanguage language = m_language();
    m_pictureButton->setToolTip(pictureOn
                                    ? textIn(language, "Picture Off", "Выключить изображение")
                                    : textIn(language, "Restore Picture", "Вернуть изображение"));
    m_pictureButton->setEnabled(m_services.timelineEditor.mediaInfo().has_value());
}

void ControlBar::togglePicture() {
    if (!m_services.timelineEditor.mediaInfo()) {
        return;
    }
    PictureTransitionController& transition = m_services.pictureTransition;
    if (transition.pictureOutputEnabled()) {
        transition.turnPictureOff(m_services.mainWindow.effectivePictureOffAnimationStyle());
    } else {
        transition.turnPictureOn();
    }
}

void ControlBar::updatePictureControls() {
    // Exactly the identity: any other value, however small the difference, changes the picture.
    m_pictureControlsButton->setSymbol(QStringLiteral("sun.max"),
                                       m_services.settings.pictureAdjustments().isIdentity()
                                           ? ChromeColors::primary()
                                           : ChromeColors::accent());
}

void ControlBar::updateVideoAudio() {
    const VideoAudioSettings& settings = m_services.settings.videoAudioSettings();
    m_videoAudioButton->setSymbol(
        videoAudioIcon(m_services.playerEngine.isAudioOutputMuted(), settings.volume),
        settings.isEnabled ? ChromeColors::accent() : ChromeColors::primary());
}

void ControlBar::updateWaveformButton() {
    m_waveformButton->setSymbol(QStringLiteral("waveform"), m_waveformEnabled
                                                                ? ChromeColors::accent()
                                                                : ChromeColors::primary());
}

void ControlBar::togglePopover(Popover kind) {
    if (isShowingPopover(kind)) {
        closePopover(kind);
        return;
    }
    const PopoverFactory& factory = m_popoverFactories[indexOf(kind)];
    if (!factory) {
        return;
    }
    QWidget* content = factory(m_language());
    if (!content) {
        return;
    }
    if (kind == Popover::waveform) {
        // The waveform section comes with its own title; the panel gives it room and width.
        auto* padded = new QWidget();
        auto* layout = new QVBoxLayout(padded);
        layout->setContentsMargins(16, 16, 16, 16);
        layout->addWidget(content);
        padded->setFixedWidth(300);
        content = padded;
    }
    // The slot list runs dialogs (rename, clear, add) and takes files dragged from other
    // applications, so it stays open through them.
    auto* panel = new BarPopover(&popoverButton(kind), content,
                                 /*staysOpen=*/kind == Popover::slotList,
                                 [this, kind] { m_popovers[indexOf(kind)] = nullptr; });
    m_popovers[indexOf(kind)] = panel;
    panel->showUnderAnchor();
}

void ControlBar::closePopover(Popover kind) {
    if (QWidget* panel = m_popovers[indexOf(kind)]) {
        panel->close();
    }
}
