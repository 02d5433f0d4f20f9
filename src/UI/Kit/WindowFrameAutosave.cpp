#include "UI/Kit/WindowFrameAutosave.h"

#include "Platform/UserDefaults.h"

#include <QEvent>
#include <QWidget>

WindowFrameAutosave::WindowFrameAutosave(QWidget& window, UserDefaults& defaults, QString name)
    : QObject(&window)
    , m_window(&window)
    , m_defaults(defaults)
    , m_name(std::move(name)) {
    window.installEventFilter(this);
}

std::optional<QRect> WindowFrameAutosave::savedFrame() const {
    const std::optional<QString> text = m_defaults.stringValue(m_name);
    if (!text) {
        return std::nullopt;
    }
    const QStringList parts = text->split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 4) {
        return std::nullopt;
    }
    std::array<int, 4> numbers{};
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        bool ok = false;
        numbers[i] = parts[static_cast<qsizetype>(i)].toInt(&ok);
        if (!ok) {
            return std::nullopt;
        }
    }
    if (numbers[2] <= 0 || numbers[3] <= 0) {
        return std::nullopt;
    }
    return QRect(numbers[0], numbers[1], numbers[2], numbers[3]);
}

bool WindowFrameAutosave::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window.data() &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
         event->type() == QEvent::Close)) {
        save();
    }
    return QObject::eventFilter(watched, event);
}

void WindowFrameAutosave::save() {
    // Only a window the user can see has a frame of theirs: the sizes set while it is made are
    // not one.
    if (m_window.isNull() || !m_window->isVisible()) {
        return;
    }
    const QRect frame = m_window->geometry();
    const QString text = QStringLiteral("%1 %2 %3 %4")
                             .arg(frame.x())
                             .arg(frame.y())
                             .arg(frame.width())
                             .arg(frame.height());
    // Moves come in bursts while the window is dragged: one write per turn of the event loop.
    m_defaults.set(m_name, text, UserDefaults::FileWrite::coalesced);
}
