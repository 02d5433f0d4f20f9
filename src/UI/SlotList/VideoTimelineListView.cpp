/*
 * Shows the timeline's slots as a scrolling column of pockets between a header and a footer, and
 * runs the drags that start in it or pass over it. Each change ends in refresh(), which reads the
 * timeline afresh and brings header, pockets and height into line with it. A drag keeps its
 * payload and target in m_state; the event handlers make short-lived delegates over that state,
 * and edits go through m_operations or the editor. Widgets dropped while a drag runs wait in
 * m_retired until endDrag().
 */
#include "UI/SlotList/VideoTimelineListView.h"

#include "Import/ImportPlannerDuration.h"
#include "Model/MovieIntakeService.h"
#include "Model/PanelsAndAlerts.h"
#include "Model/TimelineEditorService.h"
#include "Platform/LocaleDateText.h"
#include "Timecode/SMPTETimecode.h"
#include "Timeline/VideoTimeline.h"
#include "UI/Kit/ChromeColors.h"
#include "UI/Kit/DarkPanelPalette.h"
#include "UI/SlotList/SlotListModel.h"
#include "UI/SlotList/SlotListPresentation.h"
#include "UI/SlotList/SlotListRowContext.h"
#include "UI/SlotList/TimelineRowDropDelegate.h"
#include "UI/SlotList/TimelineSlotPocket.h"
#include "UI/SlotParts/SlotExtractDropDelegate.h"
#include "UI/SlotParts/SlotExtractZone.h"
#include "UI/SlotParts/SlotPocket.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {

// The alert that renames a slot or a version: empty keeps the file name on show.
std::optional<QString> askNewName(PanelsAndAlerts& panels, AppLanguage language,
                                  const QString& title, const QString& label,
                                  const QString& current) {
    // No answer means the name is to stay as it is; an empty answer is still an answer, and the
    // callers pass it on.
    return panels.runTextFieldAlert(
        {title, label, current,
         textIn(language, "Leave it empty to show the file name instead.",
                "Оставьте пустым, чтобы показывать имя файла."),
         textIn(language, "Rename", "Переименовать"), textIn(language, "Cancel", "Отмена")});
}

// Anything but a move becomes a copy, cancel included, so a caller that wants to refuse a drop
// tests for cancel first.
Qt::DropAction dropAction(SlotDropProposal proposal) {
    return proposal == SlotDropProposal::move ? Qt::MoveAction : Qt::CopyAction;
}

// How near the list's top or bottom edge a drag starts scrolling it, and how far one step goes.
constexpr int edgeBand = 24;
// The timer ticks every 50 ms, so a pointer held at the edge scrolls 20 times 12, or 240, pixels a
// second.
constexpr int edgeStep = 12;

} // namespace

// --- plain values ---

QUuid VideoTimelineListView::extractZoneID() {
    // Made on the first call and kept for the life of the process, so the zone can share
    // m_state.dropTargetID with the slots and still be told apart from them.
    static const QUuid zone = QUuid::createUuid();
    return zone;
}

// --- the view ---

