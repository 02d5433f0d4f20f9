#pragma once

#include "Platform/AppLanguage.h"

#include <QWidget>
#include <functional>

class QLabel;

// The dashed zone under a slot list's pockets: a version dropped here becomes a slot of its own.
// It lights while a version that may leave its slot is over it. What a drag over it does is the
// list's: the zone hands every drag event to the list's calls.
class SlotExtractZone : public QWidget {
public:
    // The list's answers to the drags over the zone; each accepts or ignores its event.
    struct Drops {
        std::function<void(QDragEnterEvent& event)> onEnter;
        std::function<void(QDragMoveEvent& event, QWidget& zone)> onMove;
        std::function<void()> onLeave;
        std::function<void(QDropEvent& event)> onDrop;
    };

    SlotExtractZone(AppLanguage language, Drops drops, QWidget* parent);

    void setLit(bool lit);
    bool isLit() const { return m_isLit; }
    QLabel& label() const { return *m_label; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    Drops m_drops;
    QLabel* m_label = nullptr;
    bool m_isLit = false;
};
