/*
 * Brings movie files into the timeline, either as new slots or as further versions of an existing
 * slot. A file panel's answer is queued to the model's event loop before it is acted on. Several
 * files open the import planner, as does one file opened while the timeline has items; a single
 * file for an empty timeline or for a given slot is added directly. The direct way checks the
 * extension, makes a bookmark, builds a version and edits the timeline, and only then announces
 * the change and starts inspection by version ID.
 */
#include "Model/AppModel.h"

#include "Diagnostics/LogLine.h"
#include "Model/PanelsAndAlerts.h"
#include "Platform/FileNameOrder.h"
#include "Platform/UuidText.h"
#include "Playback/VideoFileSupport.h"

#include <QDateTime>
#include <QMetaObject>
#include <QPointer>
#include <QUuid>

// ---------------------------------------------------------------- adding movies

VideoOpenPanel AppModel::videoOpenPanel(AppLanguage language, bool allowsMultipleSelection) {
    return VideoOpenPanel::make(language, allowsMultipleSelection);
}

void AppModel::chooseVideo(AppLanguage language) {
    // The panel may answer after the model is gone. The QPointer then reads null, where a captured
    // this would dangle.
    const QPointer<AppModel> model(this);
    m_panels.beginVideoOpenPanel(videoOpenPanel(language, true), [model](const QStringList& paths) {
        if (!model) {
            return;
        }
        // Queued, so the paths are opened from the event loop after the panel's callback has
        // returned. The model is tested again there, because time passes in between.
        QMetaObject::invokeMethod(
            model.data(),
            [model, paths] {
                if (model) {
                    // The language is read when the paths are opened, so a change made while the
                    // panel was up counts; the parameter only words the panel.
                    model->openVideos(paths, model->currentLanguage());
                }
            },
            Qt::QueuedConnection);
    });
}

void AppModel::openVideos(const QStringList& paths, AppLanguage language) {
    // One path and no items goes to appendVideos; one path and one item, or two paths, goes to the
    // planner. An empty list also falls through to appendVideos, which then changes nothing.
    if (paths.size() >= 2 || (paths.size() == 1 && !m_timelineEditor->timeline().items.empty())) {
        openImportPlanner(paths, std::nullopt, language);
        return;
    }
    appendVideos(paths);
}

// Adds one slot per accepted file, in file name order. The list is taken by value because the sort
// reorders it.
void AppModel::appendVideos(QStringList paths) {
    FileNameOrder::sort(paths);
    std::vector<QUuid> added;
    for (const QString& path : paths) {
        if (!VideoFileSupport::isMovieFilePath(path)) {
            log([&] {
                return LogLine("media rejected")
                    .field("path", path)
                    .field("reason", "unsupported file extension");
            });
            showUnsupportedVideo(unsupportedMediaReason);
            // A refused file skips only itself; the files after it are still added.
            continue;
        }
        const auto bookmark = SecurityScopedVideoStore::makeBookmark(path, m_bookmarkCalls);
        if (!bookmark) {
            log([&] { return LogLine("bookmark creation failed").field("path", path); });
            continue;
        }
        // Asked anew for each file, since the loop itself fills the timeline. With two files and
        // no items it is false for the first, which starts at the text in m_videoStartTCText, and
        // true for the second, which gets a default start and awaits automatic placement.
        const bool joinsOthers = !m_timelineEditor->timeline().items.empty();
        const QString start =
            joinsOthers
                ? m_timelineEditor->timeline().defaultStartTimecodeForNewSlot(m_videoStartTCText)
                : m_videoStartTCText;
        const PictureVersion version =
            PictureVersion::forMovieFile(path, bookmark->data, bookmark->usesSecurityScope);
        PictureSlot slot = PictureSlot::make(std::nullopt, std::nullopt, start, true,
                                             /*isStartTimecodeAutomatic=*/joinsOthers,
                                             /*awaitsAutomaticPlacement=*/joinsOthers, {version});
        // The IDs are copied out here because the slot is moved into the timeline below.
        const QUuid slotID = slot.id;
        for (const PictureVersion& v : slot.versions) {
            added.push_back(v.id);
        }
        m_timelineEditor->editTimeline(
            [&](VideoTimeline& timeline) { timeline.items.push_back(std::move(slot)); });
        log([&] {
            return LogLine("timeline slot added")
                .field("id", uuidText(slotID))
                .field("file", version.displayName)
                .field("start_TC", start)
                .field("slots", m_timelineEditor->timeline().items.size());
        });
    }
    // When every file was refused the timeline is untouched, so nothing is persisted or marked as
    // changed.
    if (added.empty()) {
        return;
    }
    // Called once after the loop, so three added files ask for one persist, not three.
    m_timelineEditor->timelineDidChange(/*persist=*/true, /*marksProjectChanged=*/true);
    inspectAll(added);
}

// Several files for one slot need the planner to sort them out; a single one is added at once, and
// an empty list does nothing.
void AppModel::addPictureVersions(const QUuid& toSlot, const QStringList& from,
                                  AppLanguage language) {
    if (from.size() >= 2) {
        openImportPlanner(from, toSlot, language);
    } else if (from.size() == 1) {
        addPictureVersion(toSlot, from.front());
    }
}

