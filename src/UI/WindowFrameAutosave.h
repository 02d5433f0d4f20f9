#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

// Keeps a window's frame under a name across launches: saved whenever the window moves, is
// resized or closes, and put back when a window of that name is made again. The frames live
// in a small settings file of their own.
class WindowFrameAutosave : public QObject {
    Q_OBJECT
public:
    // The file the application keeps its window frames in.
    static QString standardFilePath();

    // Follows the window from now on; the window owns the autosave.
    WindowFrameAutosave(QWidget& window, QString name, QString filePath = standardFilePath());

    // Puts the saved frame (position and size of the content) on the window; false when none
    // was saved under the name.
    bool restore();
    void save();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    QString m_name;
    QString m_filePath;
};
