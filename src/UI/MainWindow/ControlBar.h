#pragma once

#include "Platform/AppLanguage.h"
#include "Playback/HUIConnectionState.h"
#include "UI/Kit/MaterialPanel.h"
#include "UI/Kit/StatusDot.h"
#include "Waveform/WaveformAnalysisState.h"

#include <QColor>
#include <QString>
#include <QUuid>
#include <array>
#include <functional>
#include <optional>

class DawInputService;
class HUDStatusLine;
class MainWindowService;
class MovieIntakeService;
class PictureTransitionController;
class QHBoxLayout;
class PlainIconButton;
class ProjectDocumentService;
class QLabel;
class QPushButton;
class SegmentedTimecodeControl;
class SettingsService;
class TimelineEditorService;
class VideoPlayerEngine;
class WaveformFeatureController;
struct PictureSlot;
struct VideoTimeline;

// The main window's one row of controls over the top of the picture: the product name, new
// project, choose video, the movie's name and description, the status line, the video start
// timecode, the frame rate, the HUI light, help, the slot list, the A/B switch, picture off,
// the picture, video-audio and waveform panels and the settings window. It holds no state of
// its own beyond which of its panels is open: it shows the published state of the services it is
// given and calls their operations, in the language of the moment of the click.
//
// The help window, the settings window and the panels are given to the bar from outside; a
// button whose window or panel has not been given is not shown, so nothing clickable does
// nothing.
//
// Main thread only.
class ControlBar : public MaterialPanel {
    Q_OBJECT
public:
    using LanguageGetter = std::function<AppLanguage()>;
    using LanguageAction = std::function<void(AppLanguage language)>;
    // Makes the content of a panel each time it opens; the panel owns what it gets.
    using PopoverFactory = std::function<QWidget*(AppLanguage language)>;

    enum class Popover { slotList, pictureControls, videoAudio, waveform };

    struct HUIStatus {
        QColor color;
        QString text;
        bool operator==(const HUIStatus&) const = default;
    };

    static constexpr int cornerRadius = 12;
    static constexpr int spacing = 13;
    static constexpr int horizontalPadding = 13;
    static constexpr int verticalPadding = 10;
    // Between the two rows of a bar too narrow for one.
    static constexpr int rowSpacing = 6;
    static constexpr double symbolSize = 15;
    static inline const QString resetTimecode = QStringLiteral("01:00:00:00");

    // The HUI light: green "HUI" while connected, orange "Ping only" while packets come without
    // a time display, gray "No signal" in silence.
    // Without MIDI ports no DAW can connect: the light says so rather than wait for one.
    static HUIStatus huiStatus(HUIConnectionState state, bool isConnected, bool hasMidiPorts,
                               AppLanguage language);
    // The speaker symbol of the video-audio button: struck through while the engine's output
    // is muted, else by the volume.
    static QString videoAudioIcon(bool isAudioOutputMuted, double volume);
    // The focused slot; null when none is focused or the identifier names no slot.
    static const PictureSlot* pictureSlot(const VideoTimeline& timeline,
                                          const std::optional<QUuid>& focusedSlotID);
    // The A/B switch's tooltip: the two compared versions by label or file name, or a plain
    // hint when the slot's versions cannot be paired.
    static QString compareButtonHelp(const PictureSlot* slot, AppLanguage language);

    // What the bar shows and drives.
    struct Services {
        DawInputService& dawInput;
        TimelineEditorService& timelineEditor;
        SettingsService& settings;
        MainWindowService& mainWindow;
        ProjectDocumentService& projectDocument;
        MovieIntakeService& movieIntake;
        VideoPlayerEngine& playerEngine;
        PictureTransitionController& pictureTransition;
        WaveformFeatureController& waveform;
    };

    ControlBar(Services services, LanguageGetter language, QWidget* parent = nullptr);
    ~ControlBar() override;

    // --- what the window gives the bar ---
    // Shows the help window (with no section asked for).
    void setHelpHandler(LanguageAction handler);
    // Shows the settings window.
    void setSettingsHandler(LanguageAction handler);
    void setPopoverFactory(Popover kind, PopoverFactory factory);
    // The waveform controller's analysis state and whether its band is on.
    void setWaveformState(const WaveformAnalysisState& state);
    void setWaveformEnabled(bool enabled);
    // The texts of the language of the moment.
    void updateTexts();

