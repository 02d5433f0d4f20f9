#include "UI/Kit/ReturnKeyRule.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace {

// Stops at its window a Return that the focused control acts on itself.
class DefaultButtonGuard : public QObject {
public:
    explicit DefaultButtonGuard(QWidget& window)
        : QObject(&window)
        , m_window(window) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &m_window && event->type() == QEvent::KeyPress &&
            ReturnKeyRule::isReturn(*static_cast<QKeyEvent*>(event)) &&
            ReturnKeyRule::focusTakesReturn(QApplication::focusWidget())) {
            event->accept();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget& m_window;
};

} // namespace

bool ReturnKeyRule::isReturn(const QKeyEvent& event) {
    return (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) &&
           (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool ReturnKeyRule::focusTakesReturn(const QWidget* focus) {
    for (const QWidget* widget = focus; widget != nullptr; widget = widget->parentWidget()) {
        // A drop-down, or the list it opened (which has the keyboard while it is open).
        if (qobject_cast<const QComboBox*>(widget) != nullptr ||
            qobject_cast<const QMenu*>(widget) != nullptr) {
            return true;
        }
        if (qobject_cast<const QTextEdit*>(widget) != nullptr ||
            qobject_cast<const QPlainTextEdit*>(widget) != nullptr) {
            const auto* edit = qobject_cast<const QTextEdit*>(widget);
            return edit == nullptr || !edit->isReadOnly();
        }
        // A cell's editor, open on a table or list: a child of the view's viewport.
        if (const QWidget* parent = widget->parentWidget()) {
            const auto* view = qobject_cast<const QAbstractItemView*>(parent->parentWidget());
            if (view != nullptr && parent == view->viewport()) {
                return true;
            }
        }
        // A drop-down's list is a window of its own; the drop-down lies beneath it.
        if (widget->isWindow() && widget->windowType() != Qt::Popup) {
            break;
        }
    }
    return false;
}

void ReturnKeyRule::guardDefaultButton(QWidget& window) {
    new DefaultButtonGuard(window);
}
