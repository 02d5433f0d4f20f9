/*
 * Shows one slot as a pocket that begins as an empty placeholder of estimated height and gets its
 * widgets when ensureBuilt() runs. Before that, update() just stores the slot; afterwards it
 * gathers what it shows into one Inputs value and touches the widgets when that value differs from
 * the last. Clicks go to the timeline editor, the movie intake or the list's callbacks, while drag
 * events and the pocket's height go to the list. Tint, outline and version rail are painted on the
 * pocket itself, beneath its child widgets, from the state the last update left.
 */
#include "UI/SlotList/TimelineSlotPocket.h"

#include "Model/MovieIntakeService.h"
#include "Model/TimelineEditorService.h"
#include "Timeline/VideoTimeline.h"
#include "UI/Kit/ChromeColors.h"
#include "UI/Kit/DragStartGesture.h"
#include "UI/Kit/SegmentedTimecodeControl.h"
#include "UI/Kit/SettingFileName.h"
#include "UI/Kit/SymbolIcon.h"
#include "UI/Kit/TimecodeEntryView.h"
#include "UI/SlotList/SlotListMenuButton.h"
#include "UI/SlotList/SlotListRowContext.h"
#include "UI/SlotList/TimelineVersionRow.h"
#include "UI/SlotParts/SlotPocket.h"
#include "UI/SlotParts/SlotVersionRail.h"
#include "UI/SlotParts/SlotVersionsDisclosure.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleOptionToolButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The size is fixed at once, rounded up to whole pixels, so width() is right before a layout has
// run; updateReferenceLine() counts on that when it measures a symbol.
QLabel* pocketSymbolLabel(QWidget* parent, const QString& symbol, double size,
                          const QColor& colour) {
    auto* label = new QLabel(parent);
    label->setPixmap(SymbolIcon::pixmap(symbol, size, colour, parent->devicePixelRatioF()));
    label->setFixedSize(static_cast<int>(std::ceil(size)), static_cast<int>(std::ceil(size)));
    return label;
}

QColor toneColour(SlotListPresentation::ReferenceItem::Tone tone) {
    using Tone = SlotListPresentation::ReferenceItem::Tone;
    switch (tone) {
    case Tone::tertiary:
        return ChromeColors::tertiary();
    case Tone::secondary:
        return ChromeColors::secondary();
    case Tone::orange:
        return ChromeColors::orange();
    case Tone::red:
        return ChromeColors::red();
    }
    // Reached just for a value outside the enumeration, since the switch returns for each named
    // tone.
    return ChromeColors::secondary();
}

// Width of the title block. The title and the reference line are fitted against this constant and
// not against a measured width, so they come out right before the first layout.
constexpr int titleWidth = 210;

// The compare menu's button: at least the menu's width, and wider, into the room its line
// leaves free, until its whole label shows; its label is shortened in the middle to the width it
// has, never to a fixed one.
class CompareMenuButton : public QToolButton {
public:
    static constexpr int leastWidth = 190;

    explicit CompareMenuButton(QWidget* parent)
        : QToolButton(parent) {
        // Preferred lets the layout shrink the button below its hint, down to minimumSizeHint().
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    // The text is stored first because sizeHint() and fit() read it. fit() is called directly as
    // well, since a new label may leave the width unchanged and then no resize event follows.
    void setFullText(const QString& text) {
        m_fullText = text;
        setToolTip(text);
        updateGeometry();
        fit();
    }

    // Measured from the full text, not from the shortened one on display; otherwise a button once
    // shortened would ask for too little room and stay short. With 20 around the label, a text of
    // 250 asks for 271, and one of 100 gives 121 and so gets 190.
    QSize sizeHint() const override {
        QSize hint = QToolButton::sizeHint();
        hint.setWidth(
            std::max(leastWidth, chromeWidth() + fontMetrics().horizontalAdvance(m_fullText) + 1));
        return hint;
    }
    QSize minimumSizeHint() const override {
        return {leastWidth, QToolButton::minimumSizeHint().height()};
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QToolButton::resizeEvent(event);
        // Changing the shown text here does not alter the width the button asks for, as the hint
        // comes from the full text, so fitting does not set off another change of width.
        fit();
    }

private:
    // What the button takes around its label.
    int chromeWidth() const {
        // Asks the style for the size of a button whose label has no width; what remains is the
        // frame and padding of the current style.
        QStyleOptionToolButton option;
        initStyleOption(&option);
        const QSize label(0, fontMetrics().height());
        return style()->sizeFromContents(QStyle::CT_ToolButton, &option, label, this).width();
    }

    void fit() {
        // A button narrower than its own chrome would give a negative room, hence the floor of 0.
        setText(fontMetrics().elidedText(m_fullText, Qt::ElideMiddle,
                                         std::max(0, width() - chromeWidth())));
    }

    QString m_fullText;
};

} // namespace

