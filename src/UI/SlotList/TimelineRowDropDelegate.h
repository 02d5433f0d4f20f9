#pragma once

#include "Platform/AppLanguage.h"
#include "UI/SlotParts/SlotDropProposal.h"

#include <QList>
#include <QUrl>
#include <QUuid>
#include <functional>

class SlotListModel;
struct SlotListDragState;

// The drop rules of one slot's pocket in the slot list. A slot dragged over another pocket
// takes its place at once; released in the middle band of that pocket it merges into it. A
// version dropped on a pocket moves into that slot. Movie files from outside become versions of
// the slot.
class TimelineRowDropDelegate {
public:
    // Whether a vertical position in the pocket (0 at its top) is in its merge band.
    using InsideTest = std::function<bool(double y)>;
    // The language of work that follows a drop from outside, read when the drop happens.
    using LanguageReader = std::function<AppLanguage()>;

    TimelineRowDropDelegate(QUuid targetID, SlotListDragState& state, SlotListModel& model,
                            InsideTest isInsideThePocket, LanguageReader language);

    void dropEntered();
    SlotDropProposal dropUpdated(double y);
    void dropExited();
    // `fileURLs`: the URLs the drop carries (empty when it carries none). True when accepted.
    bool performDrop(double y, const QList<QUrl>& fileURLs);

private:
    QUuid m_targetID;
    SlotListDragState& m_state;
    SlotListModel& m_model;
    InsideTest m_isInsideThePocket;
    LanguageReader m_language;
};
