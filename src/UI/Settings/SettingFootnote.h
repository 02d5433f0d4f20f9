#pragma once

#include <QLabel>

// A note under a settings control: small, dimmed, wrapped onto as many lines as it needs.
class SettingFootnote : public QLabel {
    Q_OBJECT
public:
    explicit SettingFootnote(const QString& text = QString(), QWidget* parent = nullptr);
};
