/*
 * Lays out one version of a slot as a line of fixed-width columns with a menu, and refills it from
 * the timeline's data. The constructor makes the widgets and wires the menu actions to the ids it
 * was given; it shows no version data, so update() has to run before the row means anything.
 * update() derives marks, texts, colours, enabled actions and dimming from the version, its slot
 * and the list's drag state. Menu choices go to the editor or the list and change nothing in the
 * row itself.
 */
#include "UI/SlotList/TimelineVersionRow.h"

#include "Model/MovieIntakeService.h"
#include "Model/TimelineEditorService.h"
#include "Timeline/PictureSlot.h"
#include "Timeline/VersionLetter.h"
#include "UI/Kit/ChromeColors.h"
#include "UI/Kit/DragStartGesture.h"
#include "UI/Kit/SettingFileName.h"
#include "UI/Kit/SymbolIcon.h"
#include "UI/SlotList/SlotListMenuButton.h"
#include "UI/SlotList/SlotListPresentation.h"
#include "UI/SlotList/SlotListRowContext.h"
#include "UI/SlotParts/SlotPocket.h"
#include "UI/SlotParts/SlotVersionElbow.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>

namespace {

// A width that does not follow the text keeps the columns of neighbouring rows in line, whatever
// their labels and durations say.
QLabel* fixedLabel(QWidget* parent, int width, Qt::Alignment alignment, const QFont& font) {
    auto* label = new QLabel(parent);
    label->setFixedWidth(width);
    label->setAlignment(alignment | Qt::AlignVCenter);
    label->setFont(font);
    return label;
}

} // namespace

TimelineVersionRow::TimelineVersionRow(const SlotListRowContext& list, const QUuid& versionID,
                                       const QUuid& slotID, QWidget* parent)
    : QWidget(parent)
    , m_list(list)
    , m_versionID(versionID)
    , m_slotID(slotID) {
    // Read once, so the menu's texts keep the language the row was made in; update() asks the list
    // again for its tooltip.
    const bool russian = list.language() == AppLanguage::russian;
    // Nothing here is chosen by a click: a release goes on to the list.
    new DragStartGesture(
        *this, {.startDrag = [this] { m_list.runDrag(SlotDragPayload::version(m_versionID)); },
                .click = {}});
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 10, 2);
    row->setSpacing(8);
    row->addWidget(new SlotVersionElbow(this));
    m_mark = fixedLabel(this, 14, Qt::AlignHCenter, SlotPocket::font(10));
    m_letter = fixedLabel(this, 10, Qt::AlignLeft, SlotPocket::font(10, QFont::DemiBold, true));
    m_label = fixedLabel(this, 54, Qt::AlignLeft, SlotPocket::font(11));
    m_fileName = new SettingFileName(QString(), SlotPocket::font(10), this);
    m_fileName->setFixedWidth(190);
    m_duration = fixedLabel(this, 66, Qt::AlignRight, SlotPocket::font(10, QFont::Normal, true));
    ChromeColors::setTextColor(*m_duration, ChromeColors::secondary());
    m_delta = fixedLabel(this, 72, Qt::AlignRight, SlotPocket::font(10, QFont::Normal, true));
    ChromeColors::setTextColor(*m_delta, ChromeColors::orange());
    auto* menuButton = new SlotListMenuButton(this);
    m_menu = &menuButton->rowMenu();
    TimelineEditorService& timelineEditor = list.timelineEditor();
    m_makeActive = m_menu->addAction(russian ? QStringLiteral("Сделать активной")
                                             : QStringLiteral("Make Active"));
    // The ids are captured as copies because the parameters are references that need not outlive
    // this constructor. The editor is captured by reference and has to outlive the row.
    connect(m_makeActive, &QAction::triggered, this, [&timelineEditor, versionID, slotID] {
        timelineEditor.setActiveVersion(versionID, slotID);
    });
    m_compare = m_menu->addAction(russian ? QStringLiteral("Сравнивать с этой")
                                          : QStringLiteral("Compare with This"));
    connect(m_compare, &QAction::triggered, this, [&timelineEditor, versionID, slotID] {
        timelineEditor.setCompareVersion(versionID, slotID);
    });
    m_menu->addSeparator();
    m_rename = m_menu->addAction(russian ? QStringLiteral("Переименовать версию…")
                                         : QStringLiteral("Rename Version…"));
    connect(m_rename, &QAction::triggered, this,
            [&list, versionID] { list.renameVersion(versionID); });
    m_replace = m_menu->addAction(russian ? QStringLiteral("Заменить эту версию…")
                                          : QStringLiteral("Replace This Version…"));
    connect(m_replace, &QAction::triggered, this, [&list, versionID] {
        list.movieIntake().chooseFileForVersion(versionID, list.language());
    });
    m_menu->addSeparator();
    m_remove = m_menu->addAction(russian ? QStringLiteral("Удалить версию")
                                         : QStringLiteral("Remove Version"));
    connect(m_remove, &QAction::triggered, this,
            [&timelineEditor, versionID] { timelineEditor.removeVersion(versionID); });
    row->addWidget(m_mark);
    row->addWidget(m_letter);
    row->addWidget(m_label);
    row->addWidget(m_fileName);
    row->addWidget(m_duration);
    row->addWidget(m_delta);
    row->addStretch(1);
    row->addWidget(menuButton);

    // The effect stays disabled while the row is opaque, since an enabled one makes Qt draw the
    // row through an off-screen pixmap. The widget owns it once it is set.
    m_opacity = new QGraphicsOpacityEffect(this);
    m_opacity->setOpacity(1.0);
    m_opacity->setEnabled(false);
    setGraphicsEffect(m_opacity);
}