VideoTimelineListView::VideoTimelineListView(Services services, AppLanguage language,
                                             LanguageReader workLanguage, QWidget* parent)
    : QWidget(parent)
    , m_services(services)
    , m_language(language)
    , m_workLanguage(std::move(workLanguage))
    , m_operations(SlotListModel::over(services.timelineEditor, services.movieIntake)) {
    // Has to exist before the first refresh(), which makes pockets that refer to it. The callbacks
    // are matched to the fields of Calls by position, and several have the same signature:
    // swapping the first two would compile and make the collapse control rename the slot.
    m_rowContext = std::make_unique<SlotListRowContext>(
        services.timelineEditor, services.movieIntake, language, m_state, m_collapsedSlotIDs,
        SlotListRowContext::Calls{
            [this](const QUuid& slotID) { toggleCollapsed(slotID); },
            [this](const QUuid& slotID) { renameSlot(slotID); },
            [this](const QUuid& versionID) { renameVersion(versionID); },
            [this](const SlotDragPayload& payload) { runDrag(payload); },
            [this](QWidget* widget) { retire(widget); },
            [this](const QUuid& slotID, double height) { notePocketHeight(slotID, height); },
            [this](const QUuid& slotID, QDragEnterEvent& event) { pocketDragEnter(slotID, event); },
            [this](const QUuid& slotID, QDragMoveEvent& event, QWidget& pocket) {
                pocketDragMove(slotID, event, pocket);
            },
            [this](const QUuid& slotID) { pocketDragLeave(slotID); },
            [this](const QUuid& slotID, QDropEvent& event) { pocketDrop(slotID, event); }});
    // The pockets' whites are made for a dark ground, whatever the desktop's palette.
    DarkPanelPalette::apply(*this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    m_titleLabel = new QLabel(textIn(language, "Slots", "Слоты"), this);
    m_titleLabel->setFont(SlotPocket::font(13, QFont::DemiBold));
    m_countLabel = new QLabel(this);
    m_countLabel->setFont(SlotPocket::font(11, QFont::Medium, true));
    ChromeColors::setTextColor(*m_countLabel, ChromeColors::secondary());
    m_rateLabel = new QLabel(this);
    m_rateLabel->setFont(SlotPocket::font(10));
    ChromeColors::setTextColor(*m_rateLabel, ChromeColors::secondary());
    header->addWidget(m_titleLabel);
    header->addWidget(m_countLabel);
    header->addStretch(1);
    header->addWidget(m_rateLabel);
    column->addLayout(header);

    auto divider = [this] {
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        ChromeColors::setTextColor(*line, QColor(255, 255, 255, 40));
        return line;
    };
    column->addWidget(divider());

    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, while the area's own height is set by
    // updateListHeight().
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setFixedWidth(listWidth);
    // Its slots' controls are the stops, and it scrolls to the one with the focus; the area
    // itself would be a stop that shows nothing.
    m_scrollArea->setFocusPolicy(Qt::NoFocus);
    // Has no parent here; the scroll area takes ownership in setWidget() below.
    m_listContent = new QWidget;
    m_listLayout = new QVBoxLayout(m_listContent);
    m_listLayout->setContentsMargins(2, 2, 2, 2);
    m_listLayout->setSpacing(8);
    m_emptyLabel = new QLabel(
        textIn(language, "Nothing here yet. Add a video…", "Пока пусто. Добавьте видео…"),
        m_listContent);
    m_emptyLabel->setFont(SlotPocket::font(12));
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    m_emptyLabel->setContentsMargins(0, 26, 0, 26);
    ChromeColors::setTextColor(*m_emptyLabel, ChromeColors::secondary());
    m_extractZone = new SlotExtractZone(
        language,
        {[this](QDragEnterEvent& event) { zoneDragEnter(event); },
         [this](QDragMoveEvent& event, QWidget& zone) { zoneDragMove(event, zone); },
         [this] { zoneDragLeave(); }, [this](QDropEvent& event) { zoneDrop(event); }},
        m_listContent);
    // The order matters to arrangePockets(), which puts the pockets straight after the empty-state
    // text and so before the zone. The text keeps its place in the layout while hidden, so its
    // index can be relied on.
    m_listLayout->addWidget(m_emptyLabel);
    m_listLayout->addWidget(m_extractZone);
    m_listLayout->addStretch(1);
    m_scrollArea->setWidget(m_listContent);
    // Lets eventFilter() see the content's layout requests.
    m_listContent->installEventFilter(this);
    column->addWidget(m_scrollArea);

    column->addWidget(divider());

    auto* footer = new QHBoxLayout;
    m_addButton = new QPushButton(textIn(language, "Add Video…", "Добавить видео…"), this);
    connect(m_addButton, &QPushButton::clicked, this,
            [this] { m_services.movieIntake.chooseVideo(m_language); });
    m_clearButton = new QPushButton(textIn(language, "Clear Timeline", "Очистить таймлайн"), this);
    ChromeColors::setTextColor(*m_clearButton, ChromeColors::red());
    connect(m_clearButton, &QPushButton::clicked, this, &VideoTimelineListView::confirmClear);
    footer->addWidget(m_addButton);
    footer->addStretch(1);
    footer->addWidget(m_clearButton);
    column->addLayout(footer);

    m_edgeScroll = new QTimer(this);
    m_edgeScroll->setInterval(50);
    // The step is read at each tick, so a pointer that goes from one edge to the other turns the
    // scrolling round without restarting the timer.
    connect(m_edgeScroll, &QTimer::timeout, this, [this] {
        QScrollBar* bar = m_scrollArea->verticalScrollBar();
        bar->setValue(bar->value() + m_edgeScrollStep);
    });

    // Scrolling changes no data, so it only builds the pockets that have come into range.
    connect(m_scrollArea->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &VideoTimelineListView::buildVisiblePockets);
    connect(&m_services.timelineEditor, &TimelineEditorService::timelineChanged, this,
            &VideoTimelineListView::refresh);
    connect(&m_services.timelineEditor, &TimelineEditorService::resolvedTimelineChanged, this,
            &VideoTimelineListView::refresh);
    connect(&m_services.timelineEditor, &TimelineEditorService::activeSlotIDChanged, this,
            &VideoTimelineListView::refresh);
    connect(&m_services.timelineEditor, &TimelineEditorService::selectedSlotIDChanged, this,
            &VideoTimelineListView::refresh);
    // The first fill; it needs all the widgets above.
    refresh();
}

VideoTimelineListView::~VideoTimelineListView() = default;

TimelineSlotPocket* VideoTimelineListView::pocket(const QUuid& slotID) const {
    return m_pockets.value(slotID, nullptr);
}

// Walks the timeline because the pockets are stored by slot id, which says nothing about their
// order. A slot that has no pocket yet is skipped.
std::vector<TimelineSlotPocket*> VideoTimelineListView::pockets() const {
    std::vector<TimelineSlotPocket*> shown;
    for (const PictureSlot& slot : m_services.timelineEditor.timeline().items) {
        if (TimelineSlotPocket* found = pocket(slot.id)) {
            shown.push_back(found);
        }
    }
    return shown;
}

// The order counts: the height is taken from the content, so the pockets have to be up to date
// first, and choosing which pockets to build uses the height just set.
void VideoTimelineListView::refresh() {
    updateHeader();
    updatePockets();
    updateListHeight();
    buildVisiblePockets();
}

void VideoTimelineListView::buildVisiblePockets() {
    // Pockets are built when they come within a screenful of the visible part; the others hold
    // their place at an estimated height. Positions are summed here rather than read from the
    // layout, which may not have run yet.
    const int viewportHeight =
        std::max(m_scrollArea->viewport()->height(), m_scrollArea->minimumHeight());
    // One viewport is added on either side of the visible part. At scroll value 600 with a height
    // of 400, the visible part is 600 to 1000 and the range 200 to 1400. The height is at least
    // the area's minimum because updateListHeight() may have just fixed a new one that the
    // viewport has not taken on yet.
    const int top = m_scrollArea->verticalScrollBar()->value() - viewportHeight;
    const int bottom = m_scrollArea->verticalScrollBar()->value() + 2 * viewportHeight;
    int y = m_listLayout->contentsMargins().top();
    for (TimelineSlotPocket* shown : pockets()) {
        // A built pocket is asked for its real height; one not built yet has only its minimum
        // height to go by.
        const int height = shown->isBuilt() ? shown->sizeHint().height() : shown->minimumHeight();
        if (y + height >= top && y <= bottom) {
            // The sum goes on with the height measured before building, so a pocket built in this
            // pass still counts with its estimate.
            shown->ensureBuilt();
        }
        y += height + m_listLayout->spacing();
        // Positions only grow from here, so no later pocket can be in range.
        if (y > bottom) {
            break;
        }
    }
}

void VideoTimelineListView::updateHeader() {
    const VideoTimeline& timeline = m_services.timelineEditor.timeline();
    m_countLabel->setText(QString::number(timeline.items.size()));
    m_rateLabel->setText(SlotListPresentation::rateLabel(timeline.frameRate, m_language));
    m_clearButton->setEnabled(!timeline.items.empty());
    // The text and the extract zone take turns: exactly one of them is shown.
    m_emptyLabel->setVisible(timeline.items.empty());
    m_extractZone->setVisible(!timeline.items.empty());
    // Hovering is not enough to light the zone; the dragged version must also be one that can be
    // extracted.
    m_extractZone->setLit(m_state.dropTargetID == extractZoneID() &&
                          SlotListPresentation::canExtractDraggedVersion(m_state, timeline));
}

// Reuses the pocket of each slot still in the timeline, makes those that are new, retires the
// rest, then orders and updates them. Slot ids have to be unique, as two slots with one id would
// share a pocket.
void VideoTimelineListView::updatePockets() {
    const VideoTimeline& timeline = m_services.timelineEditor.timeline();
    QSet<QUuid> present;
    std::vector<TimelineSlotPocket*> desired;
    desired.reserve(timeline.items.size());
    for (const PictureSlot& slot : timeline.items) {
        present.insert(slot.id);
        TimelineSlotPocket* shown = pocket(slot.id);
        if (shown == nullptr) {
            // Not put in the layout here; arrangePockets() finds that it has no position and
            // inserts it.
            shown = new TimelineSlotPocket(*m_rowContext, slot.id, m_listContent);
            m_pockets.insert(slot.id, shown);
        }
        desired.push_back(shown);
    }
    for (auto it = m_pockets.begin(); it != m_pockets.end();) {
        if (present.contains(it.key())) {
            ++it;
            continue;
        }
        // Taken out of the layout first, because a retired pocket can live on until the drag ends,
        // and even hidden it would hold an index that arrangePockets() counts by.
        m_listLayout->removeWidget(it.value());
        retire(it.value());
        it = m_pockets.erase(it);
    }
    arrangePockets(desired);
    // Both lists were filled in the same loop, so index i means the same slot in each.
    for (size_t i = 0; i < desired.size(); ++i) {
        desired[i]->update(timeline.items[i]);
    }
}

void VideoTimelineListView::arrangePockets(const std::vector<TimelineSlotPocket*>& desired) {
    // Pockets are moved, never made again, so that a drag in progress keeps its pocket. Only
    // those outside the longest run already in order are moved: a slot dragged from one end of
    // a long list to the other moves one pocket, not all of them.
    std::vector<int> current(desired.size(), -1);
    // A pocket that is new has no position and stays at -1: it takes no part in the search for the
    // run and is inserted at the end.
    for (size_t i = 0; i < desired.size(); ++i) {
        current[i] = m_listLayout->indexOf(desired[i]);
    }
    // Longest increasing run of layout positions (patience sorting with back links).
    std::vector<size_t> tails;
    // For each pocket, the index of the one before it in its run, or -1 at the start. Example: A B
    // C D E stand at 1 to 5 and A is dragged to the end, so the wanted order B C D E A has the
    // positions 2 3 4 5 1.
    std::vector<long> previous(desired.size(), -1);
    for (size_t i = 0; i < desired.size(); ++i) {
        if (current[i] < 0) {
            continue;
        }
        // Entry k of tails is the pocket with the lowest position that ends a run of k + 1, so
        // positions rise along tails and a binary search works. In the example B, C, D and E each
        // extend it; A, at 1, then replaces the first entry and leaves the length at four.
        const auto place =
            std::lower_bound(tails.begin(), tails.end(), current[i],
                             [&](size_t index, int position) { return current[index] < position; });
        if (place != tails.begin()) {
            // Links to the end of the run that is one shorter. Replacing an entry of tails later
            // does no harm, as the link is already stored.
            previous[i] = static_cast<long>(*(place - 1));
        }
        if (place == tails.end()) {
            tails.push_back(i);
        } else {
            *place = i;
        }
    }
    std::vector<bool> keep(desired.size(), false);
    // Follows the links back from the end of the longest run. In the example that is E, D, C, B,
    // which leaves only A unmarked. With no pocket in the layout yet, the loop does not run.
    for (long i = tails.empty() ? -1 : static_cast<long>(tails.back()); i >= 0; i = previous[i]) {
        keep[static_cast<size_t>(i)] = true;
    }
    for (size_t i = 0; i < desired.size(); ++i) {
        // All of these leave before any is inserted, so the kept pockets close up in their right
        // order and the positions worked out below hold.
        if (!keep[i] && current[i] >= 0) {
            m_listLayout->removeWidget(desired[i]);
        }
    }
    // After the empty-state text.
    const int first = m_listLayout->indexOf(m_emptyLabel) + 1;
    // After each pass the places up to this one hold the wanted pockets. In the example B to E are
    // found at 1 to 4, place 5 holds the extract zone, and A is inserted before it.
    for (size_t i = 0; i < desired.size(); ++i) {
        const int position = first + static_cast<int>(i);
        QLayoutItem* there = m_listLayout->itemAt(position);
        if (there == nullptr || there->widget() != desired[i]) {
            m_listLayout->insertWidget(position, desired[i]);
        }
    }
}

void VideoTimelineListView::updateListHeight() {
    const double rule = SlotListPresentation::popoverHeight(m_services.timelineEditor.timeline(),
                                                            m_collapsedSlotIDs);
    int height = static_cast<int>(std::lround(rule));
    // The rule counts what a slot's rows take in the fonts it was made for; the desktop's fonts
    // can make them a few pixels taller. Below its cap the list then grows to show them all,
    // rather than scroll for those pixels.
    if (rule < SlotListPresentation::maximumListHeight) {
        // With a rule of 312.4 the height starts at 312: content that asks for 318 gets 318, while
        // content that asks for 300 leaves it at 312. The cap limits both.
        height = std::clamp(m_listContent->sizeHint().height(), height,
                            static_cast<int>(SlotListPresentation::maximumListHeight));
    }
    // Fixes the minimum as well, which buildVisiblePockets() reads before the viewport has been
    // resized.
    m_scrollArea->setFixedHeight(height);
}

bool VideoTimelineListView::eventFilter(QObject* watched, QEvent* event) {
    // A pocket built or changed asks for a new layout of the list: its height may follow.
    if (watched == m_listContent && event->type() == QEvent::LayoutRequest) {
        // Queued so that the height is measured after the content has dealt with this request, not
        // in the middle of it. Setting a height that is already set changes nothing, so this
        // settles.
        QMetaObject::invokeMethod(this, &VideoTimelineListView::updateListHeight,
                                  Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

// Hides the widget at once but puts off its deletion. The drag's exec() runs an event loop inside
// a call that a row or pocket started, and a plain deleteLater() could be carried out in that
// loop, destroying the widget under its own call.
void VideoTimelineListView::retire(QWidget* widget) {
    widget->hide();
    if (m_isDragRunning) {
        // Held as a guarded pointer, since the widget may go earlier together with its parent.
        m_retired.emplace_back(widget);
    } else {
        widget->deleteLater();
    }
}

void VideoTimelineListView::toggleCollapsed(const QUuid& slotID) {
    // remove() tells whether the id was there, so a slot that was not collapsed becomes collapsed
    // and the other way round.
    if (!m_collapsedSlotIDs.remove(slotID)) {
        m_collapsedSlotIDs.insert(slotID);
    }
    refresh();
}

void VideoTimelineListView::renameSlot(const QUuid& slotID) {
    const std::optional<size_t> index = m_services.timelineEditor.timeline().index(slotID);
    // The name is copied out, so nothing points into the timeline while the alert is open. A slot
    // that has no name, or is no longer there, starts with an empty field.
    const QString current =
        index ? m_services.timelineEditor.timeline().items[*index].name.value_or(QString())
              : QString();
    const std::optional<QString> answer = askNewName(
        m_services.panels, m_language, textIn(m_language, "Rename Slot", "Переименовать слот"),
        textIn(m_language, "Slot name", "Имя слота"), current);
    if (answer) {
        m_services.timelineEditor.setSlotName(*answer, slotID);
    }
}

void VideoTimelineListView::renameVersion(const QUuid& versionID) {
    QString current;
    // Looks up the slot that holds the version, then the version in it; if either is missing the
    // field starts empty. The pointer is not used after the alert.
    if (const PictureSlot* holder = m_services.timelineEditor.timeline().slot(versionID)) {
        for (const PictureVersion& version : holder->versions) {
            if (version.id == versionID) {
                current = version.label.value_or(QString());
            }
        }
    }
    const std::optional<QString> answer = askNewName(
        m_services.panels, m_language, textIn(m_language, "Rename Version", "Переименовать версию"),
        textIn(m_language, "Version name", "Имя версии"), current);
    if (answer) {
        m_services.timelineEditor.setVersionLabel(*answer, versionID);
    }
}

void VideoTimelineListView::confirmClear() {
    // An empty timeline has nothing to confirm.
    if (m_services.timelineEditor.timeline().items.empty()) {
        return;
    }
    const bool confirmed = m_services.panels.runConfirmationAlert(
        {textIn(m_language, "Remove every slot from the timeline?",
                "Убрать все слоты с таймлайна?"),
         textIn(m_language, "Clear Timeline", "Очистить таймлайн"), /*isActionDestructive=*/true,
         textIn(m_language, "Cancel", "Отмена")});
    if (confirmed) {
        m_services.timelineEditor.clearTimeline();
    }
}

QMimeData* VideoTimelineListView::beginDrag(const SlotDragPayload& payload) {
    // Whatever an earlier drag left, such as its target, is dropped before the new payload is set.
    // The refresh then lets the rows show what is being dragged.
    m_state.clear();
    m_state.drag = payload;
    refresh();
    // The token marks the data as this list's, which isFromThisList() checks at each target. The
    // caller takes over the returned object.
    return payload.mimeData(m_listToken);
}

void VideoTimelineListView::endDrag() {
    stopFollowingDragPointer();
    m_state.clear();
    // The list is emptied before it is walked, and pointers to widgets already gone are skipped.
    // Deletion is still put off, because the gesture that started the drag has not returned yet.
    for (const QPointer<QWidget>& widget : std::exchange(m_retired, {})) {
        if (widget) {
            widget->deleteLater();
        }
    }
    refresh();
}

void VideoTimelineListView::runDrag(const SlotDragPayload& payload) {
    auto* drag = new QDrag(this);
    drag->setMimeData(beginDrag(payload));
    m_isDragRunning = true;
    // Blocks until the drag is over; the enter, move, leave and drop handlers below run inside
    // this call.
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    // Cleared before endDrag(), whose refresh may retire widgets: with the flag still set they
    // would wait in m_retired until another drag ended.
    m_isDragRunning = false;
    // Whether or not it ended on one of our targets, the drag is over.
    endDrag();
}

bool VideoTimelineListView::isFromThisList(const QMimeData& data) const {
    return SlotDragPayload::sourceListToken(data) == m_listToken;
}

// Kept for the hit tests of the drag handlers, which ask whether the pointer's y lies inside the
// pocket.
void VideoTimelineListView::notePocketHeight(const QUuid& slotID, double height) {
    m_pocketHeights.insert(slotID, height);
}

// Every enter, move and drop handler calls this before it looks at m_state.drag. It only forgets a
// payload; beginDrag() is what sets one.
void VideoTimelineListView::takeDragState(const QMimeData& data) {
    // A drag from anywhere else carries no payload of ours, even while ours is remembered.
    if (!isFromThisList(data)) {
        m_state.drag.reset();
    }
}

void VideoTimelineListView::pocketDragEnter(const QUuid& slotID, QDragEnterEvent& event) {
    const QMimeData& data = *event.mimeData();
    takeDragState(data);
    // Only a payload of this list or files from outside can be dropped here.
    if (!m_state.drag && !data.hasUrls()) {
        event.ignore();
        return;
    }
    // The delegate lives for one event. What has to last from enter to drop is in m_state, which
    // it is given.
    TimelineRowDropDelegate delegate(
        slotID, m_state, *m_operations,
        [this, slotID](double y) {
            return SlotListPresentation::isInsideThePocket(m_pocketHeights.value(slotID), y);
        },
        m_workLanguage);
    delegate.dropEntered();
    // Our own slots and versions move, while files from outside are copied in and stay where they
    // are.
    event.setDropAction(m_state.drag ? Qt::MoveAction : Qt::CopyAction);
    event.accept();
    refresh();
}

void VideoTimelineListView::pocketDragMove(const QUuid& slotID, QDragMoveEvent& event,
                                           QWidget& pocket) {
    takeDragState(*event.mimeData());
    TimelineRowDropDelegate delegate(
        slotID, m_state, *m_operations,
        [this, slotID](double y) {
            return SlotListPresentation::isInsideThePocket(m_pocketHeights.value(slotID), y);
        },
        m_workLanguage);
    // Read before dropUpdated(), which can change it.
    const bool wasInside = m_state.isPointerInsideTargetPocket;
    event.setDropAction(dropAction(delegate.dropUpdated(event.position().y())));
    event.accept();
    // In global coordinates, because the pocket itself shifts when the list scrolls and the edges
    // are those of the viewport.
    followDragPointer(pocket.mapToGlobal(event.position().toPoint()));
    // Move events come with every small motion, so the list is refreshed only when the pointer
    // crosses the pocket's boundary.
    if (wasInside != m_state.isPointerInsideTargetPocket) {
        refresh();
    }
}

void VideoTimelineListView::pocketDragLeave(const QUuid& slotID) {
    // A leave event has no position, so the inside test simply answers no.
    TimelineRowDropDelegate delegate(
        slotID, m_state, *m_operations, [](double) { return false; }, m_workLanguage);
    delegate.dropExited();
    refresh();
}

void VideoTimelineListView::pocketDrop(const QUuid& slotID, QDropEvent& event) {
    stopFollowingDragPointer();
    const QMimeData& data = *event.mimeData();
    takeDragState(data);
    TimelineRowDropDelegate delegate(
        slotID, m_state, *m_operations,
        [this, slotID](double y) {
            return SlotListPresentation::isInsideThePocket(m_pocketHeights.value(slotID), y);
        },
        m_workLanguage);
    // Noted before the drop is performed, so the action reported does not depend on what the drop
    // leaves in the state.
    const bool wasOurs = m_state.drag.has_value();
    const bool accepted =
        delegate.performDrop(event.position().y(), data.hasUrls() ? data.urls() : QList<QUrl>{});
    if (accepted) {
        event.setDropAction(wasOurs ? Qt::MoveAction : Qt::CopyAction);
        event.accept();
    } else {
        event.ignore();
    }
    refresh();
}

// Makes the zone's delegate from the shared state, so the zone and the pockets compete for the
// same drop target. The version is taken out through m_operations.
SlotExtractDropDelegate VideoTimelineListView::extractZoneDrops() {
    return {extractZoneID(), m_state,
            [this](const QUuid& versionID) { return m_operations->extractVersion(versionID); }};
}

void VideoTimelineListView::zoneDragEnter(QDragEnterEvent& event) {
    takeDragState(*event.mimeData());
    SlotExtractDropDelegate delegate = extractZoneDrops();
    // Entering comes first, then the question whether the drop would be taken. A refusal is still
    // followed by the refresh, as the target may have changed either way.
    delegate.dropEntered();
    if (delegate.dropUpdated() == SlotDropProposal::cancel) {
        event.ignore();
    } else {
        event.setDropAction(Qt::MoveAction);
        event.accept();
    }
    refresh();
}

// Needs no refresh, since the zone's light is brought up to date on enter, leave and drop. The
// pointer is followed even when the drop is refused, so the list can still be scrolled from here.
void VideoTimelineListView::zoneDragMove(QDragMoveEvent& event, QWidget& zone) {
    takeDragState(*event.mimeData());
    SlotExtractDropDelegate delegate = extractZoneDrops();
    if (delegate.dropUpdated() == SlotDropProposal::cancel) {
        event.ignore();
    } else {
        event.setDropAction(Qt::MoveAction);
        event.accept();
    }
    followDragPointer(zone.mapToGlobal(event.position().toPoint()));
}

void VideoTimelineListView::zoneDragLeave() {
    SlotExtractDropDelegate delegate = extractZoneDrops();
    delegate.dropExited();
    stopFollowingDragPointer();
    refresh();
}

void VideoTimelineListView::zoneDrop(QDropEvent& event) {
    stopFollowingDragPointer();
    takeDragState(*event.mimeData());
    SlotExtractDropDelegate delegate = extractZoneDrops();
    // The event is accepted only if the version was really extracted.
    if (delegate.performDrop()) {
        event.setDropAction(Qt::MoveAction);
        event.accept();
    } else {
        event.ignore();
    }
    refresh();
}

void VideoTimelineListView::followDragPointer(const QPoint& globalPosition) {
    QWidget* viewport = m_scrollArea->viewport();
    const int y = viewport->mapFromGlobal(globalPosition).y();
    // In a viewport 400 high, a y below 24 scrolls up and one above 376 scrolls down; 24 and 376
    // themselves stop it. A pointer beyond the viewport counts as being at that edge.
    if (y < edgeBand) {
        m_edgeScrollStep = -edgeStep;
    } else if (y > viewport->height() - edgeBand) {
        m_edgeScrollStep = edgeStep;
    } else {
        stopFollowingDragPointer();
        return;
    }
    QScrollBar* bar = m_scrollArea->verticalScrollBar();
    // The first step is taken at once, and the scroll bar keeps the value within its range.
    bar->setValue(bar->value() + m_edgeScrollStep);
    // Starting a running timer would begin its interval again, so with move events coming quickly
    // it might never tick. The timer is what keeps the list scrolling while the pointer rests.
    if (!m_edgeScroll->isActive()) {
        m_edgeScroll->start();
    }
}

// Harmless when nothing is scrolling, so the drop and end paths call it without asking.
void VideoTimelineListView::stopFollowingDragPointer() {
    m_edgeScroll->stop();
    m_edgeScrollStep = 0;
}
