#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>
#include <chrono>
#include <vector>

class QApplication;

// A compositing desktop may take its picture of a window that has just come on the screen before
// the window's first drawing reaches it, and from then on show only what is drawn later: the
// window stays black but for the controls drawn again since (Mutter does now and then, drawing
// without graphics acceleration). Each window of the program is drawn whole again a moment after
// the window system shows it, and twice more as the moments grow, each time it comes on the
// screen: the last of them reaches even a desktop slowed by a busy machine.
//
// Main thread only.
class WholePictureOnceShown : public QObject {
    Q_OBJECT
public:
    // The moments after a window comes on the screen at which it is drawn whole again.
    static constexpr std::chrono::milliseconds redrawnAfter[] = {std::chrono::milliseconds(100),
                                                                 std::chrono::milliseconds(500),
                                                                 std::chrono::milliseconds(2000)};

    // For every window of the application, from now on; nothing without an application of
    // widgets.
    static void install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WholePictureOnceShown(QApplication& application);

    // The windows on the screen, each redrawn as it came there.
    std::vector<QPointer<QWindow>> m_shown;
};
