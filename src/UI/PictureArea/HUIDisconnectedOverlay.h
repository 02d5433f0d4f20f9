#pragma once

#include "Platform/AppLanguage.h"

#include <QColor>
#include <QWidget>
#include <functional>

class MaterialPanel;
class QLabel;

// The notice that the DAW's HUI connection is lost: an orange dot and two lines on the
// translucent plate, sitting at the bottom of the area it is given. Whoever places it decides
// when it shows; it takes no clicks.
//
// Main thread only.
class HUIDisconnectedOverlay : public QWidget {
public:
    static constexpr int dotDiameter = 7;
    static constexpr int horizontalPadding = 11;
    static constexpr int verticalPadding = 7;
    static constexpr double plateRadius = 9;
    static QColor dotColor();

    // The language is asked again whenever the texts are drawn.
    HUIDisconnectedOverlay(std::function<AppLanguage()> language, QWidget* parent = nullptr);

    // Takes the language anew.
    void updateTexts();
    // Without MIDI ports the notice says so, and what to do, instead of waiting for the DAW.
    void setHasMidiPorts(bool hasPorts);

    QString title() const;
    QString detail() const;
    const MaterialPanel& plate() const { return *m_plate; }

private:
    std::function<AppLanguage()> m_language;
    bool m_hasMidiPorts = true;
    MaterialPanel* m_plate = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_detail = nullptr;
};
