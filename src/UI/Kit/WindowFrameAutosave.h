#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <optional>

class QWidget;
class UserDefaults;

// Keeps a window's frame (its position and the size of its content) in the user defaults under
// a fixed name, as the text "x y width height", so that the next window of that name opens
// where the last one was left. The frame is written as the shown window moves or is resized.
class WindowFrameAutosave : public QObject {
    Q_OBJECT
public:
    // Watches the window from now on; it becomes the window's child.
    WindowFrameAutosave(QWidget& window, UserDefaults& defaults, QString name);

    // The frame saved under the name (the content's position and size); none when nothing was
    // saved there or the text there is no frame. Where it goes on the screen is
    // WindowPlacement's to say.
    std::optional<QRect> savedFrame() const;

    const QString& name() const { return m_name; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void save();

    QPointer<QWidget> m_window;
    UserDefaults& m_defaults;
    const QString m_name;
};
