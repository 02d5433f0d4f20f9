#pragma once

#include <QWidget>

class QScrollArea;
class QVBoxLayout;

// The body of a settings tab: its sections 16 apart inside 16 of padding, at the full width.
// When it scrolls, the padded stack sits in a vertical scroll area; otherwise it keeps its
// natural height.
class SettingsTabBody : public QWidget {
    Q_OBJECT
public:
    explicit SettingsTabBody(bool scrolls, QWidget* parent = nullptr);

    // The body takes the section over.
    void addSection(QWidget* section);

    bool scrolls() const { return m_scrollArea != nullptr; }
    // None when the body does not scroll.
    QScrollArea* scrollArea() const { return m_scrollArea; }
    // The padded stack of sections.
    QWidget* stack() const { return m_stack; }

private:
    QScrollArea* m_scrollArea = nullptr;
    QWidget* m_stack;
    QVBoxLayout* m_sections;
};
