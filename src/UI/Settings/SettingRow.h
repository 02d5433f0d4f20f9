#pragma once

#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class SettingFootnote;

// One settings row: the title with an optional value text at the trailing edge, the control
// below at the full width, and an optional footnote. Titles and values wrap rather than being
// cut. The row takes the control over; the control carries no label of its own.
class SettingRow : public QWidget {
    Q_OBJECT
public:
    SettingRow(const QString& title, QWidget* content, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    // None hides the value and its gap, so the title may use the whole width.
    void setValue(const std::optional<QString>& value);
    // None hides the footnote: the row ends below its control.
    void setFootnote(const std::optional<QString>& footnote);

    QLabel* titleLabel() const { return m_title; }
    QLabel* valueLabel() const { return m_value; }
    SettingFootnote* footnote() const { return m_footnote; }
    QWidget* content() const { return m_content; }

private:
    QLabel* m_title;
    QLabel* m_value;
    QWidget* m_content;
    SettingFootnote* m_footnote;
};
