/*
 * Puts the planner's content together and keeps it in step with the plan. User actions go to the
 * model, and its change signals come back to refresh(), which reads the whole state anew and sets
 * every text, visibility and enabled state that depends on it. The selection, the table's state
 * and the texts of a failed paste live in the view and not in the child widgets, so build() can
 * replace all the content when the language changes. Return is caught at the window, or in the
 * view when it is a window itself, and ends in a click on the confirm button.
 */
#include "UI/ImportPlanner/ImportPlannerView.h"

#include "Import/ImportPlanModel.h"
#include "Import/ImportPlanWording.h"
#include "Import/ImportPlanner.h"
#include "Platform/PublishedAppLanguage.h"
#include "Timecode/SMPTETimecode.h"
#include "UI/ImportPlanner/ImportPlannerLabels.h"
#include "UI/ImportPlanner/ImportPlannerStrip.h"
#include "UI/Kit/ChromeColors.h"
#include "UI/Kit/DarkPanelPalette.h"
#include "UI/Kit/MiddleElidedLabel.h"
#include "UI/Kit/ReturnKeyRule.h"
#include "UI/Kit/SymbolIcon.h"
#include "UI/Kit/TimecodeField.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QFrame* line(QFrame::Shape shape, QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setFrameShape(shape);
    frame->setFrameShadow(QFrame::Plain);
    return frame;
}

// In a dialog push buttons are auto-default unless told otherwise, and one with the focus would
// take Return. Switching that off leaves Return to the confirm button.
QPushButton* smallButton(const QString& title, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    QFont font = button->font();
    font.setPointSizeF(11);
    button->setFont(font);
    button->setAutoDefault(false);
    return button;
}

// The symbol's name is stored as a property beside the picture, since a pixmap cannot tell which
// symbol it was made from.
QLabel* symbolLabel(const QString& name, double size, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(SymbolIcon::pixmap(name, size, color));
    label->setProperty("symbol", name);
    return label;
}

// Changes the picture and the stored name together; setting only one of them would make the
// property wrong.
void setSymbol(QLabel& label, const QString& name, double size, const QColor& color) {
    label.setPixmap(SymbolIcon::pixmap(name, size, color));
    label.setProperty("symbol", name);
}

} // namespace

