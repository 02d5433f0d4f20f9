#pragma once

#include <QString>
#include <QWidget>
#include <optional>

class QCheckBox;
class QLabel;
class SettingFootnote;

// A check box whose title wraps like a row title, with an optional footnote below. Clicking the
// title toggles it, as a check box's own label would.
class SettingToggle : public QWidget {
    Q_OBJECT
public:
    explicit SettingToggle(const QString& title, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setFootnote(const std::optional<QString>& footnote);
    // Shows the value without reporting it.
    void setChecked(bool checked);
    bool isChecked() const;

    QCheckBox* checkBox() const { return m_box; }
    QLabel* titleLabel() const { return m_title; }
    SettingFootnote* footnote() const { return m_footnote; }

signals:
    // Only the user's changes.
    void toggled(bool checked);

private:
    QCheckBox* m_box;
    QLabel* m_title;
    SettingFootnote* m_footnote;
};
