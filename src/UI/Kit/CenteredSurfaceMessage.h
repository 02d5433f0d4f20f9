#pragma once

#include <QString>
#include <QWidget>
#include <optional>

class QLabel;

// A message that stands in for the picture: a title in the middle of the area and, when given,
// a dimmer line under it. It takes no clicks, so whatever lies under it stays usable.
//
// Main thread only.
class CenteredSurfaceMessage : public QWidget {
public:
    static constexpr int spacing = 6;

    explicit CenteredSurfaceMessage(QWidget* parent = nullptr);

    // No subtitle: the title stands alone.
    void setMessage(const QString& title, const std::optional<QString>& subtitle);

    QString title() const;
    // None while the title stands alone.
    std::optional<QString> subtitle() const;
    const QLabel& titleLabel() const { return *m_title; }
    const QLabel& subtitleLabel() const { return *m_subtitle; }

private:
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
};
