#pragma once

#include "Import/ImportPlanSlot.h"
#include "UI/SlotParts/SlotDragPayload.h"

#include <QWidget>
#include <optional>

class ImportPlannerSlotHead;
class ImportPlannerTable;
class ImportPlannerVersionRow;
class QLabel;
class QVBoxLayout;

// One planned slot in the planner's table: its head row, the prompt of a drag hovering it and,
// open or collapsed, its file rows on a rail, on the pocket's panel. Planned slots and files
// dragged from the same table are dropped here.
class ImportPlannerPocket : public QWidget {
    Q_OBJECT

public:
    ImportPlannerPocket(ImportPlannerTable& table, const QUuid& slotID, QWidget* parent = nullptr);

    struct Inputs {
        ImportPlanSlot slot;
        bool isOverlapping = false;
    };
    void setInputs(Inputs inputs);

    const QUuid& slotID() const { return m_slotID; }
    ImportPlannerSlotHead& head() const { return *m_head; }
    QLabel& promptLabel() const { return *m_prompt; }
    QList<ImportPlannerVersionRow*> versionRows() const;
    bool isDropTarget() const;
    bool isGhost() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void beginDrag(const SlotDragPayload& payload);

    ImportPlannerTable& m_table;
    QUuid m_slotID;
    ImportPlannerSlotHead* m_head = nullptr;
    QLabel* m_prompt = nullptr;
    QWidget* m_versions = nullptr;
    QVBoxLayout* m_versionLayout = nullptr;
};
