#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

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

    // Puts the window at the saved frame; false when none was saved under the name (or the text
    // there is no frame). A saved size below the window's minimum grows to it.
    bool restore();

    const QString& name() const { return m_name; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void save();

    QPointer<QWidget> m_window;
    UserDefaults& m_defaults;
    const QString m_name;
};
