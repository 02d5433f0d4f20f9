#pragma once

#include "Import/ImportPlanSlot.h"
#include "Platform/AppLanguage.h"
#include "UI/ImportPlanner/ImportPlannerTableState.h"
#include "UI/SlotParts/SlotDragPayload.h"

#include <QWidget>
#include <functional>
#include <optional>

class ImportPlanModel;
class ImportPlannerSlotHead;
class ImportPlannerVersionRow;
class QLabel;
class QMimeData;
class QVBoxLayout;

// One planned slot in the planner's table: its head row, the prompt of a drag hovering it and,
// open or collapsed, its file rows on a rail, on the pocket's panel. Planned slots and files
// dragged from the same table are dropped here.
class ImportPlannerPocket : public QWidget {
    Q_OBJECT

public:
    // What the table does for the pocket; set by the table.
    struct Calls {
        // A click on the slot's head or on one of its files, with Ctrl when extending.
        std::function<void(const QUuid& id, bool extending)> onSelect;
        std::function<void(const QUuid& slotID)> onToggleDisclosure;
        // The head or a file row begins a drag of what it shows.
        std::function<void(const SlotDragPayload& payload)> onDragStart;
        // Only drags begun in the pocket's own table are planned moves.
        std::function<bool(const QMimeData& data)> isPlannedMove;
        // A drag entered or left the pocket, or a drop on it ended: the table shows the drag
        // state and the plan anew.
        std::function<void()> onDragStateChanged;
    };

    ImportPlannerPocket(ImportPlanModel& model, AppLanguage language,
                        ImportPlannerTableState& state, const QUuid& slotID, Calls calls,
                        QWidget* parent = nullptr);

    // The prompt inside a hovered pocket; none while nothing planned is dragged over it.
    static std::optional<QString> dropPrompt(const ImportPlanSlot& slot,
                                             const SlotListDragState& dragState,
                                             const ImportPlanModel& model, AppLanguage language);
    // A pocket lists its files when it holds several, or when it is an existing slot.
    static bool showsVersionRows(const ImportPlanSlot& slot);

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
    ImportPlanModel& m_model;
    AppLanguage m_language;
    ImportPlannerTableState& m_state;
    QUuid m_slotID;
    Calls m_calls;
    ImportPlannerSlotHead* m_head = nullptr;
    QLabel* m_prompt = nullptr;
    QWidget* m_versions = nullptr;
    QVBoxLayout* m_versionLayout = nullptr;
};