// Reads the effect's stored value, which is 1.0 while the effect is disabled.
double TimelineVersionRow::contentOpacity() const {
    return m_opacity->opacity();
}

void TimelineVersionRow::update(const PictureVersion& version, const PictureSlot& slot) {
    const AppLanguage language = m_list.language();
    const bool isActive = version.id == slot.activeVersionID;
    const bool isCompare = slot.compareVersionID == version.id;
    m_markSymbol = SlotListPresentation::versionMark(version, slot);
    QColor markColour = ChromeColors::secondary();
    // Three cases: the active version takes the accent, the compare version the plain secondary
    // colour, and the rest secondary at half its alpha, so that an alpha of 0.6 would become 0.3.
    // Active is tested first and wins if a version were both.
    if (isActive) {
        markColour = SlotPocket::accent();
    } else if (!isCompare) {
        markColour.setAlphaF(markColour.alphaF() * 0.5f);
    }
    // Symbol and colour with alpha together identify the picture, so it is rendered again only
    // when one of them changes. The key starts empty and a real one never is, which makes the
    // first update draw.
    const QString markKey = m_markSymbol + markColour.name(QColor::HexArgb);
    if (markKey != m_markKey) {
        m_markKey = markKey;
        m_mark->setPixmap(SymbolIcon::pixmap(m_markSymbol, 10, markColour, devicePixelRatioF()));
    }

    m_letter->setText(versionLetterText(slot.versionLetter(version.id)));
    ChromeColors::setTextColor(*m_letter,
                               isActive ? SlotPocket::accent() : ChromeColors::secondary());

    const std::optional<QString> label = version.displayLabel();
    m_label->setText(label.value_or(QStringLiteral(" ")));
    // Starts from the label's own font so that only the weight changes and the size set in the
    // constructor stays.
    QFont labelFont = m_label->font();
    labelFont.setWeight(isActive ? QFont::DemiBold : QFont::Normal);
    m_label->setFont(labelFont);
    QColor dimmed = ChromeColors::secondary();
    dimmed.setAlphaF(dimmed.alphaF() * 0.5f);
    ChromeColors::setTextColor(*m_label, label ? ChromeColors::primary() : dimmed);

    m_fileName->setText(version.displayName);
    // A version whose media info is not there passes no duration at all, rather than a zero that
    // would read as a real length.
    m_duration->setText(SlotListPresentation::clockText(
        version.mediaInfo ? std::optional<double>(version.mediaInfo->duration.seconds())
                          : std::nullopt));
    m_delta->setText(SlotListPresentation::durationDeltaText(version, slot));
    setToolTip(SlotListPresentation::versionTooltip(version, language));

    const SlotListPresentation::VersionMenuState menu =
        SlotListPresentation::versionMenu(version, slot);
    // Renaming and replacing are left out because they stay enabled for every version.
    m_makeActive->setEnabled(menu.canMakeActive);
    m_compare->setEnabled(menu.canCompareWithThis);
    m_remove->setEnabled(menu.canRemove);

    // With no drag running the optional is empty and equals no payload, so the row is opaque.
    // During a drag only the row whose version is carried drops to 0.45; the refresh at the drag's
    // end brings it back to 1.0.
    const bool isDragged = m_list.dragState().drag == SlotDragPayload::version(version.id);
    m_opacity->setOpacity(isDragged ? 0.45 : 1.0);
    m_opacity->setEnabled(isDragged);
}