TimelineSlotPocket::TimelineSlotPocket(const SlotListRowContext& list, const QUuid& slotID,
                                       QWidget* parent)
    : QWidget(parent)
    , m_list(list)
    , m_slotID(slotID) {
    // Set before the content exists, so a pocket that is still a placeholder can already take a
    // drop.
    setAcceptDrops(true);
    // Nothing here is chosen by a click: a release goes on to the list.
    new DragStartGesture(
        *this,
        {.startDrag = [this] { m_list.runDrag(SlotDragPayload::slot(m_slotID)); }, .click = {}});
    // Stays empty until ensureBuilt() adds the content; the zero margins also let paintEvent() use
    // the content's coordinates as its own.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
}

// Stands in for the real height while nothing is built. One version, or a collapsed slot, gives
// 54; three versions expanded give 54 + 3 * 23 + 32 = 155. These are the figures popoverHeight()
// is described with, so keep the two in step.
double TimelineSlotPocket::estimatedHeight(const PictureSlot& slot, bool isCollapsed) {
    double height = 54;
    if (slot.versions.size() >= 2 && !isCollapsed) {
        height += 23.0 * static_cast<double>(slot.versions.size()) + 32;
    }
    return height;
}

// Builds once; later calls return at the first test. The slot stored by update() is shown at the
// end, when the widgets it fills exist.
void TimelineSlotPocket::ensureBuilt() {
    if (m_content != nullptr) {
        return;
    }
    // Lifts the fixed height update() gave the placeholder, which would otherwise hold the built
    // content to the estimate.
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    m_content = new QWidget(this);
    layout()->addWidget(m_content);
    // The effect dims the content and its children, but not what paintEvent() draws on the pocket,
    // which has to apply the opacity itself.
    m_opacity = new QGraphicsOpacityEffect(m_content);
    m_opacity->setOpacity(1.0);
    m_opacity->setEnabled(false);
    m_content->setGraphicsEffect(m_opacity);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    buildRow();
    column->addWidget(m_row);

    m_prompt = new QLabel(m_content);
    m_prompt->setFont(SlotPocket::font(10, QFont::Medium));
    m_prompt->setContentsMargins(12, 0, 12, 6);
    ChromeColors::setTextColor(*m_prompt, SlotPocket::accent());
    m_prompt->hide();
    column->addWidget(m_prompt);

    m_versions = new QWidget(m_content);
    m_versionsLayout = new QVBoxLayout(m_versions);
    m_versionsLayout->setContentsMargins(0, 0, 0, 8);
    m_versionsLayout->setSpacing(0);
    // Needs m_versions, the parent of the compare line, to exist already.
    buildCompareLine();
    m_versionsLayout->addWidget(m_compareLine);
    column->addWidget(m_versions);
    if (m_slot) {
        // The slot is moved out into a local because update() resets m_slot: a reference into it
        // would dangle halfway through. As m_content is set by now, update() takes its full path
        // and does not store the slot again.
        const PictureSlot pending = *std::exchange(m_slot, std::nullopt);
        update(pending);
    }
}