// The order matters: the language is copied before build() reads it, the outer layout exists
// before build() adds to it, and the signals are connected once the widgets that refresh() writes
// to are there.
ImportPlannerView::ImportPlannerView(ImportPlanModel& model, PublishedAppLanguage& language,
                                     std::function<void()> onConfirm,
                                     std::function<void()> onCancel, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_publishedLanguage(language)
    , m_onConfirm(std::move(onConfirm))
    , m_onCancel(std::move(onCancel))
    , m_language(language.language()) {
    setMinimumSize(minimumWidth, minimumHeight);
    // Its rows are pockets of the slot list's look, whites made for a dark ground.
    DarkPanelPalette::apply(*this);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    build();

    // All these signals lead to the same full refresh, so it does not matter which of them an
    // operation sends, in what order or how often.
    connect(&m_model, &ImportPlanModel::planSlotsChanged, this, &ImportPlannerView::refresh);
    connect(&m_model, &ImportPlanModel::schemeKindChanged, this, &ImportPlannerView::refresh);
    connect(&m_model, &ImportPlanModel::gridStartTextChanged, this, &ImportPlannerView::refresh);
    connect(&m_model, &ImportPlanModel::gridStepTextChanged, this, &ImportPlannerView::refresh);
    connect(&m_model, &ImportPlanModel::hasIncomingTimecodeChanged, this,
            &ImportPlannerView::refresh);
    connect(&m_model, &ImportPlanModel::applyFailureChanged, this, &ImportPlannerView::refresh);
    connect(&m_publishedLanguage, &PublishedAppLanguage::languageChanged, this,
            &ImportPlannerView::updateLanguage);
}

// Return counts as taken even when nothing is confirmed: with the confirm button disabled, or with
// the focus on a control that acts on Return, the key is swallowed and goes no further.
bool ImportPlannerView::takeReturn(const QKeyEvent& key) {
    if (!ReturnKeyRule::isReturn(key)) {
        return false;
    }
    // The Scheme drop-down lets Return pass after a choice: it must not confirm the plan.
    if (!ReturnKeyRule::focusTakesReturn(QApplication::focusWidget()) && m_confirm->isEnabled()) {
        // Clicking the button sends the key down the same path as the mouse, through the handler
        // set in buildFooter().
        m_confirm->click();
    }
    return true;
}

// The filter moves along when the view is put into another window. The test against the watched
// window keeps a repeated Show from installing it again, and the event itself goes on to QWidget
// in every case.
bool ImportPlannerView::event(QEvent* event) {
    // Return comes up to the window when no control took it, or goes to the window itself when
    // no control has the keyboard: the view watches its window for it.
    if ((event->type() == QEvent::Show || event->type() == QEvent::ParentChange) &&
        window() != this && window() != m_watchedWindow) {
        if (m_watchedWindow != nullptr) {
            m_watchedWindow->removeEventFilter(this);
        }
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
    }
    return QWidget::event(event);
}

// Returning true keeps the key from the window's own handling. A dialog, for one, clicks its
// default button on Return, which would confirm a second time.
bool ImportPlannerView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_watchedWindow && event->type() == QEvent::KeyPress &&
        takeReturn(*static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ImportPlannerView::keyPressEvent(QKeyEvent* event) {
    // Shown as a window of its own (no window watched), the view takes Return here.
    if (m_watchedWindow == nullptr && takeReturn(*event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Does nothing when the language is the one already shown, which spares a rebuild. The new value
// is stored before build(), because all the texts are chosen from m_language.
void ImportPlannerView::updateLanguage() {
    const AppLanguage language = m_publishedLanguage.language();
    if (language == m_language) {
        return;
    }
    m_language = language;
    // The view state lives in this object, so a rebuilt content starts where the old one was.
    m_content->hide();
    // The old widgets live on until control is back in the event loop, which is why they are
    // hidden first. Meanwhile build() points every widget member at the new ones, so nothing may
    // hold on to a child widget across a language change.
    m_content->deleteLater();
    build();
}

// Makes everything below the outer layout and may run more than once. The table, the controls, the
// strip and the footer must all exist before the refresh() at the end, since it uses members set
// in each of the two helpers without checking them for null.
void ImportPlannerView::build() {
    m_content = new QWidget(this);
    layout()->addWidget(m_content);
    auto* stack = new QVBoxLayout(m_content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    m_table = new ImportPlannerTable(m_model, m_language, m_tableState, m_content);
    // Merge and Split depend on the selection, which is no part of the plan, so the model's
    // signals alone would not update them.
    connect(m_table, &ImportPlannerTable::selectionChanged, this, &ImportPlannerView::refresh);
    stack->addWidget(m_table, 1);
    stack->addWidget(line(QFrame::HLine, m_content));
    stack->addWidget(buildControls());
    stack->addWidget(line(QFrame::HLine, m_content));
    m_strip = new ImportPlannerStrip(m_model, m_language, m_content);
    stack->addWidget(m_strip);
    stack->addWidget(line(QFrame::HLine, m_content));
    stack->addWidget(buildFooter());
    // Fills in what the builders left open, such as the text of the confirm button, the status
    // line and the visibility of the grid fields.
    refresh();
}

// Makes two lines, the scheme with its fields and the commands below it. Widgets that matter only
// in some states are made here all the same, and refresh() shows or hides them.
QWidget* ImportPlannerView::buildControls() {
    const bool russian = m_language == AppLanguage::russian;
    auto* controls = new QWidget(m_content);
    auto* stack = new QVBoxLayout(controls);
    stack->setContentsMargins(14, 10, 14, 10);
    stack->setSpacing(8);

    auto* scheme = new QHBoxLayout;
    scheme->setSpacing(10);
    scheme->addWidget(ImportPlannerLabels::make(
        russian ? QStringLiteral("Схема") : QStringLiteral("Scheme"), 11, QFont::DemiBold,
        ImportPlannerLabels::primary(), false, controls));
    m_schemeMenu = new QComboBox(controls);
    m_schemeMenu->setFixedWidth(220);
    // The items go in by the order of allCases, so a menu index is also a position in that list.
    // The handler below and refresh() both rely on this; sorting the menu or leaving out an item
    // would choose the wrong scheme.
    for (const ImportSchemeKind kind : ImportSchemeKinds::allCases) {
        m_schemeMenu->addItem(ImportPlanWording::schemeName(kind, m_language),
                              ImportSchemeKinds::texts.text(kind));
    }
    // The activated signal comes only from the user's choice, so setCurrentIndex() in refresh()
    // does not choose a scheme again.
    connect(m_schemeMenu, &QComboBox::activated, this, [this](int index) {
        chooseScheme(ImportSchemeKinds::allCases.at(static_cast<size_t>(index)));
    });
    scheme->addWidget(m_schemeMenu);
    m_timecodeInfo =
        symbolLabel(QStringLiteral("info.circle"), 11, ImportPlannerLabels::secondary(), controls);
    m_timecodeInfo->setToolTip(russian
                                   ? QStringLiteral("Таймкод из DAW ещё не приходил.")
                                   : QStringLiteral("No timecode has arrived from the DAW yet."));
    scheme->addWidget(m_timecodeInfo);
    m_startLabel =
        ImportPlannerLabels::make(russian ? QStringLiteral("Начало") : QStringLiteral("Start"), 11,
                                  QFont::Normal, ImportPlannerLabels::secondary(), false, controls);
    scheme->addWidget(m_startLabel);
    m_startField = new TimecodeField(controls);
    m_startField->onChange = [this](const QString& edited) {
        m_model.setGridStartText(SMPTETimecode::maskedInput(edited));
        // A character the mask dropped leaves the plan as it was, so no change comes back:
        // the field is shown the plan's text here, and never keeps what the plan has not.
        m_startField->setShownText(m_model.gridStartText());
    };
    scheme->addWidget(m_startField);
    m_stepLabel =
        ImportPlannerLabels::make(russian ? QStringLiteral("Шаг") : QStringLiteral("Step"), 11,
                                  QFont::Normal, ImportPlannerLabels::secondary(), false, controls);
    scheme->addWidget(m_stepLabel);
    m_stepField = new TimecodeField(controls);
    m_stepField->onChange = [this](const QString& edited) {
        m_model.setGridStepText(SMPTETimecode::maskedInput(edited));
        // As with the start, the field is set back to the plan's text, whatever was typed.
        m_stepField->setShownText(m_model.gridStepText());
    };
    scheme->addWidget(m_stepField);
    scheme->addStretch(1);
    stack->addLayout(scheme);

    auto* commands = new QHBoxLayout;
    commands->setSpacing(8);
    m_merge = smallButton(russian ? QStringLiteral("Объединить в слот")
                                  : QStringLiteral("Merge into slot"),
                          controls);
    connect(m_merge, &QPushButton::clicked, this, [this] {
        // The selection is copied and emptied before the plan changes, so a refresh set off by the
        // model during the merge no longer sees it. The table is rebuilt afterwards and then
        // starts with nothing selected.
        const std::set<QUuid> selection = m_tableState.selection;
        m_tableState.selection.clear();
        m_model.mergeSelection(selection);
        m_table->rebuild();
        refresh();
    });
    commands->addWidget(m_merge);
    m_split =
        smallButton(russian ? QStringLiteral("Разделить") : QStringLiteral("Split"), controls);
    connect(m_split, &QPushButton::clicked, this, [this] {
        const std::set<QUuid> selection = m_tableState.selection;
        m_tableState.selection.clear();
        // Goes through the copy, as the member is already empty. Every selected id is passed on,
        // also those of slots with a single file, since one file that can be split is enough to
        // enable the button.
        for (const QUuid& id : selection) {
            m_model.splitVersion(id);
        }
        m_table->rebuild();
        refresh();
    });
    commands->addWidget(m_split);
    QFrame* separator = line(QFrame::VLine, controls);
    separator->setFixedHeight(14);
    commands->addWidget(separator);
    m_paste = smallButton(russian ? QStringLiteral("Вставить таймкоды")
                                  : QStringLiteral("Paste timecodes"),
                          controls);
    connect(m_paste, &QPushButton::clicked, this, &ImportPlannerView::pasteTimecodes);
    commands->addWidget(m_paste);
    m_fill = smallButton(russian ? QStringLiteral("Задать первый, дальше по сетке")
                                 : QStringLiteral("Set first, fill by step"),
                         controls);
    // This handler and the one for episode numbers do not call refresh() themselves; they leave
    // that to the model's signals connected in the constructor.
    connect(m_fill, &QPushButton::clicked, this, [this] { m_model.fillByStepFromFirstSlot(); });
    commands->addWidget(m_fill);
    m_episode = smallButton(russian ? QStringLiteral("Начало по номеру эпизода")
                                    : QStringLiteral("Start by episode number"),
                            controls);
    connect(m_episode, &QPushButton::clicked, this, [this] { m_model.startFromEpisodeNumbers(); });
    commands->addWidget(m_episode);
    commands->addStretch(1);
    // The icon and the text share this container because refresh() hides both at once through the
    // parent of m_warning. The label therefore has to stay a direct child of it.
    auto* warning = new QWidget(controls);
    auto* warningRow = new QHBoxLayout(warning);
    warningRow->setContentsMargins(0, 0, 0, 0);
    warningRow->setSpacing(4);
    warningRow->addWidget(symbolLabel(QStringLiteral("exclamationmark.triangle"), 10,
                                      ChromeColors::orange(), warning));
    m_warning = ImportPlannerLabels::makeName(QString(), 10, QFont::Normal, ChromeColors::orange(),
                                              warning);
    warningRow->addWidget(m_warning, 1);
    commands->addWidget(warning, 1);
    stack->addLayout(commands);
    return controls;
}

// Makes the notice about grouped files and, below it, the line with the status and the two closing
// buttons. The changing texts start out blank and are set by refresh().
QWidget* ImportPlannerView::buildFooter() {
    const bool russian = m_language == AppLanguage::russian;
    auto* footer = new QWidget(m_content);
    auto* stack = new QVBoxLayout(footer);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    m_grouping = new QWidget(footer);
    auto* grouping = new QHBoxLayout(m_grouping);
    grouping->setContentsMargins(14, 0, 14, 8);
    grouping->setSpacing(8);
    grouping->addWidget(symbolLabel(QStringLiteral("square.stack.3d.up"), 10,
                                    ImportPlannerLabels::secondary(), m_grouping));
    m_groupingText = ImportPlannerLabels::make(QString(), 11, QFont::Normal,
                                               ImportPlannerLabels::secondary(), false, m_grouping);
    grouping->addWidget(m_groupingText);
    m_splitAll = smallButton(
        russian ? QStringLiteral("Разделить всё") : QStringLiteral("Split all"), m_grouping);
    // Keeps the order used for merging: the selection is emptied first, then the plan changes,
    // then the table is rebuilt.
    connect(m_splitAll, &QPushButton::clicked, this, [this] {
        m_tableState.selection.clear();
        m_model.splitAll();
        m_table->rebuild();
        refresh();
    });
    grouping->addWidget(m_splitAll);
    grouping->addStretch(1);
    stack->addWidget(m_grouping);

    auto* main = new QWidget(footer);
    auto* row = new QHBoxLayout(main);
    row->setContentsMargins(14, 10, 14, 12);
    row->setSpacing(10);
    m_statusIcon = new QLabel(main);
    row->addWidget(m_statusIcon);
    m_status = ImportPlannerLabels::make(QString(), 11, QFont::Normal,
                                         ImportPlannerLabels::secondary(), false, main);
    m_status->setWordWrap(true);
    // A long message wraps within the space it is given; with a width hint of its own it could
    // force the window wider.
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_status, 3);
    row->addSpacing(8);
    row->addStretch(1);
    m_cancel = new QPushButton(russian ? QStringLiteral("Отмена") : QStringLiteral("Cancel"), main);
    m_cancel->setAutoDefault(false);
    // Calling an empty std::function throws, so a view made without a callback just ignores the
    // click. The confirm button is guarded in the same way.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_onCancel) {
            m_onCancel();
        }
    });
    row->addWidget(m_cancel);
    m_confirm = new QPushButton(main);
    m_confirm->setDefault(true);
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        if (m_onConfirm) {
            m_onConfirm();
        }
    });
    row->addWidget(m_confirm);
    stack->addWidget(main);
    return footer;
}

