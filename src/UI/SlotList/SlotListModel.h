#pragma once

#include "Platform/AppLanguage.h"

#include <QStringList>
#include <QUuid>
#include <memory>
#include <vector>

class MovieIntakeService;
class TimelineEditorService;
struct VideoTimeline;

// The operations of the timeline editor and the movie intake that the slot list's drops carry
// out, and the timeline they read. Every change runs the timeline editor's timeline-change step.
class SlotListModel {
public:
    virtual ~SlotListModel();

    virtual const VideoTimeline& timeline() const = 0;
    // The destination is an offset in the list before the move.
    virtual void moveSlots(const std::vector<int>& fromOffsets, int toOffset) = 0;
    virtual bool mergeSlot(const QUuid& sourceSlotID, const QUuid& into) = 0;
    virtual bool moveVersion(const QUuid& versionID, const QUuid& toSlot) = 0;
    virtual bool extractVersion(const QUuid& versionID) = 0;
    virtual void addPictureVersions(const QUuid& toSlot, const QStringList& paths,
                                    AppLanguage language) = 0;

    // The services' own operations; both must outlive the result.
    static std::unique_ptr<SlotListModel> over(TimelineEditorService& timelineEditor,
                                               MovieIntakeService& movieIntake);
};