// Creates the widgets of the main row and connects them; the values that depend on the slot are
// filled in by update(). The fixed texts are set here once, in the context's language.
void TimelineSlotPocket::buildRow() {
    const AppLanguage language = m_list.language();
    // The handlers below keep references to both services, which must therefore outlive the
    // pocket.
    TimelineEditorService& timelineEditor = m_list.timelineEditor();
    MovieIntakeService& movieIntake = m_list.movieIntake();
    const QUuid slotID = m_slotID;
    m_row = new QWidget(m_content);
    auto* row = new QHBoxLayout(m_row);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(10);

    auto* disclosureBox = new QWidget(m_row);
    // The box keeps its 40 when the disclosure is hidden for a slot of fewer than two versions, so
    // the handle and the checkbox stay in line from pocket to pocket.
    disclosureBox->setFixedWidth(40);
    auto* disclosureLayout = new QHBoxLayout(disclosureBox);
    disclosureLayout->setContentsMargins(0, 0, 0, 0);
    m_disclosure = new SlotVersionsDisclosure(disclosureBox);
    connect(m_disclosure, &QAbstractButton::clicked, this,
            [this] { m_list.toggleCollapsed(m_slotID); });
    disclosureLayout->addWidget(m_disclosure);
    disclosureLayout->addStretch(1);
    row->addWidget(disclosureBox);

    auto* handle = new QLabel(QStringLiteral("⠿"), m_row);
    handle->setFont(SlotPocket::font(11));
    ChromeColors::setTextColor(*handle, ChromeColors::tertiary());
    row->addWidget(handle);

    m_include = new QCheckBox(m_row);
    m_include->setToolTip(textIn(language, "Include in the timeline", "Учитывать на таймлайне"));
    // clicked comes from the user's action and not from setChecked(), so update() can set the box
    // without writing the value back to the editor.
    connect(m_include, &QCheckBox::clicked, this,
            [&timelineEditor, slotID](bool on) { timelineEditor.setSlotEnabled(on, slotID); });
    row->addWidget(m_include);

    auto* titleBlock = new QWidget(m_row);
    // A fixed width keeps the timecodes to the right in one column across pockets, however long
    // the titles are.
    titleBlock->setFixedWidth(titleWidth);
    auto* titleColumn = new QVBoxLayout(titleBlock);
    titleColumn->setContentsMargins(0, 0, 0, 0);
    titleColumn->setSpacing(2);
    auto* firstLine = new QHBoxLayout;
    firstLine->setSpacing(5);
    // Its 9 and the line's spacing of 5 are the 14 that update() takes off the title's room.
    m_warning = pocketSymbolLabel(titleBlock, QStringLiteral("exclamationmark.triangle.fill"), 9,
                                  ChromeColors::orange());
    m_warning->setToolTip(
        textIn(language, "File not found. Its Start TC is kept — use Add Version…",
               "Файл не найден. Start TC сохранён — используйте «Добавить версию…»"));
    m_title = new QLabel(titleBlock);
    m_title->setFont(SlotPocket::font(12));
    firstLine->addWidget(m_warning);
    firstLine->addWidget(m_title, 1);
    titleColumn->addLayout(firstLine);
    m_referenceLine = new QWidget(titleBlock);
    m_referenceLayout = new QHBoxLayout(m_referenceLine);
    m_referenceLayout->setContentsMargins(0, 0, 0, 0);
    m_referenceLayout->setSpacing(6);
    titleColumn->addWidget(m_referenceLine);
    row->addWidget(titleBlock);

    m_start = new SegmentedTimecodeControl(m_row);
    row->addWidget(m_start);
    row->addWidget(
        pocketSymbolLabel(m_row, QStringLiteral("arrow.right"), 9, ChromeColors::tertiary()));
    m_end = new QLabel(m_row);
    m_end->setFont(SlotPocket::font(11, QFont::Normal, true));
    // 96 points, or what the widest end text needs in the font the desktop gives: the
    // monospaced face's digits may be wider than the points assumed.
    const QFontMetrics endMetrics(m_end->font());
    m_end->setFixedWidth(std::max({96, endMetrics.horizontalAdvance(QStringLiteral("00:00:00:00")),
                                   endMetrics.horizontalAdvance(QStringLiteral("—:—:—:—"))}) +
                         1);
    ChromeColors::setTextColor(*m_end, ChromeColors::secondary());
    row->addWidget(m_end);
    // Takes the free width, so the menu button stands at the right edge.
    row->addStretch(1);

    auto* menuButton = new SlotListMenuButton(m_row);
    m_menu = &menuButton->rowMenu();
    connect(m_menu->addAction(textIn(language, "Rename Slot…", "Переименовать слот…")),
            &QAction::triggered, this, [this] { m_list.renameSlot(m_slotID); });
    connect(m_menu->addAction(textIn(language, "Add Version…", "Добавить версию…")),
            &QAction::triggered, this,
            [&movieIntake, slotID, language] { movieIntake.chooseFileForSlot(slotID, language); });
    connect(m_menu->addAction(textIn(language, "Duplicate", "Дублировать")), &QAction::triggered,
            this, [&timelineEditor, slotID] { timelineEditor.duplicateSlot(slotID); });
    m_menu->addSeparator();
    connect(m_menu->addAction(textIn(language, "Remove", "Убрать")), &QAction::triggered, this,
            [&timelineEditor, slotID] { timelineEditor.removeSlot(slotID); });
    row->addWidget(menuButton);
}

