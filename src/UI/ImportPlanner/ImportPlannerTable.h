#pragma once

#include "Import/ImportPlanSlot.h"
#include "Platform/AppLanguage.h"
#include "Timeline/ResolvedTimeline.h"
#include "UI/SlotParts/SlotListDragState.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <optional>
#include <set>

class ImportPlanModel;
class ImportPlannerExtractZone;
class ImportPlannerPocket;
class QCheckBox;
class QFrame;
class QMimeData;
class QScrollArea;
class QVBoxLayout;

// The plan as a table of pockets: the slots the import creates, the zone that turns a dragged
// file into a slot of its own, then the timeline's slots that receive files. Above the list a
// header names the columns and ticks or unticks every new slot at once. Slots and files are
// selected for the window's merge and split buttons, pockets collapse, and drags rearrange the
// plan through the plan's own edits.
class ImportPlannerTable : public QWidget {
    Q_OBJECT

public:
    // What the window keeps of the table while it is open; a new window starts empty.
    struct State {
        std::set<QUuid> selection;
        SlotListDragState dragState;
        std::set<QUuid> collapsedSlotIDs;
    };

    ImportPlannerTable(ImportPlanModel& model, AppLanguage language, State& state,
                       QWidget* parent = nullptr);

    // The extract zone's identity among the drop targets, one per process.
    static const QUuid& extractZone();

    // A plain click on the one selected id clears the selection; Ctrl-click toggles the id.
    static void select(std::set<QUuid>& selection, const QUuid& id, bool extending);
    // The prompt inside a hovered pocket; none while nothing planned is dragged over it.
    static std::optional<QString> dropPrompt(const ImportPlanSlot& slot,
                                             const SlotListDragState& dragState,
                                             const ImportPlanModel& model, AppLanguage language);
    // Only a file of a slot of several files can leave its slot.
    static bool canExtractDraggedVersion(const SlotListDragState& dragState,
                                         const ImportPlanModel& model);
    // Whether the slot overlaps another in the resolved preview timeline; unticked new slots
    // and existing slots receiving no usable file take no part.
    static bool isOverlapping(const ImportPlanSlot& slot, const ResolvedTimeline& preview);
    // A pocket lists its files when it holds several, or when it is an existing slot.
    static bool showsVersionRows(const ImportPlanSlot& slot);

    // Follows the plan, the selection and the drag state.
    void rebuild();

    State& state() const { return m_state; }
    QCheckBox& headerCheckBox() const { return *m_headerCheck; }
    ImportPlannerPocket* pocket(const QUuid& slotID) const;
    ImportPlannerExtractZone& extractZoneView() const { return *m_zone; }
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

    ImportPlanModel& m_model;
    AppLanguage m_language;
    State& m_state;
    const QUuid m_token = QUuid::createUuid();
    QWidget* m_header = nullptr;
    QCheckBox* m_headerCheck = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_list = nullptr;
    ImportPlannerExtractZone* m_zone = nullptr;
    QFrame* m_divider = nullptr;
    QHash<QUuid, QPointer<ImportPlannerPocket>> m_pockets;
    bool m_isRebuilding = false;
};