// Checks the plan in a fixed order, and the first obstacle gives the text. Having no checked slot
// comes before missing timecodes. With three slots checked and two of them waiting, the text
// depends on the scheme: back-to-back names the lengths, and the others get a message made for the
// count of 2.
std::optional<QString> ImportPlannerView::disabledReason(const ImportPlanModel& model,
                                                         AppLanguage language) {
    const bool russian = language == AppLanguage::russian;
    const bool noneChecked = model.checkedSlots().empty();
    const size_t awaiting = model.slotsAwaitingTimecode().size();
    if (!noneChecked && awaiting == 0) {
        return std::nullopt;
    }
    if (noneChecked) {
        return russian ? QStringLiteral("Не отмечено ни одного слота.")
                       : QStringLiteral("No slots are checked.");
    }
    // In this scheme the start of a slot depends on lengths, so the text speaks of those and
    // leaves out the count.
    if (model.schemeKind() == ImportSchemeKind::backToBack) {
        return russian ? QStringLiteral("Ждём длительности, которые нужны схеме «последовательно».")
                       : QStringLiteral("Waiting for the lengths back-to-back placement needs.");
    }
    return ImportPlanWording::missingStartTimecode(static_cast<int64_t>(awaiting), language);
}

// One fitting id is enough: with one file from a slot of one and another from a slot of three the
// result is true. An empty selection gives false, and an id the model no longer finds is passed
// over, so a stale selection does no harm here.
bool ImportPlannerView::canSplit(const ImportPlanModel& model, const std::set<QUuid>& selection) {
    return std::ranges::any_of(selection, [&model](const QUuid& id) {
        const std::optional<QUuid> slotID = model.slotID(id);
        if (!slotID) {
            return false;
        }
        const ImportPlanSlot* slot = model.slot(*slotID);
        return slot != nullptr && slot->versions.size() > 1;
    });
}

