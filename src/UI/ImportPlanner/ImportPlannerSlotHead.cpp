/*
 * Lays out the head row of a planned slot and fills it from its inputs. The constructor builds
 * each cell once; setInputs then changes texts, visibility and the start control, and leaves marks
 * and colours to updateMarks and updateColours. The check box and the start control write to the
 * model under the id of the slot shown at that moment, while a disclosure click goes out through
 * onToggleDisclosure. The static functions derive their texts from a slot and the model alone,
 * without reading the widget.
 */
#include "UI/ImportPlanner/ImportPlannerSlotHead.h"

#include "Import/ImportPlanModel.h"
#include "Import/ImportPlanWording.h"
#include "Import/ImportPlannerDuration.h"
#include "UI/ImportPlanner/ImportPlannerLabels.h"
#include "UI/Kit/MiddleElidedLabel.h"
#include "UI/Kit/SegmentedTimecodeControl.h"
#include "UI/Kit/SymbolIcon.h"
#include "UI/Kit/TimecodeEntryView.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// True once inspection has found the file not to be a video or not to be readable. A file still
// being inspected does not count, unless its kind is one of these two.
bool isUnusable(const ImportPlanRow& row) {
    return row.inspection.kind == ImportPlanRow::Inspection::Kind::notAVideo ||
           row.inspection.kind == ImportPlanRow::Inspection::Kind::unreadable;
}

} // namespace

