#pragma once

#include "UI/Kit/MaterialPanel.h"

#include <QString>

class QLabel;

// A small two-line notice on the translucent plate, laid over the picture without hiding it:
// a bold first line saying what, and a dimmer second line saying what it means. It takes no
// clicks.
//
// Main thread only.
class SurfaceNotice : public MaterialPanel {
public:
    static constexpr double plateRadius = 9;
    static constexpr int horizontalPadding = 12;
    static constexpr int verticalPadding = 8;
    static constexpr int spacing = 3;

    explicit SurfaceNotice(QWidget* parent = nullptr);

    void setLines(const QString& first, const QString& second);
    QString firstLine() const;
    QString secondLine() const;
    const QLabel& firstLabel() const { return *m_first; }
    const QLabel& secondLabel() const { return *m_second; }

private:
    QLabel* m_first = nullptr;
    QLabel* m_second = nullptr;
};