void TimelineSlotPocket::buildCompareLine() {
    const AppLanguage language = m_list.language();
    TimelineEditorService& timelineEditor = m_list.timelineEditor();
    const QUuid slotID = m_slotID;
    m_compareLine = new QWidget(m_versions);
    auto* line = new QHBoxLayout(m_compareLine);
    // 50 is the main row's left margin of 10 plus the disclosure box's 40, so the line starts
    // where that box ends.
    line->setContentsMargins(50, 4, 0, 0);
    line->setSpacing(10);
    m_compareButton = new CompareMenuButton(m_compareLine);
    m_compareButton->setAutoRaise(true);
    m_compareButton->setFont(SlotPocket::font(10));
    m_compareMenu = new QMenu(m_compareButton);
    connect(m_compareButton, &QToolButton::clicked, this, [this] {
        // Opens the menu under the button's lower left corner. popup() returns at once, and the
        // choice arrives later through the actions connected in updateVersions().
        m_compareMenu->popup(m_compareButton->mapToGlobal(QPoint(0, m_compareButton->height())));
    });
    m_switch = new QPushButton(textIn(language, "Switch A↔B", "Переключить A↔B"), m_compareLine);
    connect(m_switch, &QPushButton::clicked, this, [&timelineEditor, slotID] {
        timelineEditor.toggleCompare(slotID, TimelineEditorService::CompareSwitchOrigin::slotList);
    });
    m_shortcut = new QLabel(SlotListPresentation::compareShortcutText(), m_compareLine);
    m_shortcut->setFont(SlotPocket::font(9, QFont::Normal, true));
    ChromeColors::setTextColor(*m_shortcut, ChromeColors::tertiary());
    line->addWidget(m_compareButton);
    line->addWidget(m_switch);
    line->addWidget(m_shortcut);
    line->addStretch(1);
}

double TimelineSlotPocket::contentOpacity() const {
    // Before the build there is no effect to ask, so the background's value answers.
    return m_opacity != nullptr ? m_opacity->opacity() : m_background.contentOpacity();
}

bool TimelineSlotPocket::showsVersions() const {
    // isHidden() tells whether the versions were hidden themselves; isVisible() would also be
    // false while the list around them is not on screen.
    return m_versions != nullptr && !m_versions->isHidden();
}

