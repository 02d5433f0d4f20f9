/*
 * Works out the texts, heights, marks and yes-or-no answers that the slot list shows, from the
 * timeline, slots, versions and drag state passed in. The functions change none of these and keep
 * no state between calls, so a view has to ask again after a change. A slot may lack an active
 * version, and a version may lack media info; the functions check for both before reading them. An
 * empty optional or an empty string means there is nothing to show.
 */
#include "UI/SlotList/SlotListPresentation.h"

#include "Import/ImportPlannerDuration.h"
#include "Platform/LocaleDateText.h"
#include "Timecode/SMPTETimecode.h"
#include "Timeline/VideoTimeline.h"
#include "UI/SlotParts/SlotPocket.h"

#include <QKeySequence>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {

// The compare menu and the compare label both use this, so a version carries the same name in
// each. The display name steps in when there is no label.
QString versionName(const PictureVersion& version) {
    return version.displayLabel().value_or(version.displayName);
}

} // namespace

// Adds up fixed heights: 12 to start, 54 for each slot, 32 plus 23 per version for an open slot,
// and 38 at the end. One open slot with three versions gives 12 + 54 + 69 + 32 + 38 = 205;
// collapsed, it gives 104. These numbers have to follow the real row sizes.
double SlotListPresentation::popoverHeight(const VideoTimeline& timeline,
                                           const QSet<QUuid>& collapsed) {
    if (timeline.items.empty()) {
        return 120;
    }
    double height = 12;
    for (const PictureSlot& slot : timeline.items) {
        height += 54;
        // A slot with a single version adds no version rows, whether or not it is in the collapsed
        // set.
        if (slot.versions.size() >= 2 && !collapsed.contains(slot.id)) {
            height += 23.0 * static_cast<double>(slot.versions.size()) + 32;
        }
    }
    // The cap applies to the total, including the final 38.
    return std::min(height + 38, maximumListHeight);
}

// Tells whether y lies in the middle 40 percent of the pocket. For a height of 50 that is between
// 15 and 35, with both limits excluded. An unknown or non-positive height counts as outside.
bool SlotListPresentation::isInsideThePocket(std::optional<double> height, double y) {
    if (!height || *height <= 0) {
        return false;
    }
    const double h = *height;
    return 0.3 * h < y && y < h - 0.3 * h;
}

QString SlotListPresentation::rateLabel(const FrameRate& rate, AppLanguage language) {
    return textIn(language, "Timeline", "Таймлайн") + QStringLiteral("  ") + rate.shortName() +
           QStringLiteral(" fps");
}

// Shows the slot's last frame, not the frame after it: an exclusive end of 100 is shown as the
// timecode of frame 99. Dashes stand in when the end is unknown or cannot be written as a
// timecode.
QString SlotListPresentation::endTimecodeText(const PictureSlot& slot, const FrameRate& rate) {
    static const QString unknown = QStringLiteral("—:—:—:—");
    const std::optional<int64_t> end = VideoTimeline::endFrameExclusive(slot, rate);
    if (!end) {
        return unknown;
    }
    // The lower bound keeps an end of 0 from turning into frame -1.
    const auto last = SMPTETimecode::fromAbsoluteFrames(std::max<int64_t>(*end - 1, 0), rate);
    return last ? last->description() : unknown;
}

// A slot with no active version warns as well, not only one whose active version lacks media info.
bool SlotListPresentation::showsMissingMediaWarning(const PictureSlot& slot) {
    const PictureVersion* active = slot.activeVersion();
    return active == nullptr || !active->mediaInfo;
}

QString SlotListPresentation::disclosureTooltip(int versionCount, bool isCollapsed,
                                                AppLanguage language) {
    const bool russian = language == AppLanguage::russian;
    if (!isCollapsed) {
        return russian ? QStringLiteral("Скрыть версии в этом слоте")
                       : QStringLiteral("Hide the versions in this slot");
    }
    const QString count = QString::number(versionCount);
    // The Russian wording puts the count after a colon, so the noun does not have to agree with
    // the number.
    return russian ? QStringLiteral("Версий в этом слоте: ") + count +
                         QStringLiteral(" — нажмите, чтобы показать")
                   : count + QStringLiteral(" versions in this slot — click to show them");
}

