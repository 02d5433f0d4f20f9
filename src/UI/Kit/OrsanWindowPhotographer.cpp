#include "UI/Kit/OrsanWindowPhotographer.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTextBoundaryFinder>

namespace {

constexpr int maximumTitleLength = 40;

bool keepsInFileName(char32_t codePoint) {
    return QChar::isLetterOrNumber(codePoint) || QChar::isMark(codePoint);
}

} // namespace

OrsanWindowPhotographer& OrsanWindowPhotographer::shared() {
    static OrsanWindowPhotographer photographer;
    return photographer;
}

int OrsanWindowPhotographer::registerWindow(QWidget* window) {
    if (const int known = indexOf(window); known >= 0) {
        return known;
    }
    for (std::size_t i = 0; i < m_windows.size(); ++i) {
        if (m_windows[i].isNull()) {
            m_windows[i] = window;
            return static_cast<int>(i);
        }
    }
    m_windows.emplace_back(window);
    return static_cast<int>(m_windows.size() - 1);
}

void OrsanWindowPhotographer::unregisterWindow(const QWidget* window) {
    if (const int index = indexOf(window); index >= 0) {
        m_windows[static_cast<std::size_t>(index)] = nullptr;
    }
}

int OrsanWindowPhotographer::indexOf(const QWidget* window) const {
    if (window == nullptr) {
        return -1;
    }
    for (std::size_t i = 0; i < m_windows.size(); ++i) {
        if (m_windows[i].data() == window) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int OrsanWindowPhotographer::photographAllWindows() const {
    const QString folderPath = qEnvironmentVariable(shotFolderVariable);
    if (folderPath.isEmpty()) {
        return 0;
    }
    // A folder that cannot be made lets every write below fail.
    const QDir folder(folderPath);
    folder.mkpath(QStringLiteral("."));

    int written = 0;
    const auto photograph = [&](QWidget& window, int index) {
        const QPixmap picture = window.grab();
        if (picture.isNull()) {
            return;
        }
        const QString path = folder.filePath(fileName(index, window.windowTitle()));
        if (picture.save(path, "PNG")) {
            ++written;
        }
    };
    for (std::size_t i = 0; i < m_windows.size(); ++i) {
        QWidget* window = m_windows[i].data();
        if (window != nullptr && window->isVisible()) {
            photograph(*window, static_cast<int>(i));
        }
    }
    // The windows nobody registered are the application's too: alerts, file panels, the font
    // and preset dialogs, the slot list's window. They follow the registry's places, in the
    // order the application holds them; menus and tooltips are not windows a person reads.
    int next = static_cast<int>(m_windows.size());
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || indexOf(window) >= 0) {
            continue;
        }
        const Qt::WindowType type = window->windowType();
        if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::Desktop) {
            continue;
        }
        photograph(*window, next++);
    }
    return written;
}

QString OrsanWindowPhotographer::fileName(int index, const QString& title) {
    return QStringLiteral("window-%1-%2.png")
        .arg(index, 2, 10, QLatin1Char('0'))
        .arg(sanitised(title.isEmpty() ? QStringLiteral("untitled") : title));
}

QString OrsanWindowPhotographer::sanitised(const QString& title) {
    QString replaced;
    replaced.reserve(title.size());
    for (const char32_t codePoint : title.toUcs4()) {
        if (keepsInFileName(codePoint)) {
            replaced.append(QString::fromUcs4(&codePoint, 1));
        } else {
            replaced.append(QLatin1Char('-'));
        }
    }
    // A letter with its accents, or a flag, is one character to a reader and is never cut.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, replaced);
    int count = 0;
    while (graphemes.toNextBoundary() >= 0) {
        if (++count == maximumTitleLength) {
            return replaced.left(graphemes.position());
        }
    }
    return replaced;
}