void TimelineSlotPocket::update(const PictureSlot& slot) {
    if (m_content == nullptr) {
        // Until it comes near the visible part of the list, the pocket only holds its place.
        m_slot = slot;
        // Once the resize is delivered, resizeEvent() reports this estimate to the list as the
        // pocket's height.
        setFixedHeight(
            static_cast<int>(estimatedHeight(slot, m_list.collapsedSlotIDs().contains(slot.id))));
        return;
    }
    // The stored slot serves the time before the build; from here on m_inputs holds what is shown.
    m_slot.reset();
    TimelineEditorService& timelineEditor = m_list.timelineEditor();
    MovieIntakeService& movieIntake = m_list.movieIntake();
    const AppLanguage language = m_list.language();
    const VideoTimeline& timeline = timelineEditor.timeline();
    const SlotListDragState& state = m_list.dragState();
    // Filled by position, so the order must follow the members of Inputs. The slot goes in whole,
    // so a change to one of its compared values is noticed too. The empty optional is the dragged
    // version, set just below.
    Inputs inputs{slot,
                  timelineEditor.activeSlotID() == slot.id,
                  timelineEditor.selectedSlotID() == slot.id,
                  m_list.collapsedSlotIDs().contains(slot.id),
                  {state.dropTargetID == slot.id && state.drag.has_value(),
                   state.drag == SlotDragPayload::slot(slot.id)},
                  SlotListPresentation::dropPrompt(slot, state, timeline, language),
                  std::nullopt,
                  SlotListPresentation::referenceLine(
                      slot, timelineEditor.resolvedTimeline().diagnostics(slot.id), timeline,
                      movieIntake.replacementDurationNote(slot.id), language),
                  timeline.frameRate};
    // The lookup takes a version's ID and yields the slot that holds it. Nothing further down
    // reads the stored ID: it makes the inputs differ when a drag of one of this slot's versions
    // starts or ends, so that the rows are updated then.
    if (state.drag && state.drag->isVersion() && timeline.slot(state.drag->id) &&
        timeline.slot(state.drag->id)->id == slot.id) {
        inputs.draggedVersion = state.drag->id;
    }
    // Without this, each call would refill the compare menu and set the texts and the start field
    // again, even when nothing had changed.
    if (m_inputs == inputs) {
        return;
    }
    m_inputs = std::move(inputs);
    // Read from m_inputs, since the local value has been moved from.
    const bool collapsed = m_inputs->isCollapsed;
    const int count = static_cast<int>(slot.versions.size());

    m_isActive = m_inputs->isActive;
    m_isSelected = m_inputs->isSelected;
    m_background = m_inputs->background;
    m_opacity->setOpacity(m_background.contentOpacity());
    // Only while dimmed: an effect costs a pass of its own, and the version rows have theirs.
    m_opacity->setEnabled(m_background.contentOpacity() < 1);

    m_disclosure->setVisible(count >= 2);
    m_disclosure->show(count, !collapsed,
                       SlotListPresentation::disclosureTooltip(count, collapsed, language));
    m_include->setChecked(slot.isEnabled);
    m_warning->setVisible(SlotListPresentation::showsMissingMediaWarning(slot));
    m_titleText = slot.title();
    // The weight is set before the text is measured, because a DemiBold title is wider and has to
    // be cut sooner.
    QFont titleFont = m_title->font();
    titleFont.setWeight(m_isActive ? QFont::DemiBold : QFont::Normal);
    m_title->setFont(titleFont);
    // With the warning shown, 210 - 14 leaves 196 for the title; without it the title has the full
    // 210. isHidden() gives the right answer even before the pocket is on screen.
    const int titleRoom = titleWidth - (m_warning->isHidden() ? 0 : 14);
    m_title->setText(QFontMetrics(titleFont).elidedText(m_titleText, Qt::ElideMiddle, titleRoom));
    m_title->setToolTip(m_titleText);
    updateReferenceLine();

    // The handler runs long after this call, so it keeps a copy of the ID and not the slot
    // reference.
    TimecodeEntryView{slot.startTimecode, timeline.frameRate.timecodeBase,
                      [&timelineEditor, id = slot.id](const QString& text) {
                          timelineEditor.setStartTimecode(text, id);
                      }}
        .update(*m_start);
    m_end->setText(SlotListPresentation::endTimecodeText(slot, timeline.frameRate));

    m_prompt->setText(m_inputs->prompt.value_or(QString()));
    m_prompt->setVisible(m_inputs->prompt.has_value());

    m_versions->setVisible(count > 1 && !collapsed);
    // Also run for a collapsed slot, so its rows and compare menu agree with the slot while they
    // are hidden.
    updateVersions(slot);
    // The qualifier is needed because this class's own update() hides the base one. It asks for a
    // repaint, as background, tint, outline and rail are drawn in paintEvent() and not by child
    // widgets.
    QWidget::update();
}