void ImportPlannerView::chooseScheme(ImportSchemeKind kind) {
    m_model.selectScheme(kind);
    // A refused choice leaves the menu on the plan's scheme.
    refresh();
}

void ImportPlannerView::pasteTimecodes() {
    const QString text = QApplication::clipboard()->text();
    // Each paste starts a new list, so a paste in which everything could be read also removes the
    // warning of the one before. The refresh at the end is needed even when the plan did not
    // change, because the list belongs to the view and no signal of the model reports it.
    m_unparsedPaste.clear();
    for (const ImportPlanner::PastedTimecode& entry : m_model.pasteTimecodes(text)) {
        if (entry.kind == ImportPlanner::PastedTimecode::Kind::unparsed) {
            m_unparsedPaste << entry.text;
        }
    }
    refresh();
}

// Carries state one way, from the model and the view's own members to the widgets, without looking
// at what was shown before. It can therefore run several times for one action with the same
// result. A new control that depends on the plan needs its update here.
void ImportPlannerView::refresh() {
    const ImportSchemeKind kind = m_model.schemeKind();
    // Turns the scheme into its position in allCases, which is its index in the menu.
    const auto index =
        std::ranges::find(ImportSchemeKinds::allCases, kind) - ImportSchemeKinds::allCases.begin();
    m_schemeMenu->setCurrentIndex(static_cast<int>(index));
    const bool noTimecode = !m_model.incomingTimecode().has_value();
    const QString timecodeTip = m_language == AppLanguage::russian
                                    ? QStringLiteral("Таймкод из DAW ещё не приходил.")
                                    : QStringLiteral("No timecode has arrived from the DAW yet.");
    // The tip is tied to the second menu item by position, so it has to move if the order of
    // allCases changes.
    m_schemeMenu->setItemData(1, noTimecode ? timecodeTip : QString(), Qt::ToolTipRole);
    m_timecodeInfo->setVisible(noTimecode);

    // Both grid schemes show the start and the step, but only the hour grid lets the start be
    // edited. With the current timecode the start can be read and not typed over, while the step
    // stays editable.
    const bool grid = kind == ImportSchemeKind::hourGrid || kind == ImportSchemeKind::fromCurrentTC;
    // The casts give the list a single element type; from pointers of different widget classes the
    // compiler could not deduce one.
    for (QWidget* widget :
         {static_cast<QWidget*>(m_startLabel), static_cast<QWidget*>(m_startField),
          static_cast<QWidget*>(m_stepLabel), static_cast<QWidget*>(m_stepField)}) {
        widget->setVisible(grid);
    }
    m_startField->setEnabled(kind == ImportSchemeKind::hourGrid);
    m_startField->setShownText(m_model.gridStartText());
    m_stepField->setShownText(m_model.gridStepText());

    m_merge->setEnabled(m_tableState.selection.size() >= 2);
    m_split->setEnabled(canSplit(m_model, m_tableState.selection));
    // The button is offered only when a grid start can be worked out from the slots' episode
    // numbers at this frame rate.
    m_episode->setVisible(
        ImportPlanner::episodeGridStart(m_model.planSlots(), m_model.snapshot().frameRate)
            .has_value());
    m_warning->setFullText(m_unparsedPaste.join(QStringLiteral(", ")));
    m_warning->parentWidget()->setVisible(!m_unparsedPaste.isEmpty());

    // Counts slots and files apart: two grouped slots with 2 and 3 versions are reported as 2
    // slots and 5 files. With no such slot the text is left as it was, since the notice is hidden.
    const std::vector<ImportPlanSlot> grouped = m_model.automaticallyGroupedSlots();
    m_grouping->setVisible(!grouped.empty());
    if (!grouped.empty()) {
        int64_t files = 0;
        for (const ImportPlanSlot& slot : grouped) {
            files += static_cast<int64_t>(slot.versions.size());
        }
        m_groupingText->setText(ImportPlanWording::groupedAsVersions(
            static_cast<int64_t>(grouped.size()), files, m_language));
    }

    // A failed apply takes the status line before any reason for waiting. The confirm button looks
    // only at the reason, so after a failure it stays enabled when the plan is otherwise ready,
    // and the user can try again.
    const std::optional<QString> reason = disabledReason(m_model, m_language);
    if (const std::optional<QString>& failure = m_model.applyFailure()) {
        m_status->setText(ImportPlanWording::applyFailed(*failure, m_language));
        ImportPlannerLabels::setColor(*m_status, ChromeColors::red());
        setSymbol(*m_statusIcon, QStringLiteral("xmark.octagon"), 11, ChromeColors::red());
    } else if (reason) {
        m_status->setText(*reason);
        ImportPlannerLabels::setColor(*m_status, ImportPlannerLabels::secondary());
        setSymbol(*m_statusIcon, QStringLiteral("clock"), 11, ImportPlannerLabels::secondary());
    }
    // With neither a failure nor a reason the label keeps its last text and is only hidden, so its
    // text alone does not tell whether something is wrong.
    const bool hasStatus = m_model.applyFailure().has_value() || reason.has_value();
    m_status->setVisible(hasStatus);
    m_statusIcon->setVisible(hasStatus);
    m_confirm->setText(ImportPlanWording::confirmation(m_model.newSlotCount(),
                                                       m_model.newVersionCount(), m_language));
    // takeReturn() reads this same state, so the key and the button always agree on whether the
    // plan can be confirmed.
    m_confirm->setEnabled(!reason.has_value());
}
