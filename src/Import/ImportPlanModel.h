#pragma once

#include "Import/ImportFileAccessHolding.h"
#include "Import/ImportPlanApplication.h"
#include "Import/ImportPlanError.h"
#include "Import/ImportPlanOpening.h"
#include "Import/ImportPlanRow.h"
#include "Import/ImportPlanSlot.h"
#include "Import/ImportPlanTimelineHost.h"
#include "Import/ImportPlanner.h"
#include "Import/ImportSchemeKind.h"
#include "Media/SecurityScopedVideoStore.h"
#include "Timecode/SMPTETimecode.h"
#include "Timeline/PictureSlot.h"
#include "Timeline/VideoTimeline.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

// The plan of one import: the batch of files sorted into new slots and further versions of
// the timeline's slots, the scheme that gives the new slots their start timecodes, and what
// the planner window shows. One plan per opening of the planner, used on the main thread.
//
// The timeline itself is never touched while the plan is open: the plan works on the copy
// taken at opening (snapshot). Every change of files, scheme, grid or DAW timecode ends in
// one re-placement that derives the rest.
class ImportPlanModel : public QObject {
    Q_OBJECT

public:
    using MakeBookmark =
        std::function<std::expected<SecurityScopedVideoStore::Bookmark, FileBookmark::Error>(
            const QUrl& url)>;
    // A security-scoped bookmark, else a plain one; only the plain attempt's failure is told.
    static MakeBookmark defaultMakeBookmark();

    // The plan starts from the opening's slots, sorted from the files for this timeline, and
    // holds access to each file that can be imported. A host that is a QObject is held weakly;
    // any other host must outlive the plan.
    ImportPlanModel(ImportPlanOpening opening, VideoTimeline timeline, ImportPlanTimelineHost* host,
                    std::shared_ptr<ImportFileAccessHolding> access,
                    std::optional<SMPTETimecode> incomingTimecode, ImportSchemeKind schemeKind,
                    QString gridStart, QString gridStep,
                    MakeBookmark makeBookmark = defaultMakeBookmark(), QObject* parent = nullptr);

    // --- published ---
    // The new slots first, then the timeline's slots; a slot split off later stands where
    // it was split off.
    const std::vector<ImportPlanSlot>& planSlots() const { return m_slots; }
    ImportSchemeKind schemeKind() const { return m_schemeKind; }
    const QString& gridStartText() const { return m_gridStartText; }
    const QString& gridStepText() const { return m_gridStepText; }
    // Why the last apply failed; shown until the plan next changes.
    const std::optional<QString>& applyFailure() const { return m_applyFailure; }

    // --- fixed at opening ---
    // True once the user (or a fill) set the grid start while this plan is open; only such a
    // start is worth remembering for the next opening.
    bool didSetGridStart() const { return m_didSetGridStart; }
    const VideoTimeline& snapshot() const { return m_snapshot; }
    // The rate the plan's start timecodes are read and placed at: that of the timeline the plan
    // will be applied to (the host's timeline as it is now, the snapshot without a host) when
    // it is established, else the rate that timeline will adopt once the plan is applied (that
    // of the first slot whose active movie was read, the timeline's own slots first, then the
    // plan's new slots in order), else the timeline's placeholder.
    FrameRate planRate() const { return placementRate(m_slots); }
    ImportPlanTimelineHost* host() const;
    ImportFileAccessHolding& access() const { return *m_access; }
    const MakeBookmark& makeBookmark() const { return m_makeBookmark; }
    const std::optional<SMPTETimecode>& incomingTimecode() const { return m_incomingTimecode; }
    // Every new slot that grouping stacked two or more files into, with its rows in order.
    const std::map<QUuid, std::vector<QUuid>>& groupedAtOpening() const {
        return m_groupedAtOpening;
    }

    // Every row, slot by slot, in version order.
    std::vector<ImportPlanRow> allRows() const;

    // --- the window's controls ---
    // The current-timecode scheme is refused while no DAW timecode is known.
    void selectScheme(ImportSchemeKind kind);
    void setGridStartText(const QString& text);
    void setGridStepText(const QString& text);
    // Every DAW timecode the application accepts while the planner is open.
    void receiveIncomingTimecode(const std::optional<SMPTETimecode>& timecode);
    // The host's timeline adopted a frame rate while the planner is open (a movie of one of
    // its slots was read): the new slots are placed again, at that rate.
    void timelineFrameRateChanged();
    // One file's inspection result; an unreadable file leaves the import.
    void setInspection(const ImportPlanRow::Inspection& inspection, const QUuid& rowID);

