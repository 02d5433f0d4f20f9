#pragma once

#include "Model/ReplacementDurationNote.h"
#include "Platform/AppLanguage.h"
#include "Timeline/TimelineItemDiagnostics.h"
#include "UI/SlotParts/SlotDragPayload.h"
#include "UI/SlotParts/SlotListDragState.h"

#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppModel;
class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QLabel;
class QMimeData;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class SlotExtractZone;
class SlotListModel;
class TimelineSlotPocket;
struct FrameRate;
struct PictureSlot;
struct PictureVersion;
struct VideoTimeline;

// The editor of the picture timeline's slots, shown in a panel of the control bar: every slot as
// a pocket of its row and its version rows, reordered, merged, moved and extracted by drag and
// drop, with the commands that add videos, clear the timeline and rename slots and versions. It
// owns no timeline data: it shows the model's published state and calls the model's operations.
// What it keeps itself (the drag, collapsed slots, measured pocket heights) lives as long as the
// view.
//
// Pockets are kept by slot id, so that a reorder while dragging never deletes the dragged or the
// hovered pocket.
//
// Main thread only.
class VideoTimelineListView : public QWidget {
public:
    // The language of work that follows a drop of files, read when the drop happens.
    using LanguageReader = std::function<AppLanguage()>;

    // One item of a slot's reference line, in the order the line shows them.
    struct ReferenceItem {
        enum class Kind {
            fileName,
            mediaSummary,
            lastKnownPath,
            replacementNote,
            mismatchedFrameRate,
            overlap,
            invalidStartTimecode
        };
        enum class Tone { tertiary, secondary, orange, red };
        Kind kind = Kind::mediaSummary;
        QString text;
        // None: a text without a symbol.
        QString symbol;
        Tone tone = Tone::secondary;
        QString tooltip;

        bool operator==(const ReferenceItem&) const = default;
    };

    // Which items of a version's menu can be chosen.
    struct VersionMenuState {
        bool canMakeActive = false;
        bool canCompareWithThis = false;
        bool canRemove = false;

        bool operator==(const VersionMenuState&) const = default;
    };

    // An item of the compare menu; no version: "None".
    struct CompareMenuItem {
        QString title;
        std::optional<QUuid> versionID;

        bool operator==(const CompareMenuItem&) const = default;
    };

    static constexpr int listWidth = 680;

    // --- what the view shows, as plain values ---
    // The extract zone's identifier, made once per run; never a slot's.
    static QUuid extractZoneID();
    // 120 without slots; else 12, 54 a slot, 23 a version and 32 more for each expanded slot of
    // two or more versions, and 38, at most 620.
    static double popoverHeight(const VideoTimeline& timeline, const QSet<QUuid>& collapsed);
    // The merge band: the middle 40 % of a measured pocket, both ends excluded.
    static bool isInsideThePocket(std::optional<double> height, double y);
    // "Timeline  25 fps".
    static QString rateLabel(const FrameRate& rate, AppLanguage language);
    // The slot's last frame, both ends inclusive; "—:—:—:—" when it is unknown or past 100 hours.
    static QString endTimecodeText(const PictureSlot& slot, const FrameRate& rate);
    // The name, else the active version's file name, else "Video".
    static QString slotTitle(const PictureSlot& slot);
    // No active version, or it carries no picture information.
    static bool showsMissingMediaWarning(const PictureSlot& slot);
    static QString disclosureTooltip(int versionCount, bool isCollapsed, AppLanguage language);
    static std::optional<QString> dropPrompt(const PictureSlot& slot,
                                             const SlotListDragState& state,
                                             const VideoTimeline& timeline, AppLanguage language);
    // A version is dragged whose slot holds more than one.
    static bool canExtractDraggedVersion(const SlotListDragState& state,
                                         const VideoTimeline& timeline);
    // Whole seconds "H:MM:SS"; "—" without a finite value.
    static QString clockText(std::optional<double> seconds);
    // "+0:01:00" / "−0:01:15" against the active version; empty within a second or unknown.
    static QString durationDeltaText(const PictureVersion& version, const PictureSlot& slot);
    // The file name and, when known, the day it was added, in the locale's styles.
    static QString versionTooltip(const PictureVersion& version, AppLanguage language,
                                  const QLocale& locale = QLocale::system());
    // The symbol before a version: active, compare or neither.
    static QString versionMark(const PictureVersion& version, const PictureSlot& slot);
    static VersionMenuState versionMenu(const PictureVersion& version, const PictureSlot& slot);
    static std::vector<CompareMenuItem> compareMenuItems(const PictureSlot& slot,
                                                         AppLanguage language);
    static QString compareLabel(const PictureSlot& slot, AppLanguage language);
    // The A/B switch's menu shortcut as Linux writes it.
    static QString compareShortcutText();
    static std::vector<ReferenceItem>
    referenceLine(const PictureSlot& slot, const TimelineItemDiagnostics& diagnostics,
                  const VideoTimeline& timeline, const std::optional<ReplacementDurationNote>& note,
                  AppLanguage language);
    static QString overlapDescription(const TimelineItemDiagnostics& diagnostics,
                                      const VideoTimeline& timeline, AppLanguage language);

