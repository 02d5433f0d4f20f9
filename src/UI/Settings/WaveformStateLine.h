#pragma once

#include "Platform/AppLanguage.h"
#include "UI/Kit/StatusDot.h"
#include "Waveform/WaveformAnalysisState.h"

#include <QColor>
#include <QWidget>
#include <optional>

class QLabel;
class WaveformFeatureController;

// One line under the waveform switch telling how the analysis of the audio at the playhead
// stands: a coloured dot and a dimmed, wrapped text. While the feature is off there is no line
// and it takes no room.
class WaveformStateLine : public QWidget {
    Q_OBJECT
public:
    WaveformStateLine(const WaveformFeatureController& controller, AppLanguage language,
                      QWidget* parent = nullptr);

    void setLanguage(AppLanguage language);
    // "Analyzing…", followed by the whole percentage when the fraction is known. A fraction that
    // is not a finite number is left out.
    static QString progressText(std::optional<double> progress, AppLanguage language);
    // What the line shows for a state; none for a disabled feature.
    struct Line {
        QString text;
        QColor color;
    };
    static std::optional<Line> line(const WaveformAnalysisState& state, AppLanguage language,
                                    const QColor& secondary);

    QLabel* textLabel() const { return m_text; }
    QColor dotColor() const { return m_dotColor; }

private:
    void refresh();

    const WaveformFeatureController& m_controller;
    AppLanguage m_language;
    StatusDot* m_dot;
    QLabel* m_text;
    QColor m_dotColor;
};
