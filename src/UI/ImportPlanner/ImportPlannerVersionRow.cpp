/*
 * Lays out one file of a slot as a row of the planner's table. The constructor does all the work
 * from its own copy of the file and the slot, and nothing here updates the widgets later, so a
 * change of the plan shows only through a new row. Whether the file is active or compared follows
 * from the ids in that copy, and this decides the symbol, the colours, the weight of the name and
 * whether the button can be clicked. A click goes straight to the model, which the row refers to
 * but does not own. The selection tint is painted by the row itself, beneath its children.
 */
#include "UI/ImportPlanner/ImportPlannerVersionRow.h"

#include "Import/ImportPlanModel.h"
#include "Import/ImportPlanWording.h"
#include "Import/ImportPlannerDuration.h"
#include "Timeline/VersionLetter.h"
#include "Timeline/VersionLetterSource.h"
#include "UI/ImportPlanner/ImportPlannerLabels.h"
#include "UI/Kit/ChromeColors.h"
#include "UI/Kit/MiddleElidedLabel.h"
#include "UI/Kit/SymbolIcon.h"
#include "UI/SlotParts/SlotVersionElbow.h"

#include <QFontDatabase>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

ImportPlannerVersionRow::ImportPlannerVersionRow(ImportPlanModel& model, AppLanguage language,
                                                 Inputs inputs, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_inputs(std::move(inputs)) {
    const bool russian = language == AppLanguage::russian;
    // Refers to the member and not to the parameter, which has been moved from by now.
    const ImportPlanRow& row = m_inputs.row;
    // Only greys the name. A file still being inspected does not count as unusable and keeps the
    // primary colour.
    const bool unusable = row.inspection.kind == ImportPlanRow::Inspection::Kind::notAVideo ||
                          row.inspection.kind == ImportPlanRow::Inspection::Kind::unreadable;

    // The selection tint is painted by this widget; only the content is dimmed while dragged.
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget(this);
    outer->addWidget(content);
    auto* line = new QHBoxLayout(content);
    line->setContentsMargins(0, 3, 10, 3);
    line->setSpacing(8);
    line->addWidget(new SlotVersionElbow(content));

    m_button = new QToolButton(content);
    m_button->setAutoRaise(true);
    m_button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Active is tested before compared, here and in statusSymbol(), so the colour and the shape of
    // the symbol agree even if the slot named the same file twice.
    const QColor symbolColor =
        isActive()     ? ImportPlannerLabels::accent()
        : isCompared() ? ImportPlannerLabels::secondary()
                       : ImportPlannerLabels::faded(ImportPlannerLabels::secondary(), 0.5);
    m_button->setIcon(SymbolIcon::icon(statusSymbol(), 10, symbolColor));
    m_button->setText(letter());
    QFont letterFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    letterFont.setPointSizeF(10);
    letterFont.setWeight(QFont::DemiBold);
    m_button->setFont(letterFont);
    QPalette letterColours = m_button->palette();
    const QColor letterColour =
        isActive() ? ImportPlannerLabels::accent() : ImportPlannerLabels::secondary();
    // Both text roles get the colour, so the letter looks the same whichever of them the style
    // draws with.
    letterColours.setColor(QPalette::ButtonText, letterColour);
    letterColours.setColor(QPalette::WindowText, letterColour);
    m_button->setPalette(letterColours);
    // The active file has nothing to switch to, so its button only shows the state.
    m_button->setEnabled(!isActive());
    m_button->setToolTip(
        russian ? QStringLiteral("Показывать эту версию — та, что была, встанет на сравнение")
                : QStringLiteral("Show this version — the one on screen now goes to compare"));
    // The handler holds its own copy of the id, so a click needs only that and the model.
    const QUuid rowID = row.id;
    connect(m_button, &QToolButton::clicked, this,
            [this, rowID] { m_model.setActiveVersion(rowID); });
    line->addWidget(m_button);

    auto* fileItem = new QWidget(content);
    // With an ignored width a long file name cannot widen the row: the name gets what the fixed
    // columns leave, through the stretch of 1 below.
    fileItem->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* stack = new QVBoxLayout(fileItem);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(1);
    m_name = ImportPlannerLabels::makeName(
        row.fileName(), 11, isActive() ? QFont::Medium : QFont::Normal,
        unusable ? ImportPlannerLabels::secondary() : ImportPlannerLabels::primary(), fileItem);
    stack->addWidget(m_name);
    auto* marksLine = new QWidget(fileItem);
    // Kept as a member so that shownMarks() gives the very marks that were drawn.
    m_shownMarks = versionMarks(row, model, language);
    ImportPlannerLabels::fillMarks(*marksLine, m_shownMarks);
    stack->addWidget(marksLine);
    line->addWidget(fileItem, 1);

    // Without a difference to show the label stays, with no text, at its fixed width, so the
    // columns line up from row to row.
    m_delta = ImportPlannerLabels::make(
        ImportPlannerDuration::delta(row, m_inputs.slot).value_or(QString()), 10, QFont::Normal,
        ChromeColors::orange(), true, content);
    m_delta->setFixedWidth(120);
    line->addWidget(m_delta);
    m_duration =
        ImportPlannerLabels::make(ImportPlannerDuration::text(row.durationSeconds()), 11,
                                  QFont::Normal, ImportPlannerLabels::secondary(), true, content);
    m_duration->setFixedWidth(96);
    m_duration->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(m_duration);

    auto* effect = new QGraphicsOpacityEffect(content);
    effect->setOpacity(contentOpacity());
    content->setGraphicsEffect(effect);
    // Children without a tip of their own let the tip event pass up to the row, while the button
    // answers with its own.
    setToolTip(row.path());
}

QString ImportPlannerVersionRow::statusSymbol() const {
    if (isActive()) {
        return QStringLiteral("largecircle.fill.circle");
    }
    return isCompared() ? QStringLiteral("circle") : QStringLiteral("circle.dotted");
}

QString ImportPlannerVersionRow::letter() const {
    return versionLetterText(versionLetter(m_inputs.slot, m_inputs.row.id));
}

// Red marks stand alone: an unusable file returns at once, even if it also has an apply error, and
// an apply error hides the notices. Otherwise the marks add up: a file still being inspected with
// two notices gets three, the grey one first and then two orange ones.
std::vector<ImportPlannerMark> ImportPlannerVersionRow::versionMarks(const ImportPlanRow& row,
                                                                     const ImportPlanModel& model,
                                                                     AppLanguage language) {
    using Kind = ImportPlanRow::Inspection::Kind;
    using Tone = ImportPlannerMark::Tone;
    if (row.inspection.kind == Kind::notAVideo) {
        return {{ImportPlanWording::block(ImportPlanRow::Block::notAVideo, language), Tone::red}};
    }
    if (row.inspection.kind == Kind::unreadable) {
        return {{ImportPlanWording::block(ImportPlanRow::Block::unreadable, language), Tone::red}};
    }
    if (row.applyError) {
        return {{*row.applyError, Tone::red}};
    }
    std::vector<ImportPlannerMark> result;
    if (row.inspection.kind == Kind::pending) {
        result.push_back({language == AppLanguage::russian ? QStringLiteral("инспектируется")
                                                           : QStringLiteral("inspecting"),
                          Tone::secondary});
    }
    // The notices are worked out against the frame rate of the model's snapshot, so the same file
    // can get other marks in another project.
    for (const ImportPlanRow::Notice& notice : row.notices(model.snapshot().frameRate)) {
        result.push_back({ImportPlanWording::notice(notice, language), Tone::orange});
    }
    return result;
}

// A parent paints before its children, so the tint lies under the content and is not touched by
// the opacity effect set on it.
void ImportPlannerVersionRow::paintEvent(QPaintEvent*) {
    if (!m_inputs.isSelected) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The tint starts 50 pixels in and ends 4 before the right edge: in a row 600 wide it runs
    // from 50 to 596.
    shape.addRoundedRect(QRectF(rect()).adjusted(50, 0, -4, 0), 4, 4);
    painter.fillPath(shape, ImportPlannerLabels::faded(ImportPlannerLabels::accent(), 0.16));
}