ImportPlannerSlotHead::ImportPlannerSlotHead(ImportPlanModel& model, AppLanguage language,
                                             QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_language(language) {
    const bool russian = language == AppLanguage::russian;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 7, 10, 7);
    row->setSpacing(8);

    // The check box sits in a cell of fixed width, so hiding it for an existing slot leaves the
    // column in place and the heads stay aligned. The disclosure and start cells work the same
    // way.
    auto* checkCell = new QWidget(this);
    m_checkCell = checkCell;
    checkCell->setFixedWidth(checkWidth);
    auto* checkLayout = new QHBoxLayout(checkCell);
    checkLayout->setContentsMargins(0, 0, 0, 0);
    m_check = new QCheckBox(checkCell);
    checkLayout->addWidget(m_check, 0, Qt::AlignLeft | Qt::AlignVCenter);
    // The id is read from m_inputs when the box is toggled, so the connection stays right after
    // setInputs brings in another slot.
    connect(m_check, &QCheckBox::toggled, this,
            [this](bool on) { m_model.setChecked(on, m_inputs.slot.id); });
    row->addWidget(checkCell);

    auto* disclosureCell = new QWidget(this);
    m_disclosureCell = disclosureCell;
    disclosureCell->setFixedWidth(disclosureWidth);
    auto* disclosureLayout = new QHBoxLayout(disclosureCell);
    disclosureLayout->setContentsMargins(0, 0, 0, 0);
    m_disclosure = new QToolButton(disclosureCell);
    m_disclosure->setAutoRaise(true);
    m_disclosure->setFixedSize(disclosureWidth, disclosureWidth);
    connect(m_disclosure, &QToolButton::clicked, this, [this] {
        // Calling an empty std::function would throw, and the head can be used without anyone
        // having set this one.
        if (onToggleDisclosure) {
            onToggleDisclosure();
        }
    });
    disclosureLayout->addWidget(m_disclosure, 0, Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(disclosureCell);

    auto* titleCell = new QWidget(this);
    // Ignored makes the layout disregard the width the texts would like, so a long name cannot
    // widen the row; the stretch given below hands this cell the space the fixed columns leave.
    titleCell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* titleStack = new QVBoxLayout(titleCell);
    titleStack->setContentsMargins(0, 0, 0, 0);
    titleStack->setSpacing(1);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    m_grip = ImportPlannerLabels::make(QStringLiteral("\u283F"), 11, QFont::Normal,
                                       ImportPlannerLabels::tertiary(), false, titleCell);
    line->addWidget(m_grip);
    m_title = ImportPlannerLabels::makeName(QString(), 11, QFont::Medium,
                                            ImportPlannerLabels::primary(), titleCell);
    // The slot's title stays whole beside a long file name, which gives way first; only a title
    // that is itself long (a slot already on the timeline, named) is shortened past this width.
    m_title->setWholeUpTo(titleWholeWidth);
    line->addWidget(m_title);
    m_fileName = ImportPlannerLabels::makeName(QString(), 11, QFont::Normal,
                                               ImportPlannerLabels::primary(), titleCell);
    line->addWidget(m_fileName);

    m_badge = new QWidget(titleCell);
    auto* badgeLayout = new QHBoxLayout(m_badge);
    badgeLayout->setContentsMargins(5, 1, 5, 1);
    badgeLayout->setSpacing(3);
    auto* badgeIcon = new QLabel(m_badge);
    badgeIcon->setPixmap(SymbolIcon::pixmap(QStringLiteral("rectangle.stack.fill"), 8,
                                            ImportPlannerLabels::accent()));
    badgeLayout->addWidget(badgeIcon);
    m_badgeCount = ImportPlannerLabels::make(QString(), 9, QFont::DemiBold,
                                             ImportPlannerLabels::accent(), false, m_badge);
    badgeLayout->addWidget(m_badgeCount);
    // The badge is a plain QWidget without a background of its own; eventFilter paints its
    // capsule.
    m_badge->installEventFilter(this);
    line->addWidget(m_badge);

    m_already = ImportPlannerLabels::make(
        russian ? QStringLiteral("уже в таймлайне") : QStringLiteral("already in the timeline"), 9,
        QFont::Normal, ImportPlannerLabels::secondary(), false, titleCell);
    line->addWidget(m_already);
    line->addStretch(1);
    titleStack->addLayout(line);
    m_marksLine = new QWidget(titleCell);
    titleStack->addWidget(m_marksLine);
    row->addWidget(titleCell, 1);

    auto* startCell = new QWidget(this);
    startCell->setFixedWidth(startWidth);
    auto* startLayout = new QHBoxLayout(startCell);
    startLayout->setContentsMargins(0, 0, 0, 0);
    // The start cell holds both an editable control and a plain text; setInputs shows one of them
    // and hides the other.
    m_startControl = TimecodeEntryView{}.make(startCell);
    m_startControl->setTextColours(ImportPlannerLabels::primary(), ImportPlannerLabels::tertiary());
    startLayout->addWidget(m_startControl, 0, Qt::AlignCenter);
    m_startText = ImportPlannerLabels::make(QString(), 11, QFont::Normal,
                                            ImportPlannerLabels::secondary(), true, startCell);
    startLayout->addWidget(m_startText, 0, Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(startCell);

    m_duration = ImportPlannerLabels::make(QString(), 11, QFont::Normal,
                                           ImportPlannerLabels::secondary(), true, this);
    m_duration->setFixedWidth(durationWidth);
    m_duration->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(m_duration);

    // A dimmed row fades its controls; its texts take dimmed colours that stay readable, which an
    // effect over the whole row would fade with the rest.
    for (QWidget* control : {m_checkCell, m_disclosureCell}) {
        control->setGraphicsEffect(new QGraphicsOpacityEffect(control));
    }
    // Has to be the last step: it uses the labels, controls and effects made above.
    setInputs(m_inputs);
}

bool ImportPlannerSlotHead::isDimmed(const ImportPlanSlot& slot) {
    // A new slot is dimmed only while unchecked; an existing slot is dimmed whether or not it is
    // checked.
    return !slot.isNew() || !slot.isChecked;
}

QString ImportPlannerSlotHead::title(const ImportPlanSlot& slot, const ImportPlanModel& model,
                                     AppLanguage language) {
    if (!slot.isNew()) {
        // An existing slot without a number is worded with 0.
        return ImportPlanWording::existingSlotTitle(slot.existingNumber.value_or(0),
                                                    slot.existingTitle, language);
    }
    const std::vector<ImportPlanSlot> newSlots = model.newSlots();
    // A new slot is numbered by its place among the new slots, counted from one, so its title can
    // change when slots before it are merged or split. The slot at index 2 is number 3; one that
    // is not found in the model keeps number 1.
    int64_t position = 1;
    for (size_t i = 0; i < newSlots.size(); ++i) {
        if (newSlots[i].id == slot.id) {
            position = static_cast<int64_t>(i) + 1;
            break;
        }
    }
    return ImportPlanWording::slotTitle(position, language);
}

QString ImportPlannerSlotHead::slotHelp(const ImportPlanSlot& slot, const ImportPlanModel& model,
                                        AppLanguage language) {
    const ImportPlanRow* active = slot.activeVersion();
    // Without an active version there is nothing to tell, and the empty text leaves the head
    // without a tooltip.
    if (active == nullptr) {
        return {};
    }
    // The path comes first, then the episode if one is known, then each notice, all joined on one
    // line by a middle dot.
    QStringList parts{active->path()};
    if (active->episodeNumber) {
        parts << ImportPlanWording::episode(*active->episodeNumber, language);
    }
    for (const ImportPlanRow::Notice& notice : active->notices(model.snapshot().frameRate)) {
        parts << ImportPlanWording::notice(notice, language);
    }
    return parts.join(QStringLiteral("  \u00B7  "));
}

std::vector<ImportPlannerMark> ImportPlannerSlotHead::marks(const ImportPlanSlot& slot,
                                                            bool isOverlapping,
                                                            const ImportPlanModel& model,
                                                            AppLanguage language) {
    using Tone = ImportPlannerMark::Tone;
    // A block stands alone: it suppresses the apply error, the overlap and the notices. An apply
    // error in turn suppresses what follows it. Only when neither is present do the other marks
    // add up, so a slot under inspection that overlaps and has one notice gets three marks, in
    // that order.
    if (const std::optional<ImportPlanRow::Block> block = slot.block()) {
        return {{ImportPlanWording::block(*block, language), Tone::red, false}};
    }
    const ImportPlanRow* active = slot.activeVersion();
    if (active != nullptr && active->applyError) {
        return {{*active->applyError, Tone::red, false}};
    }
    // The notices are worked out against the plan's frame rate. A slot with no active version has
    // none, but can still show the inspection and overlap marks.
    const std::vector<ImportPlanRow::Notice> notices =
        active != nullptr ? active->notices(model.snapshot().frameRate)
                          : std::vector<ImportPlanRow::Notice>{};
    std::vector<ImportPlannerMark> result;
    const bool russian = language == AppLanguage::russian;
    if (slot.isInspecting()) {
        result.push_back({russian ? QStringLiteral("инспектируется") : QStringLiteral("inspecting"),
                          Tone::secondary, false});
    }
    if (isOverlapping) {
        result.push_back(
            {russian ? QStringLiteral("пересечение") : QStringLiteral("overlap"), Tone::red, true});
    }
    for (const ImportPlanRow::Notice& notice : notices) {
        result.push_back({ImportPlanWording::notice(notice, language), Tone::orange, false});
    }
    return result;
}

QString ImportPlannerSlotHead::disclosureSymbol() const {
    return m_inputs.isCollapsed ? QStringLiteral("chevron.right") : QStringLiteral("chevron.down");
}

void ImportPlannerSlotHead::setInputs(Inputs inputs) {
    // Stored before anything else, because slot must refer to the kept copy and not to the
    // moved-from parameter. Taking the inputs by value also lets the constructor pass m_inputs
    // itself.
    m_inputs = std::move(inputs);
    const ImportPlanSlot& slot = m_inputs.slot;
    const bool isNew = slot.isNew();
    const std::optional<ImportPlanRow::Block> block = slot.block();

    {
        // Without the blocker, setChecked would emit toggled and write the state back to the model
        // as if the user had clicked.
        const QSignalBlocker blocker(m_check);
        m_check->setChecked(slot.isChecked);
    }
    m_check->setVisible(isNew);
    m_check->setEnabled(slot.canBeChecked());

    m_disclosure->setVisible(m_inputs.showsVersionRows);
    m_disclosure->setIcon(
        SymbolIcon::icon(disclosureSymbol(), 9, ImportPlannerLabels::secondary()));

    m_title->setFullText(title(slot, m_model, m_language));
    const bool hasVersions = !slot.versions.empty();
    // The file name and the badge exclude each other. One version without rows shows its name and
    // no badge; three versions with rows show a badge with 3 and no name, since the rows give the
    // names.
    m_fileName->setVisible(!m_inputs.showsVersionRows && hasVersions);
    if (hasVersions) {
        const ImportPlanRow& first = slot.versions.front();
        m_fileName->setFullText(first.fileName());
    }
    m_badge->setVisible(m_inputs.showsVersionRows && hasVersions);
    m_badgeCount->setText(QString::asprintf("%lld", static_cast<long long>(slot.versions.size())));
    m_badge->setToolTip(
        ImportPlanWording::versionCount(static_cast<int64_t>(slot.versions.size()), m_language));
    m_already->setVisible(!isNew);

    updateMarks();

    // The start can be edited only in a new slot that nothing blocks. A blocked new slot shows a
    // dash even if it has a start; an existing slot shows its start as text, or a dash if it has
    // none.
    const bool editsStart = isNew && !block;
    m_startControl->setVisible(editsStart);
    m_startText->setVisible(!editsStart);
    if (editsStart) {
        TimecodeEntryView entry;
        entry.text = slot.startTimecode.value_or(QString());
        entry.frameBase = m_model.snapshot().frameRate.timecodeBase;
        // Here too the id is looked up when the edit happens, not when the handler is made.
        entry.onChange = [this](const QString& text) {
            m_model.setStartTimecode(text, m_inputs.slot.id);
        };
        entry.update(*m_startControl);
    } else {
        m_startText->setText(isNew ? QStringLiteral("\u2014")
                                   : slot.startTimecode.value_or(QStringLiteral("\u2014")));
    }

    const ImportPlanRow* active = slot.activeVersion();
    // A missing active version and an unknown duration are both passed on as an empty optional.
    m_duration->setText(
        ImportPlannerDuration::text(active != nullptr ? active->durationSeconds() : std::nullopt));
    setToolTip(slotHelp(slot, m_model, m_language));
    // Comes after the new inputs are stored, since the colours depend on the slot's first version
    // and on the content opacity.
    updateColours();
    update();
}

void ImportPlannerSlotHead::updateColours() {
    const double opacity = contentOpacity();
    for (QWidget* control : {m_checkCell, m_disclosureCell}) {
        static_cast<QGraphicsOpacityEffect*>(control->graphicsEffect())->setOpacity(opacity);
        // At full opacity the effect is switched off, so the cell is drawn directly instead of
        // passing through the effect.
        control->graphicsEffect()->setEnabled(opacity < 1);
    }
    const auto text = [opacity](const QColor& colour) {
        return ImportPlannerLabels::dimmed(colour, opacity);
    };
    // Looks at the first version, the same one whose name m_fileName shows. An unusable file has
    // its name in the secondary colour, which is then dimmed like the other texts.
    const bool unusableFile =
        !m_inputs.slot.versions.empty() && isUnusable(m_inputs.slot.versions.front());
    ImportPlannerLabels::setColor(*m_grip, text(ImportPlannerLabels::tertiary()));
    ImportPlannerLabels::setColor(*m_title, text(ImportPlannerLabels::primary()));
    ImportPlannerLabels::setColor(*m_fileName, text(unusableFile ? ImportPlannerLabels::secondary()
                                                                 : ImportPlannerLabels::primary()));
    for (QLabel* label : {m_already, m_startText, m_duration}) {
        ImportPlannerLabels::setColor(*label, text(ImportPlannerLabels::secondary()));
    }
    // The control takes its two text colours directly, so it is dimmed here and needs no opacity
    // effect like those on the two cells above.
    m_startControl->setTextColours(text(ImportPlannerLabels::primary()),
                                   text(ImportPlannerLabels::tertiary()));
}

void ImportPlannerSlotHead::updateMarks() {
    m_shownMarks = marks(m_inputs.slot, m_inputs.isOverlapping, m_model, m_language);
    // The marks get their dimmed colours as they are made, so a change of opacity needs this call
    // too; updateColours does not reach them.
    ImportPlannerLabels::fillMarks(*m_marksLine, m_shownMarks, contentOpacity());
}

// A filter sees the paint event before the badge does. Passing the event on afterwards lets the
// badge finish its own painting on top.
bool ImportPlannerSlotHead::eventFilter(QObject* watched, QEvent* event) {
    // The badge's capsule lies behind its symbol and count.
    if (watched == m_badge && event->type() == QEvent::Paint) {
        QPainter painter(m_badge);
        painter.setRenderHint(QPainter::Antialiasing);
        // The inset is half the 0.5 pen, so the outline stays inside the badge and is not clipped.
        // A badge 16 high gives a capsule of 15.5 with a radius of 7.75.
        const QRectF capsule = QRectF(m_badge->rect()).adjusted(0.25, 0.25, -0.25, -0.25);
        const double radius = capsule.height() / 2;
        QPainterPath shape;
        shape.addRoundedRect(capsule, radius, radius);
        painter.fillPath(shape, ImportPlannerLabels::faded(ImportPlannerLabels::accent(), 0.14));
        painter.setPen(QPen(ImportPlannerLabels::faded(ImportPlannerLabels::accent(), 0.55), 0.5));
        painter.drawPath(shape);
    }
    return QWidget::eventFilter(watched, event);
}

void ImportPlannerSlotHead::paintEvent(QPaintEvent*) {
    // Only a selected head paints anything itself; the child widgets are drawn over it afterwards.
    if (!m_inputs.isSelected) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(4, 0, -4, 0), 6, 6);
    // The highlight weakens with the row: at a content opacity of 0.5 its strength falls from 0.16
    // to 0.08.
    painter.fillPath(
        shape, ImportPlannerLabels::faded(ImportPlannerLabels::accent(), 0.16 * contentOpacity()));
}
