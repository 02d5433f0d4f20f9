#pragma once

#include "Platform/AppLanguage.h"
#include "UI/SlotParts/SlotDragPayload.h"
#include "UI/SlotParts/SlotListDragState.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class MovieIntakeService;
class PanelsAndAlerts;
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
class SlotExtractDropDelegate;
class SlotExtractZone;
class SlotListModel;
class SlotListRowContext;
class TimelineEditorService;
class TimelineSlotPocket;

// The editor of the picture timeline's slots, shown in a panel of the control bar: every slot as
// a pocket of its row and its version rows, reordered, merged, moved and extracted by drag and
// drop, with the commands that add videos, clear the timeline and rename slots and versions. It
// owns no timeline data: it shows the timeline editor's published state and calls the operations
// of the timeline editor and the movie intake.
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

    // What the list drives; all of it outlives the list.
    struct Services {
        TimelineEditorService& timelineEditor;
        MovieIntakeService& movieIntake;
        PanelsAndAlerts& panels;
    };

    static constexpr int listWidth = 680;

    // The extract zone's identifier, made once per run; never a slot's.
    static QUuid extractZoneID();

    VideoTimelineListView(Services services, AppLanguage language, LanguageReader workLanguage,
                          QWidget* parent = nullptr);
    ~VideoTimelineListView() override;

    AppLanguage language() const { return m_language; }
    const SlotListDragState& dragState() const { return m_state; }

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

    // --- drop events, from the pockets and the extract zone ---
    SlotExtractDropDelegate extractZoneDrops();
    void pocketDragEnter(const QUuid& slotID, QDragEnterEvent& event);
    void pocketDragMove(const QUuid& slotID, QDragMoveEvent& event, QWidget& pocket);
    void pocketDragLeave(const QUuid& slotID);
    void pocketDrop(const QUuid& slotID, QDropEvent& event);
    void zoneDragEnter(QDragEnterEvent& event);
    void zoneDragMove(QDragMoveEvent& event, QWidget& zone);
    void zoneDragLeave();
    void zoneDrop(QDropEvent& event);

    Services m_services;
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
    // What the pockets and version rows see of the list.
    std::unique_ptr<SlotListRowContext> m_rowContext;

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
