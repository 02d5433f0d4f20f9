#pragma once

#include "Model/ReplacementDurationNote.h"
#include "Platform/AppLanguage.h"
#include "Timeline/TimelineItemDiagnostics.h"
#include "UI/SlotParts/SlotListDragState.h"

#include <QLocale>
#include <QSet>
#include <QString>
#include <QUuid>
#include <optional>
#include <vector>

struct FrameRate;
struct PictureSlot;
struct PictureVersion;
struct VideoTimeline;

// What the slot list shows of the timeline, as plain values: heights, texts, marks, menus and
// the reference line of a slot. The list, its pockets and its version rows all draw on it.
struct SlotListPresentation {
    SlotListPresentation() = delete;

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

    // The list's height grows with its slots up to this, then it scrolls.
    static constexpr double maximumListHeight = 620;

    // 120 without slots; else 12, 54 a slot, 23 a version and 32 more for each expanded slot of
    // two or more versions, and 38, at most 620.
    static double popoverHeight(const VideoTimeline& timeline, const QSet<QUuid>& collapsed);
    // The merge band: the middle 40 % of a measured pocket, both ends excluded.
    static bool isInsideThePocket(std::optional<double> height, double y);
    // "Timeline  25 fps".
    static QString rateLabel(const FrameRate& rate, AppLanguage language);
    // The slot's last frame, both ends inclusive; "—:—:—:—" when it is unknown or past 100 hours.
    static QString endTimecodeText(const PictureSlot& slot, const FrameRate& rate);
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
};
