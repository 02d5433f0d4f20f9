/*
 * Writes a window's geometry to an INI file from an event filter on that window, and reads it back
 * on request under the same name.
 */
#include "UI/WindowFrameAutosave.h"

#include <QEvent>
#include <QSettings>
#include <QStandardPaths>
#include <QWidget>

QString WindowFrameAutosave::standardFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Orsan/window-frames.ini");
}

WindowFrameAutosave::WindowFrameAutosave(QWidget& window, QString name, QString filePath)
    : QObject(&window)
    , m_window(&window)
    , m_name(std::move(name))
    , m_filePath(std::move(filePath)) {
    window.installEventFilter(this);
}

bool WindowFrameAutosave::restore() {
    const QSettings settings(m_filePath, QSettings::IniFormat);
    const QRect frame = settings.value(m_name).toRect();
    // A name that was not stored converts to a null rectangle, which is not valid, so it ends here
    // too.
    if (!m_window || !frame.isValid()) {
        return false;
    }
    m_window->setGeometry(frame);
    return true;
}

void WindowFrameAutosave::save() {
    if (!m_window) {
        return;
    }
    QSettings settings(m_filePath, QSettings::IniFormat);
    settings.setValue(m_name, m_window->geometry());
}

bool WindowFrameAutosave::eventFilter(QObject* watched, QEvent* event) {
    // Events before the window is shown are passed over, so the default geometry of a hidden
    // window does not replace the stored frame.
    if (watched == m_window.data() && m_window->isVisible()) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Close:
            save();
            break;
        default:
            break;
        }
    }
    // The result of the base filter lets the window still handle the event.
    return QObject::eventFilter(watched, event);
}