void AppModel::addPictureVersion(const QUuid& toSlot, const QString& from) {
    const PictureSlot* slot = m_timelineEditor->slotWithID(toSlot);
    if (!slot) {
        return;
    }
    std::optional<PictureVersion> version = makeVersion(from, std::nullopt);
    if (!version) {
        return;
    }
    // Read before the edit: the pointer leads into the slot, whose active version may be another
    // one afterwards.
    const PictureVersion* previous = slot->activeVersion();
    std::optional<MediaTime> previousDuration;
    const bool previousKnown = previous && previous->mediaInfo;
    if (previousKnown) {
        previousDuration = previous->mediaInfo->duration;
    }
    // ID and name are copied now because the version is moved from inside the edit.
    const QUuid versionID = version->id;
    const QString file = version->displayName;
    std::optional<QUuid> addedTo;
    m_timelineEditor->editTimeline([&](VideoTimeline& timeline) {
        addedTo = timeline.addVersion(*std::move(version), toSlot);
    });
    // Without a slot that took the version, the notes, the log and the project state stay as they
    // were.
    if (!addedTo) {
        return;
    }
    // An older note on this slot no longer fits its versions. The former duration is kept under
    // the new version's ID, and only if the former version had media info.
    m_replacementDurationNotes.remove(toSlot);
    if (previousKnown) {
        m_pendingReplacementDurations.insert(versionID, previousDuration);
    }
    // Looked up again, as the pointer fetched before the edit may no longer be valid.
    const PictureSlot* changed = m_timelineEditor->slotWithID(toSlot);
    log([&] {
        const PictureVersion* compare = changed->compareVersion();
        return LogLine("slot version added")
            .field("slot", uuidText(toSlot))
            .field("version", uuidText(versionID))
            .field("file", file)
            .field("versions", changed->versions.size())
            .field("compare", compare ? uuidText(compare->id) : QStringLiteral("none"));
    });
    m_timelineEditor->timelineDidChange(/*persist=*/true, /*marksProjectChanged=*/true);
    inspect(versionID);
}

// Returns nothing on either failure, but only a refused extension is shown to the user; a failed
// bookmark is just logged.
std::optional<PictureVersion> AppModel::makeVersion(const QString& path,
                                                    const std::optional<QString>& label) {
    if (!VideoFileSupport::isMovieFilePath(path)) {
        showUnsupportedVideo(unsupportedMediaReason);
        return std::nullopt;
    }
    const auto bookmark = SecurityScopedVideoStore::makeBookmark(path, m_bookmarkCalls);
    if (!bookmark) {
        log([&] { return LogLine("bookmark creation failed").field("path", path); });
        return std::nullopt;
    }
    PictureVersion version =
        PictureVersion::forMovieFile(path, bookmark->data, bookmark->usesSecurityScope);
    version.label = label;
    version.importedAt = QDateTime::currentDateTimeUtc();
    return version;
}

void AppModel::chooseVersionForPictureSlot(AppLanguage language) {
    // Without a focused slot the panel would have no target, so it is not opened.
    if (!m_timelineEditor->focusedSlotID()) {
        return;
    }
    const QPointer<AppModel> model(this);
    m_panels.beginVideoOpenPanel(
        videoOpenPanel(language, true), [model, language](const QStringList& paths) {
            if (!model) {
                return;
            }
            QMetaObject::invokeMethod(
                model.data(),
                [model, paths, language] {
                    // The focus may have moved while the panel was open.
                    const auto focused =
                        model ? model->m_timelineEditor->focusedSlotID() : std::nullopt;
                    // The files go to the slot focused now, not the one focused when the panel
                    // opened: if focus went from A to B, B gets them. If no slot has focus any
                    // more, they are dropped.
                    if (focused && !paths.isEmpty()) {
                        model->addPictureVersions(*focused, paths, language);
                    }
                },
                Qt::QueuedConnection);
        });
}

// Picks one file and passes its path to the callback from the event loop. The callback is not run
// for an empty answer or once the model is gone, so callers may capture this.
void AppModel::chooseVideoFile(AppLanguage language,
                               std::function<void(const QString& path)> then) {
    const QPointer<AppModel> model(this);
    m_panels.beginVideoOpenPanel(videoOpenPanel(language, false),
                                 [model, then = std::move(then)](const QStringList& paths) {
                                     if (!model || paths.isEmpty()) {
                                         return;
                                     }
                                     QMetaObject::invokeMethod(
                                         model.data(),
                                         [model, then, path = paths.front()] {
                                             if (model) {
                                                 then(path);
                                             }
                                         },
                                         Qt::QueuedConnection);
                                 });
}

void AppModel::chooseFileForSlot(const QUuid& slotID, AppLanguage language) {
    // The slot is held by ID, so if it was removed while the panel was open, addPictureVersion
    // finds none and returns.
    chooseVideoFile(language,
                    [this, slotID](const QString& path) { addPictureVersion(slotID, path); });
}

void AppModel::chooseFileForVersion(const QUuid& versionID, AppLanguage language) {
    // The picked path goes straight to the editor, which does the replacing; makeVersion and the
    // planner play no part here.
    chooseVideoFile(language, [this, versionID](const QString& path) {
        m_timelineEditor->replaceVersion(versionID, path);
    });
}