// Only the slot under the drag gets a prompt. A dragged slot offers a merge and a dragged version
// offers to join; a drop onto the item's own slot offers nothing.
std::optional<QString> SlotListPresentation::dropPrompt(const PictureSlot& slot,
                                                        const SlotListDragState& state,
                                                        const VideoTimeline& timeline,
                                                        AppLanguage language) {
    if (state.dropTargetID != slot.id || !state.drag) {
        return std::nullopt;
    }
    if (state.drag->isSlot()) {
        // For a slot, being over the target is not enough: the pointer must also be inside the
        // pocket, otherwise no merge is announced. A dragged version has no such condition.
        if (state.drag->id == slot.id || !state.isPointerInsideTargetPocket) {
            return std::nullopt;
        }
        return textIn(language, "↳  merge the two slots", "↳  объединить слоты");
    }
    // For a version, the drag's id is the version's, and the lookup yields the slot that holds it.
    // If no holder is found, the prompt is still shown.
    const PictureSlot* holder = timeline.slot(state.drag->id);
    if (holder && holder->id == slot.id) {
        return std::nullopt;
    }
    // The number passed on counts the dragged version too: a slot with two versions passes 3.
    return SlotPocket::dropVersionPrompt(static_cast<int>(slot.versions.size()) + 1, language);
}

bool SlotListPresentation::canExtractDraggedVersion(const SlotListDragState& state,
                                                    const VideoTimeline& timeline) {
    if (!state.drag || !state.drag->isVersion()) {
        return false;
    }
    const PictureSlot* holder = timeline.slot(state.drag->id);
    // The only version of a slot cannot be taken out, since that would leave its slot empty.
    return holder && holder->versions.size() > 1;
}

QString SlotListPresentation::clockText(std::optional<double> seconds) {
    return ImportPlannerDuration::text(seconds);
}

// Compares a version's length with the active one's: 62 seconds against an active 60 gives a plus
// sign and the clock text for 2 seconds. The result is empty for the active version itself, for
// missing media info and for a difference under one second.
QString SlotListPresentation::durationDeltaText(const PictureVersion& version,
                                                const PictureSlot& slot) {
    if (version.id == slot.activeVersionID) {
        return {};
    }
    const PictureVersion* active = slot.activeVersion();
    if (!version.mediaInfo || active == nullptr || !active->mediaInfo) {
        return {};
    }
    const double a = version.mediaInfo->duration.seconds();
    const double b = active->mediaInfo->duration.seconds();
    const double d = std::fabs(a - b);
    // Also refuses a difference that is not a number.
    if (!(d >= 1.0)) {
        return {};
    }
    // The sign is chosen here because clockText() receives the absolute difference. The escape is
    // the true minus sign, not a hyphen.
    return (a - b < 0 ? QStringLiteral("\u2212") : QStringLiteral("+")) + clockText(d);
}

QString SlotListPresentation::versionTooltip(const PictureVersion& version, AppLanguage language,
                                             const QLocale& locale) {
    QString tooltip = version.displayName;
    if (version.importedAt) {
        tooltip +=
            QLatin1Char('\n') + textIn(language, "Added ", "Добавлена ") +
            LocaleDateText::format(*version.importedAt, locale, LocaleDateText::Style::medium,
                                   LocaleDateText::Style::shortStyle);
    }
    return tooltip;
}

// The active version is tested first, so a version that is both active and compared gets the
// filled mark.
QString SlotListPresentation::versionMark(const PictureVersion& version, const PictureSlot& slot) {
    if (version.id == slot.activeVersionID) {
        return QStringLiteral("largecircle.fill.circle");
    }
    if (slot.compareVersionID == version.id) {
        return QStringLiteral("circle");
    }
    return QStringLiteral("circle.dotted");
}

SlotListPresentation::VersionMenuState
SlotListPresentation::versionMenu(const PictureVersion& version, const PictureSlot& slot) {
    const bool isActive = version.id == slot.activeVersionID;
    const bool isCompare = slot.compareVersionID == version.id;
    // The values fill the struct by position, so they must follow the order of its fields. The
    // first holds for any version but the active one, the second also rules out the compared one,
    // and the third needs at least two versions in the slot.
    return {!isActive, !isActive && !isCompare, slot.versions.size() >= 2};
}

// "None" comes first and carries no id, which stands for no comparison. The active version is left
// out, so a slot holding just that version offers only "None".
std::vector<SlotListPresentation::CompareMenuItem>
SlotListPresentation::compareMenuItems(const PictureSlot& slot, AppLanguage language) {
    std::vector<CompareMenuItem> items{{textIn(language, "None", "Нет"), std::nullopt}};
    for (const PictureVersion& version : slot.versions) {
        if (version.id != slot.activeVersionID) {
            items.push_back({versionName(version), version.id});
        }
    }
    return items;
}