void TimelineSlotPocket::updateReferenceLine() {
    // The count matters for a slot without reference items: its list equals the empty initial one,
    // yet the line still has to be built once. After that the closing stretch keeps the count
    // above 0.
    if (m_referenceItems == m_inputs->referenceItems && m_referenceLayout->count() > 0) {
        return;
    }
    m_referenceItems = m_inputs->referenceItems;
    // takeAt() hands over the layout item, which must be deleted here; its widget is a child of
    // the line and goes separately, once the event loop runs. The stretch has no widget.
    while (QLayoutItem* item = m_referenceLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->deleteLater();
        }
        delete item;
    }
    using Kind = SlotListPresentation::ReferenceItem::Kind;
    // Each item as shown, with what it needs beside its text (a symbol), to fit the line below.
    struct Shown {
        // Exactly one of text and name is set; the fitting code tells the two sorts of item apart
        // by whether name is null.
        QLabel* text = nullptr;
        SettingFileName* name = nullptr;
        QString fullText;
        Qt::TextElideMode elide = Qt::ElideRight;
        int besideText = 0;
        bool keepsWhole = false;
    };
    std::vector<Shown> shown;
    for (const SlotListPresentation::ReferenceItem& item : m_referenceItems) {
        const QColor colour = toneColour(item.tone);
        if (item.kind == Kind::fileName) {
            auto* name = new SettingFileName(item.text, SlotPocket::font(9), m_referenceLine);
            name->setMaximumWidth(120);
            // The line dims its ground's text colour to secondary; from this one that is the
            // tertiary style the reference line asks for.
            QPalette tertiary = name->palette();
            QColor ground = ChromeColors::tertiary();
            // An alpha of 0.22 becomes 0.4, which dimmed to 0.55 is 0.22 again. An alpha above
            // 0.55 would pass 1 and is capped.
            ground.setAlphaF(std::min(1.0f, ground.alphaF() / 0.55f));
            tertiary.setColor(QPalette::WindowText, ground);
            name->setPalette(tertiary);
            m_referenceLayout->addWidget(name);
            shown.push_back({nullptr, name, item.text, Qt::ElideMiddle, 0, false});
            continue;
        }
        auto* piece = new QWidget(m_referenceLine);
        auto* pieceLayout = new QHBoxLayout(piece);
        pieceLayout->setContentsMargins(0, 0, 0, 0);
        pieceLayout->setSpacing(3);
        int besideText = 0;
        if (!item.symbol.isEmpty()) {
            QLabel* symbol = pocketSymbolLabel(piece, item.symbol, 9, colour);
            pieceLayout->addWidget(symbol);
            // A symbol of 9 and the spacing of 3 take 12 from the piece before its text starts.
            besideText = symbol->width() + pieceLayout->spacing();
        }
        auto* text = new QLabel(piece);
        text->setFont(SlotPocket::font(9));
        ChromeColors::setTextColor(*text, colour);
        text->setText(item.text);
        pieceLayout->addWidget(text);
        piece->setToolTip(item.tooltip);
        m_referenceLayout->addWidget(piece);
        // A path is cut at its left, so that its end, with the file name, stays readable; other
        // texts lose their end.
        shown.push_back({text, nullptr, item.text,
                         item.kind == Kind::lastKnownPath ? Qt::ElideLeft : Qt::ElideRight,
                         besideText, item.kind == Kind::mismatchedFrameRate});
    }
    m_referenceLayout->addStretch(1);

    // The line has the title block's width. When its items do not all fit, the rate note stays
    // whole (it tells why the slot may not be frame-accurate) and the others, in their order,
    // share what is left, each shortened with an ellipsis; one that has no room for an ellipsis
    // even is left out.
    const int spacing = m_referenceLayout->spacing();
    // Worked out from font metrics and size hints, as the new widgets have not been laid out yet.
    // The 120 repeats the maximum width given to the file name above.
    const auto naturalWidth = [](const Shown& item) {
        if (item.name != nullptr) {
            return std::min(120, item.name->sizeHint().width());
        }
        return item.besideText + item.text->fontMetrics().horizontalAdvance(item.fullText);
    };
    // The gaps between items: three items have two gaps, 12 in all. The test for an empty list
    // keeps the unsigned size from wrapping below 0.
    int needed = spacing * static_cast<int>(shown.size() > 0 ? shown.size() - 1 : 0);
    // Counts the gaps and the items that stay whole, which is the width the others cannot have.
    int kept = needed;
    for (const Shown& item : shown) {
        needed += naturalWidth(item);
        kept += item.keepsWhole ? naturalWidth(item) : 0;
    }
    // An earlier, longer line may have left its tooltip; one that fits has none.
    m_referenceLine->setToolTip(QString());
    if (needed <= titleWidth) {
        return;
    }
    // Take a file name of 120, a rate note of 70 and a further note of 80 with a symbol. With the
    // gaps they need 282, and 82 is kept, so 128 is left: the name takes its 120, and the last
    // note gets 8, less than its symbol's 12, and is hidden. The room can be negative when the
    // kept part alone is too wide; the clamp below then gives 0.
    int room = titleWidth - kept;
    QStringList wholeLine;
    for (const Shown& item : shown) {
        wholeLine << item.fullText;
        if (item.keepsWhole) {
            continue;
        }
        // No item gets more than its natural width, so what a short one leaves over passes to the
        // next.
        const int given = std::clamp(room, 0, naturalWidth(item));
        const int forText = given - item.besideText;
        const QFontMetrics metrics =
            item.name != nullptr ? item.name->fontMetrics() : item.text->fontMetrics();
        QWidget* widget =
            item.name != nullptr ? static_cast<QWidget*>(item.name) : item.text->parentWidget();
        if (forText < metrics.horizontalAdvance(QStringLiteral("…"))) {
            // The room is not reduced for a hidden item, so a later one may still use it.
            widget->hide();
            continue;
        }
        if (item.name != nullptr) {
            // The file name is held to its share by its maximum width, while a plain label gets
            // its shortened text set directly.
            item.name->setMaximumWidth(given);
        } else {
            item.text->setText(metrics.elidedText(item.fullText, item.elide, forText));
            // A tooltip the item brought along is kept; the full text is used just where there was
            // none.
            if (item.text->text() != item.fullText && widget->toolTip().isEmpty()) {
                widget->setToolTip(item.fullText);
            }
        }
        room -= given;
    }
    // What was shortened or left out can still be read by pointing at the line.
    m_referenceLine->setToolTip(wholeLine.join(QStringLiteral("  •  ")));
}