    // --- edits ---
    // They report nothing: an edit whose conditions do not hold leaves the plan as it was.
    const ImportPlanSlot* slot(const QUuid& with) const;
    std::optional<QUuid> slotID(const QUuid& forVersion) const;
    // Only new slots with an importable file can be ticked.
    void setChecked(bool checked, const QUuid& slotID);
    void setAllChecked(bool checked);
    // Keeps the typed digits as a timecode text and turns placement over to the user.
    void setStartTimecode(const QString& text, const QUuid& slotID);
    void setActiveVersion(const QUuid& versionID);
    // The file becomes the target's active file; a new slot left empty goes.
    void moveVersion(const QUuid& versionID, const QUuid& toSlot);
    // A new slot's importable files join the target; an existing slot is never merged away.
    void mergeSlot(const QUuid& source, const QUuid& into);
    // Into a slot of its own, behind the one-file slots that follow its slot.
    void splitVersion(const QUuid& versionID);
    // Slots and files of the table's selection into the first new slot among them.
    void mergeSelection(const std::set<QUuid>& selection);
    // One new slot per file of every new slot.
    void splitAll();

    // --- timecode fills ---
    // One line per ticked new slot, in order; an unparsed line still uses up its slot. Gives
    // every entry, for the window to show the unparsed ones.
    std::vector<ImportPlanner::PastedTimecode> pasteTimecodes(const QString& text);
    // The grid from the first ticked new slot's start, when it reads as a timecode.
    void fillByStepFromFirstSlot();
    // Episode n at hour n, when the ticked new slots' episodes run consecutively.
    void startFromEpisodeNumbers();

    // --- applying ---
    // All or nothing: hands the finished timeline to the host, or marks the failing file and
    // says why.
    std::expected<ImportPlanApplication, ImportPlanError> apply();

    // --- derived on every read ---
    std::vector<ImportPlanSlot> newSlots() const;
    std::vector<ImportPlanSlot> timelineSlots() const;
    // What the import takes: ticked new slots that can be ticked, and existing slots with an
    // importable file.
    std::vector<ImportPlanSlot> checkedSlots() const;
    int newSlotCount() const;
    // The files added to existing slots; files inside new slots are not counted.
    int newVersionCount() const;
    // New slots of the import without a start that reads as a timecode at the timeline's
    // rate: none may be applied.
    std::vector<ImportPlanSlot> slotsAwaitingTimecode() const;
    // Slots that still hold exactly the files grouping stacked into them, in that order.
    std::vector<ImportPlanSlot> automaticallyGroupedSlots() const;
    std::set<QUuid> plannedSlotIDs() const;
    // The timeline as it would be after the import, for the preview strip and overlap marks.
    VideoTimeline previewTimeline() const;

signals:
    void planSlotsChanged();
    void schemeKindChanged();
    void gridStartTextChanged();
    void gridStepTextChanged();
    void applyFailureChanged();
    // A first timecode from the DAW arrived, or the DAW's timecode is gone.
    void hasIncomingTimecodeChanged();

private:
    // Whether a re-placement clears the marks of the last failed apply. A DAW timecode moves
    // start timecodes only; it must not wipe a failure the user has not read yet.
    enum class ApplyMarks { clear, keep };

    // Re-derives the plan from the given slots and publishes the result.
    void replace(std::vector<ImportPlanSlot> slotList, ApplyMarks marks = ApplyMarks::clear);
    void replace() { replace(m_slots); }
    void markDuplicates(std::vector<ImportPlanSlot>& slotList) const;
    FrameRate placementRate(const std::vector<ImportPlanSlot>& slotList) const;
    // Where a slot split off the slot at `after` goes: behind it and behind the one-file new
    // slots that follow it.
    static size_t lastNewSlotIndex(const std::vector<ImportPlanSlot>& slotList, size_t after);
    static void dropEmptySlots(std::vector<ImportPlanSlot>& slotList);
    void mark(const ImportPlanError& error);
    std::optional<PictureSlot> previewSlot(const ImportPlanSlot& slot,
                                           const QString& startTimecode) const;

    void publishSlots(std::vector<ImportPlanSlot> slotList);
    void publishSchemeKind(ImportSchemeKind kind);
    void publishApplyFailure(std::optional<QString> failure);

    std::vector<ImportPlanSlot> m_slots;
    ImportSchemeKind m_schemeKind = ImportSchemeKind::hourGrid;
    QString m_gridStartText;
    QString m_gridStepText;
    std::optional<QString> m_applyFailure;
    bool m_didSetGridStart = false;
    VideoTimeline m_snapshot;
    ImportPlanTimelineHost* m_host = nullptr;
    // Set for a host that is a QObject, so that a host gone first is noticed.
    QPointer<QObject> m_hostObject;
    bool m_hostIsObject = false;
    std::shared_ptr<ImportFileAccessHolding> m_access;
    MakeBookmark m_makeBookmark;
    std::optional<SMPTETimecode> m_incomingTimecode;
    std::map<QUuid, std::vector<QUuid>> m_groupedAtOpening;
    // Lookups into the snapshot, which never changes: the first slot holding each last known
    // path, and the first position of each slot id.
    QHash<QString, size_t> m_snapshotSlotOfPath;
    QHash<QUuid, size_t> m_snapshotIndexOfSlot;
};