QString SlotListPresentation::compareLabel(const PictureSlot& slot, AppLanguage language) {
    const PictureVersion* compare = slot.compareVersion();
    return textIn(language, "Compare: ", "Сравнение: ") +
           (compare ? versionName(*compare) : textIn(language, "None", "Нет"));
}

QString SlotListPresentation::compareShortcutText() {
    // The portable form reads "Ctrl+Alt+A" on every platform and in every language.
    return QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_A).toString(QKeySequence::PortableText);
}

// Collects the items in the order they are pushed: first the facts about the active version, then
// the notes and warnings. Each part is left out when its data is missing, so the result can be
// empty.
std::vector<SlotListPresentation::ReferenceItem> SlotListPresentation::referenceLine(
    const PictureSlot& slot, const TimelineItemDiagnostics& diagnostics,
    const VideoTimeline& timeline, const std::optional<ReplacementDurationNote>& note,
    AppLanguage language) {
    using Kind = ReferenceItem::Kind;
    using Tone = ReferenceItem::Tone;
    std::vector<ReferenceItem> items;
    const PictureVersion* active = slot.activeVersion();
    // The file name is added only for a slot that has a name of its own.
    if (slot.name && active) {
        items.push_back({Kind::fileName, active->displayName, {}, Tone::tertiary, {}});
    }
    // The summary and the last known path exclude each other: the path appears only when the
    // active version has no media info.
    if (active && active->mediaInfo) {
        const MediaInfo& info = *active->mediaInfo;
        items.push_back({Kind::mediaSummary,
                         info.frameRate.shortName() + QStringLiteral(" fps  •  ") +
                             QString::number(info.width) + QStringLiteral(" × ") +
                             QString::number(info.height),
                         {},
                         Tone::secondary,
                         {}});
    } else if (active && active->lastKnownPath) {
        items.push_back({Kind::lastKnownPath, *active->lastKnownPath, {}, Tone::tertiary, {}});
    }
    const QString notice = QStringLiteral("exclamationmark.circle");
    if (note) {
        items.push_back({Kind::replacementNote, note->text(language), notice, Tone::orange, {}});
    }
    // The optional holds the rate that differs, so its presence is itself the warning. A 24 fps
    // slot in a 25 fps timeline reads "24 fps in a 25 fps timeline".
    if (diagnostics.mismatchedFrameRate) {
        items.push_back(
            {Kind::mismatchedFrameRate,
             diagnostics.mismatchedFrameRate->shortName() + QStringLiteral(" fps in a ") +
                 timeline.frameRate.shortName() + QStringLiteral(" fps timeline"),
             notice, Tone::orange,
             textIn(language,
                    "Resolved through seconds, so it lands in the right place — but frame accuracy "
                    "inside this slot is not guaranteed.",
                    "Разрешается через секунды и встаёт на место — но покадровая точность внутри "
                    "этого слота не гарантируется.")});
    }
    if (!diagnostics.overlappingItemIDs.empty()) {
        items.push_back({Kind::overlap,
                         overlapDescription(diagnostics, timeline, language),
                         QStringLiteral("arrow.triangle.merge"),
                         Tone::orange,
                         {}});
    }
    if (diagnostics.hasInvalidStartTimecode) {
        items.push_back({Kind::invalidStartTimecode,
                         textIn(language, "Invalid Start TC", "Неверный Start TC"),
                         QStringLiteral("exclamationmark.triangle"),
                         Tone::red,
                         {}});
    }
    return items;
}

// Lists the titles in the order of the ids, separated by commas: two overlaps read "Overlaps A,
// B".
QString SlotListPresentation::overlapDescription(const TimelineItemDiagnostics& diagnostics,
                                                 const VideoTimeline& timeline,
                                                 AppLanguage language) {
    QStringList names;
    for (const QUuid& id : diagnostics.overlappingItemIDs) {
        const std::optional<size_t> index = timeline.index(id);
        // An id the timeline does not hold is skipped, and the check has to come before the index
        // is used.
        if (!index) {
            continue;
        }
        names << timeline.items[*index].title();
    }
    return textIn(language, "Overlaps ", "Перекрывается с ") + names.join(QStringLiteral(", "));
}