    VideoTimelineListView(AppModel& model, AppLanguage language, LanguageReader workLanguage,
                          QWidget* parent = nullptr);
    ~VideoTimelineListView() override;

    AppModel& model() const { return m_model; }
    AppLanguage language() const { return m_language; }
    const SlotListDragState& dragState() const { return m_state; }
    const QSet<QUuid>& collapsedSlotIDs() const { return m_collapsedSlotIDs; }
    const QHash<QUuid, double>& pocketHeights() const { return m_pocketHeights; }

    // --- parts, for the window's tests ---
    QLabel& countLabel() const { return *m_countLabel; }
    QLabel& timelineRateLabel() const { return *m_rateLabel; }
    QLabel& emptyLabel() const { return *m_emptyLabel; }
    QScrollArea& scrollArea() const { return *m_scrollArea; }
    QPushButton& addVideoButton() const { return *m_addButton; }
    QPushButton& clearButton() const { return *m_clearButton; }
    SlotExtractZone& extractZone() const { return *m_extractZone; }
    // Null for a slot the view shows no pocket for.
    TimelineSlotPocket* pocket(const QUuid& slotID) const;
    // The pockets shown, in list order.
    std::vector<TimelineSlotPocket*> pockets() const;

    // --- commands of the rows ---
    void toggleCollapsed(const QUuid& slotID);
    void renameSlot(const QUuid& slotID);
    void renameVersion(const QUuid& versionID);
    void confirmClear();

    // --- drags ---
    // A drag starts inside the list: the state takes the payload; the result is the drag's data.
    QMimeData* beginDrag(const SlotDragPayload& payload);
    // The drag ended, dropped or not: nothing is left of it.
    void endDrag();
    // Runs the desktop's drag for the payload until it ends.
    void runDrag(const SlotDragPayload& payload);
    // A drag is ours only when its data names this very list.
    bool isFromThisList(const QMimeData& data) const;
    // Hides a widget that is no longer shown; while a drag runs it is kept until the drag ends,
    // as the drag may have begun on it.
    void retire(QWidget* widget);
    // The measured height of a pocket, from its own resize.
    void notePocketHeight(const QUuid& slotID, double height);

    // --- drop events, from the pockets and the extract zone ---
    void pocketDragEnter(const QUuid& slotID, QDragEnterEvent& event);
    void pocketDragMove(const QUuid& slotID, QDragMoveEvent& event, QWidget& pocket);
    void pocketDragLeave(const QUuid& slotID);
    void pocketDrop(const QUuid& slotID, QDropEvent& event);
    void zoneDragEnter(QDragEnterEvent& event);
    void zoneDragMove(QDragMoveEvent& event, QWidget& zone);
    void zoneDragLeave();
    void zoneDrop(QDropEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void updateHeader();
    void updatePockets();
    void arrangePockets(const std::vector<TimelineSlotPocket*>& desired);
    void buildVisiblePockets();
    void updateListHeight();
    // Scrolls the list while a drag stays near its top or bottom edge.
    void followDragPointer(const QPoint& globalPosition);
    void stopFollowingDragPointer();
    void takeDragState(const QMimeData& data);

    AppModel& m_model;
    AppLanguage m_language;
    LanguageReader m_workLanguage;
    std::unique_ptr<SlotListModel> m_operations;
    // Names this list in the data of the drags it starts.
    const QUuid m_listToken = QUuid::createUuid();

    SlotListDragState m_state;
    QSet<QUuid> m_collapsedSlotIDs;
    QHash<QUuid, double> m_pocketHeights;
    QHash<QUuid, TimelineSlotPocket*> m_pockets;
    std::vector<QPointer<QWidget>> m_retired;
    bool m_isDragRunning = false;

    QLabel* m_titleLabel = nullptr;
    QLabel* m_countLabel = nullptr;
    QLabel* m_rateLabel = nullptr;
    QScrollArea* m_scrollArea = nullptr;
    QWidget* m_listContent = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QLabel* m_emptyLabel = nullptr;
    SlotExtractZone* m_extractZone = nullptr;
    QPushButton* m_addButton = nullptr;
    QPushButton* m_clearButton = nullptr;
    QTimer* m_edgeScroll = nullptr;
    int m_edgeScrollStep = 0;
};