    // The least size at which every item is whole: the controls on a second row, the movie's
    // name and description shortened to their least width. The window keeps its content at
    // least this wide.
    QSize leastSize() const;
    QSize minimumSizeHint() const override;
    // Below this width the bar takes two rows.
    int oneRowWidth() const;
    bool isTwoRows() const { return m_isTwoRows; }

    // --- what the bar shows, for the window's tests ---
    bool isShowingPopover(Popover kind) const;
    // The open panel; null while it is closed.
    QWidget* popover(Popover kind) const;
    PlainIconButton& popoverButton(Popover kind) const;
    QLabel& nameLabel() const { return *m_nameLabel; }
    PlainIconButton& newProjectButton() const { return *m_newProjectButton; }
    QPushButton& chooseVideoButton() const { return *m_chooseVideoButton; }
    // The movie's name before it is shortened to the room there is.
    const QString& titleText() const { return m_titleText; }
    QLabel& titleLabel() const { return *m_titleLabel; }
    QLabel& detailLabel() const { return *m_detailLabel; }
    HUDStatusLine& statusLine() const { return *m_statusLine; }
    QLabel& startTimecodeCaption() const { return *m_startCaption; }
    SegmentedTimecodeControl& startTimecodeField() const { return *m_startField; }
    PlainIconButton& resetStartButton() const { return *m_resetButton; }
    PlainIconButton& startFromDAWButton() const { return *m_scopeButton; }
    QLabel& frameRateCaption() const { return *m_fpsCaption; }
    QLabel& frameRateLabel() const { return *m_rateLabel; }
    QWidget& huiDot() const { return *m_huiDot; }
    QLabel& huiLabel() const { return *m_huiLabel; }
    PlainIconButton& helpButton() const { return *m_helpButton; }
    QPushButton& compareButton() const { return *m_compareButton; }
    QLabel& compareLetterA() const { return *m_letterA; }
    QLabel& compareSeparator() const { return *m_letterBar; }
    QLabel& compareLetterB() const { return *m_letterB; }
    PlainIconButton& pictureButton() const { return *m_pictureButton; }
    PlainIconButton& settingsButton() const { return *m_settingsButton; }

signals:
    // What leastSize() gives changed (a language, a text, the style).
    void leastSizeChanged();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QSize leadMinimum() const;
    void arrangeRows();
    void updateTitle();
    void updateStartTimecode();
    void updateStartFromDAW();
    void updateFrameRate();
    void updateHUI();
    void updateSlotParts();
    void updatePictureButton();
    void updatePictureControls();
    void updateVideoAudio();
    void updateWaveformButton();
    void togglePicture();
    void togglePopover(Popover kind);
    void closePopover(Popover kind);

    Services m_services;
    LanguageGetter m_language;
    LanguageAction m_helpHandler;
    LanguageAction m_settingsHandler;
    std::array<PopoverFactory, 4> m_popoverFactories;
    std::array<QWidget*, 4> m_popovers{};
    bool m_waveformEnabled = true;
    QHBoxLayout* m_firstRow = nullptr;
    QHBoxLayout* m_secondRow = nullptr;
    // Items 1 to 7, and 8 to 18, which go to the second row when the bar is narrow.
    QWidget* m_lead = nullptr;
    QWidget* m_controls = nullptr;
    bool m_isTwoRows = false;
    QSize m_leastSize;

    QLabel* m_nameLabel = nullptr;
    PlainIconButton* m_newProjectButton = nullptr;
    QPushButton* m_chooseVideoButton = nullptr;
    QString m_titleText;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_detailLabel = nullptr;
    HUDStatusLine* m_statusLine = nullptr;
    QLabel* m_startCaption = nullptr;
    SegmentedTimecodeControl* m_startField = nullptr;
    PlainIconButton* m_resetButton = nullptr;
    PlainIconButton* m_scopeButton = nullptr;
    QLabel* m_fpsCaption = nullptr;
    QLabel* m_rateLabel = nullptr;
    StatusDot* m_huiDot = nullptr;
    QLabel* m_huiLabel = nullptr;
    PlainIconButton* m_helpButton = nullptr;
    PlainIconButton* m_slotListButton = nullptr;
    QPushButton* m_compareButton = nullptr;
    QLabel* m_letterA = nullptr;
    QLabel* m_letterBar = nullptr;
    QLabel* m_letterB = nullptr;
    PlainIconButton* m_pictureButton = nullptr;
    PlainIconButton* m_pictureControlsButton = nullptr;
    PlainIconButton* m_videoAudioButton = nullptr;
    PlainIconButton* m_waveformButton = nullptr;
    PlainIconButton* m_settingsButton = nullptr;
};