void TimelineSlotPocket::updateVersions(const PictureSlot& slot) {
    std::vector<QUuid> shown;
    for (const TimelineVersionRow* row : m_versionRows) {
        shown.push_back(row->versionID());
    }
    // Rows are kept while the IDs and their order are the same. An added, removed or moved version
    // replaces the whole set, since a row is bound to its version when it is made.
    if (shown != slot.versionIDsInOrder()) {
        for (TimelineVersionRow* row : m_versionRows) {
            m_versionsLayout->removeWidget(row);
            // Handed to the list and not deleted here, because a running drag may have started on
            // this row.
            m_list.retire(row);
        }
        m_versionRows.clear();
        int position = 0;
        for (const PictureVersion& version : slot.versions) {
            auto* row = new TimelineVersionRow(m_list, version.id, slot.id, m_versions);
            // Inserted from position 0 upwards, which keeps the compare line below the rows.
            m_versionsLayout->insertWidget(position++, row);
            m_versionRows.push_back(row);
        }
    }
    // The same index serves rows and versions, so versionIDsInOrder() has to follow the order of
    // slot.versions.
    for (size_t i = 0; i < m_versionRows.size(); ++i) {
        m_versionRows[i]->update(slot.versions[i], slot);
    }

    const AppLanguage language = m_list.language();
    TimelineEditorService& timelineEditor = m_list.timelineEditor();
    const QString label = SlotListPresentation::compareLabel(slot, language);
    // The button class is local to this source, hence the cast; it holds because
    // buildCompareLine() creates the button as a CompareMenuButton.
    static_cast<CompareMenuButton*>(m_compareButton)->setFullText(label);
    // Also deletes the old actions, which the menu owns, and their connections with them, so a
    // choice is not handled twice.
    m_compareMenu->clear();
    bool first = true;
    for (const SlotListPresentation::CompareMenuItem& item :
         SlotListPresentation::compareMenuItems(slot, language)) {
        QAction* action = m_compareMenu->addAction(item.title);
        // The item for "None" carries an empty versionID, which is passed on as it is. Both IDs
        // are copied, as the item and the slot may be gone when the action fires.
        connect(action, &QAction::triggered, this,
                [&timelineEditor, versionID = item.versionID, slotID = slot.id] {
                    timelineEditor.setCompareVersion(versionID, slotID);
                });
        if (first) {
            m_compareMenu->addSeparator();
            first = false;
        }
    }
    m_switch->setEnabled(slot.isCompareArmed());
}

