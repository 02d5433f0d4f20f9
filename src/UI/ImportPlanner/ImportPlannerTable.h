#pragma once

#include "Import/ImportPlanSlot.h"
#include "Platform/AppLanguage.h"
#include "Timeline/ResolvedTimeline.h"
#include "UI/ImportPlanner/ImportPlannerPocket.h"
#include "UI/ImportPlanner/ImportPlannerTableState.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <set>

class ImportPlanModel;
class QCheckBox;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QFrame;
class QMimeData;
class QScrollArea;
class QVBoxLayout;
class SlotExtractDropDelegate;
class SlotExtractZone;

// The plan as a table of pockets: the slots the import creates, the zone that turns a dragged
// file into a slot of its own, then the timeline's slots that receive files. Above the list a
// header names the columns and ticks or unticks every new slot at once. Slots and files are
// selected for the window's merge and split buttons, pockets collapse, and drags rearrange the
// plan through the plan's own edits.
class ImportPlannerTable : public QWidget {
    Q_OBJECT

public:
    using State = ImportPlannerTableState;

    ImportPlannerTable(ImportPlanModel& model, AppLanguage language, State& state,
                       QWidget* parent = nullptr);

    // The extract zone's identity among the drop targets, one per process.
    static const QUuid& extractZone();

    // A plain click on the one selected id clears the selection; Ctrl-click toggles the id.
    static void select(std::set<QUuid>& selection, const QUuid& id, bool extending);
    // Only a file of a slot of several files can leave its slot.
    static bool canExtractDraggedVersion(const SlotListDragState& dragState,
                                         const ImportPlanModel& model);
    // Whether the slot overlaps another in the resolved preview timeline; unticked new slots
    // and existing slots receiving no usable file take no part.
    static bool isOverlapping(const ImportPlanSlot& slot, const ResolvedTimeline& preview);

    // Follows the plan, the selection and the drag state.
    void rebuild();

    State& state() const { return m_state; }
    QCheckBox& headerCheckBox() const { return *m_headerCheck; }
    ImportPlannerPocket* pocket(const QUuid& slotID) const;
    SlotExtractZone& extractZoneView() const { return *m_zone; }
    // The pockets in their order, new slots first.
    QList<ImportPlannerPocket*> pockets() const;
    bool showsTimelineSection() const;

    // Called by the pockets and rows.
    void selectID(const QUuid& id, bool extending);
    void toggleCollapsed(const QUuid& slotID);
    // Drags the payload until the desktop's drag ends; the drag state is cleared then, dropped
    // or not, so that nothing dragged in later from elsewhere finds it set.
    void startDrag(const SlotDragPayload& payload);
    // What a drag begun in this table carries; the caller owns it.
    QMimeData* dragData(const SlotDragPayload& payload) const;
    // Only drags begun in this table are planned moves.
    bool isOwnDrag(const QMimeData& data) const;
    ImportPlanModel& model() const { return m_model; }
    AppLanguage language() const { return m_language; }

signals:
    void selectionChanged();

private:
    void buildHeader();
    // What a pocket asks of the table.
    ImportPlannerPocket::Calls pocketCalls();
    // The drops on the extract zone: a planned file dropped there is split off into a slot of
    // its own.
    SlotExtractDropDelegate extractZoneDrops();
    void zoneDragEnter(QDragEnterEvent& event);
    void zoneDragMove(QDragMoveEvent& event);
    void zoneDragLeave();
    void zoneDrop(QDropEvent& event);

    ImportPlanModel& m_model;
    AppLanguage m_language;
    State& m_state;
    const QUuid m_token = QUuid::createUuid();
    QWidget* m_header = nullptr;
    QCheckBox* m_headerCheck = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_list = nullptr;
    SlotExtractZone* m_zone = nullptr;
    QFrame* m_divider = nullptr;
    QHash<QUuid, QPointer<ImportPlannerPocket>> m_pockets;
    bool m_isRebuilding = false;
};
