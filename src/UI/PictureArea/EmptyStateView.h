#pragma once

#include "Platform/AppLanguage.h"

#include <QWidget>
#include <functional>

class MovieIntakeService;
class QLabel;
class QPushButton;

// What the picture area shows while the timeline holds no movie: a film symbol, a title, a
// hint, and a button that opens the movie panel. The panel does not block the window; the
// files chosen in it go to the movie intake.
//
// Main thread only.
class EmptyStateView : public QWidget {
public:
    static constexpr int spacing = 14;
    static constexpr double symbolSize = 38;

    // The language is asked again whenever the texts are drawn and when the button is pressed.
    EmptyStateView(MovieIntakeService& movieIntake, std::function<AppLanguage()> language,
                   QWidget* parent = nullptr);

    // Takes the language anew.
    void updateTexts();

    QString title() const;
    QString hint() const;
    QPushButton& chooseButton() const { return *m_choose; }
    const QLabel& symbol() const { return *m_symbol; }

private:
    void drawSymbol();

    MovieIntakeService& m_movieIntake;
    std::function<AppLanguage()> m_language;
    QLabel* m_symbol = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_hint = nullptr;
    QPushButton* m_choose = nullptr;
};
