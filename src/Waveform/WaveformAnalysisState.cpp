/*
 * Builds each state from a default one and sets just its kind and the payload that kind carries,
 * so the defaulted equality never sees a leftover progress or reason.
 */
#include "Waveform/WaveformAnalysisState.h"

#include <utility>

WaveformAnalysisState WaveformAnalysisState::analyzing(std::optional<double> progress) {
    WaveformAnalysisState state;
    state.m_kind = Kind::analyzing;
    state.m_progress = progress;
    return state;
}

WaveformAnalysisState WaveformAnalysisState::failed(std::optional<QString> reason) {
    WaveformAnalysisState state;
    state.m_kind = Kind::failed;
    state.m_reason = std::move(reason);
    return state;
}

WaveformAnalysisState WaveformAnalysisState::disabled() {
    // The default member values are already this state: kind disabled, no progress, no reason.
    return {};
}

WaveformAnalysisState WaveformAnalysisState::noAudio() {
    WaveformAnalysisState state;
    state.m_kind = Kind::noAudio;
    return state;
}

WaveformAnalysisState WaveformAnalysisState::ready() {
    WaveformAnalysisState state;
    state.m_kind = Kind::ready;
    return state;
}
