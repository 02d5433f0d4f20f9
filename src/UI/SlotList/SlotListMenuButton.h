#pragma once

#include <QToolButton>

class QMenu;

// The "…" button at the end of a slot's row and of a version's row: it opens the row's menu
// under itself.
class SlotListMenuButton : public QToolButton {
public:
    explicit SlotListMenuButton(QWidget* parent);

    // Filled by the row.
    QMenu& rowMenu() const { return *m_menu; }

private:
    QMenu* m_menu = nullptr;
};
