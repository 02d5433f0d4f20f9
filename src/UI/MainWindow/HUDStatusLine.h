#pragma once

#include "Media/MediaInfo.h"
#include "Platform/AppLanguage.h"
#include "Waveform/WaveformAnalysisState.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class PictureTransitionController;
class QLabel;
class TimelineEditorService;

// The status line in the middle of the control bar. It tells at most one thing, the first that
// holds of: the picture is off; the movie's sound cannot be heard (no sound server, or it went
// away); the movie's timing is only taken from its metadata (its warning, cut after two lines,
// whole in the tooltip); the waveform is being analysed. Otherwise it is hidden and takes no room.
//
// Made inside its parent, so that showing it never opens a window of its own.
//
// Main thread only.
class HUDStatusLine : public QWidget {
    Q_OBJECT
public:
    using LanguageGetter = std::function<AppLanguage()>;
    enum class Line { none, pictureOff, soundUnavailable, timingWarning, waveformAnalysis };

    static constexpr int minimumLineWidth = 120;
    static constexpr int maximumLineWidth = 360;

    // Which line shows for the state, by the order above.
    static Line lineFor(bool pictureOutputEnabled, const std::optional<MediaInfo>& mediaInfo,
                        const WaveformAnalysisState& waveformState, bool soundUnavailable);
    // "Analyzing Waveform…", followed by the progress as a whole percentage (halves away from
    // zero) when there is one; a progress that is not a finite number shows no percentage.
    static QString waveformProgressText(std::optional<double> progress, AppLanguage language);
    static QString pictureOffTitle(AppLanguage language);
    static QString soundUnavailableText(AppLanguage language);

    // The widest the picture-off and analysis lines are in the language: what the control bar
    // keeps for the line, so that it does not rearrange itself as the line comes and goes.
    static int steadyWidth(AppLanguage language);

    // Follows the movie of the timeline editor and the picture output of the transition.
    HUDStatusLine(TimelineEditorService& timelineEditor,
                  PictureTransitionController& pictureTransition, LanguageGetter language,
                  QWidget* parent = nullptr);

    // The waveform controller's state, once there is one.
    void setWaveformState(const WaveformAnalysisState& state);
    // Whether the movie's sound cannot be heard now (the player engine's word).
    void setSoundUnavailable(bool unavailable);
    const WaveformAnalysisState& waveformState() const { return m_waveformState; }
    // The texts of the language of the moment.
    void updateTexts();

    Line line() const { return m_line; }
    // The text as shown; empty while no line is shown.
    QString text() const;
    QLabel& iconLabel() const { return *m_icon; }
    QLabel& textLabel() const { return *m_text; }
    QWidget& spinner() const { return *m_spinner; }

    QSize minimumSizeHint() const override;

private:
    void refresh();

    TimelineEditorService& m_timelineEditor;
    PictureTransitionController& m_pictureTransition;
    LanguageGetter m_language;
    WaveformAnalysisState m_waveformState = WaveformAnalysisState::disabled();
    bool m_soundUnavailable = false;
    Line m_line = Line::none;
    // The text the line stands for, before any cut.
    QString m_fullText;
    QLabel* m_icon = nullptr;
    QWidget* m_spinner = nullptr;
    QLabel* m_text = nullptr;
};
