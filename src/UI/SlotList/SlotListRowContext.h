#pragma once

#include "Platform/AppLanguage.h"
#include "UI/SlotParts/SlotDragPayload.h"
#include "UI/SlotParts/SlotListDragState.h"

#include <QSet>
#include <QUuid>
#include <functional>

class MovieIntakeService;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QWidget;
class TimelineEditorService;

// What the slot list's pockets and version rows read of their list and hand back to it: the
// timeline editor and the movie intake they drive, the language they show, the list's drag and
// its collapsed slots, and the list's answers to their clicks, drags and drops. The list makes it
// and outlives its rows; the rows never see the list itself, which alone builds them.
class SlotListRowContext {
public:
    // The list's answers.
    struct Calls {
        std::function<void(const QUuid& slotID)> toggleCollapsed;
        std::function<void(const QUuid& slotID)> renameSlot;
        std::function<void(const QUuid& versionID)> renameVersion;
        std::function<void(const SlotDragPayload& payload)> runDrag;
        std::function<void(QWidget* widget)> retire;
        std::function<void(const QUuid& slotID, double height)> notePocketHeight;
        std::function<void(const QUuid& slotID, QDragEnterEvent& event)> pocketDragEnter;
        std::function<void(const QUuid& slotID, QDragMoveEvent& event, QWidget& pocket)>
            pocketDragMove;
        std::function<void(const QUuid& slotID)> pocketDragLeave;
        std::function<void(const QUuid& slotID, QDropEvent& event)> pocketDrop;
    };

    SlotListRowContext(TimelineEditorService& timelineEditor, MovieIntakeService& movieIntake,
                       AppLanguage language, const SlotListDragState& dragState,
                       const QSet<QUuid>& collapsedSlotIDs, Calls calls);

    TimelineEditorService& timelineEditor() const;
    MovieIntakeService& movieIntake() const;
    AppLanguage language() const;
    const SlotListDragState& dragState() const;
    const QSet<QUuid>& collapsedSlotIDs() const;

    void toggleCollapsed(const QUuid& slotID) const;
    void renameSlot(const QUuid& slotID) const;
    void renameVersion(const QUuid& versionID) const;
    // Runs the desktop's drag for the payload until it ends.
    void runDrag(const SlotDragPayload& payload) const;
    // Hides a widget that is no longer shown; the list keeps it while a drag runs, as the drag
    // may have begun on it.
    void retire(QWidget* widget) const;
    // The measured height of a pocket, from its own resize.
    void notePocketHeight(const QUuid& slotID, double height) const;

    // The drop events of a pocket; what a drop does is the list's.
    void pocketDragEnter(const QUuid& slotID, QDragEnterEvent& event) const;
    void pocketDragMove(const QUuid& slotID, QDragMoveEvent& event, QWidget& pocket) const;
    void pocketDragLeave(const QUuid& slotID) const;
    void pocketDrop(const QUuid& slotID, QDropEvent& event) const;

private:
    TimelineEditorService& m_timelineEditor;
    MovieIntakeService& m_movieIntake;
    AppLanguage m_language;
    const SlotListDragState& m_dragState;
    const QSet<QUuid>& m_collapsedSlotIDs;
    Calls m_calls;
};