void TimelineSlotPocket::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Drawn for a placeholder as well, which has nothing else to show.
    m_background.paint(painter, QRectF(rect()));
    // m_row and m_versions exist only after the build.
    if (m_content == nullptr) {
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    // The row's geometry is relative to m_content, which fills the pocket from its top left
    // corner, so it can be used here without mapping.
    const QRectF rowRect = QRectF(m_row->geometry()).adjusted(4, 0, -4, 0);
    if (m_isActive) {
        QColor tint = SlotPocket::accent();
        tint.setAlphaF(0.16f);
        QPainterPath shape;
        shape.addRoundedRect(rowRect, 6, 6);
        painter.fillPath(shape, tint);
    }
    if (m_isSelected) {
        QColor outline = ChromeColors::primary();
        outline.setAlphaF(0.55f);
        QPen pen(outline, 1);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        // Half a unit inwards on each side keeps the stroke of the 1 wide pen within the row's
        // rectangle.
        painter.drawRoundedRect(rowRect.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
    if (!m_versions->isHidden() && !m_versionRows.empty()) {
        const QRect rows = m_versions->geometry();
        const QRect last = m_versionRows.back()->geometry();
        // The rail lies outside the content's opacity effect and is dimmed here to match. Set
        // after the tint and the outline, so those keep their full strength.
        painter.setOpacity(m_background.contentOpacity());
        // The last row's geometry is relative to m_versions, so its centre serves directly as the
        // rail's height. With three rows of 23 the last one starts at 46, its centre is 57 and the
        // rail is 58 high, ending at the middle of that row.
        SlotVersionRail::paint(
            painter, QRectF(rows.left(), rows.top(), rows.width(), last.center().y() + 1));
    }
}

void TimelineSlotPocket::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Sent on each resize, so the list's figure follows the pocket when it is built, expanded or
    // collapsed.
    m_list.notePocketHeight(m_slotID, height());
}

// This handler and the three after it add the slot's ID and pass the event on; whether it is
// accepted is decided in the list's callbacks.
void TimelineSlotPocket::dragEnterEvent(QDragEnterEvent* event) {
    m_list.pocketDragEnter(m_slotID, *event);
}

void TimelineSlotPocket::dragMoveEvent(QDragMoveEvent* event) {
    m_list.pocketDragMove(m_slotID, *event, *this);
}

void TimelineSlotPocket::dragLeaveEvent(QDragLeaveEvent*) {
    m_list.pocketDragLeave(m_slotID);
}

void TimelineSlotPocket::dropEvent(QDropEvent* event) {
    m_list.pocketDrop(m_slotID, *event);
}
