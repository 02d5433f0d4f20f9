#pragma once

#include <QString>
#include <optional>

// Where the analysis of the audio of the picture version shown at the playhead stands. A value:
// two states are equal when their case and their payload are.
class WaveformAnalysisState {
public:
    enum class Kind { analyzing, failed, disabled, noAudio, ready };

    // Running; the progress is 0 … 1 once the first report has arrived, none before.
    static WaveformAnalysisState analyzing(std::optional<double> progress = std::nullopt);
    // The reason is the error's description for display, when there is one.
    static WaveformAnalysisState failed(std::optional<QString> reason = std::nullopt);
    // The waveform feature is switched off.
    static WaveformAnalysisState disabled();
    // The movie has no audio track.
    static WaveformAnalysisState noAudio();
    // An analysis is available.
    static WaveformAnalysisState ready();

    // Disabled.
    WaveformAnalysisState() = default;

    Kind kind() const { return m_kind; }
    bool isAnalyzing() const { return m_kind == Kind::analyzing; }
    // Only an analyzing state carries one.
    const std::optional<double>& progress() const { return m_progress; }
    // Only a failed state carries one.
    const std::optional<QString>& reason() const { return m_reason; }

    bool operator==(const WaveformAnalysisState&) const = default;

private:
    Kind m_kind = Kind::disabled;
    std::optional<double> m_progress;
    std::optional<QString> m_reason;
};
