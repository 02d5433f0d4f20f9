#pragma once

#include <QString>
#include <QWidget>
#include <optional>

class QFrame;
class QLabel;
class QVBoxLayout;

// A group of settings rows, 12 apart, under an optional title with a divider line. Without a
// title there is neither title nor divider: the first row starts the section.
class SettingsSection : public QWidget {
    Q_OBJECT
public:
    explicit SettingsSection(const std::optional<QString>& title = std::nullopt,
                             QWidget* parent = nullptr);

    void setTitle(const std::optional<QString>& title);
    // The section takes the row over.
    void addRow(QWidget* row);

    QLabel* titleLabel() const { return m_title; }
    QFrame* divider() const { return m_divider; }

private:
    QVBoxLayout* m_layout;
    QWidget* m_header;
    QLabel* m_title;
    QFrame* m_divider;
};
