/*
 * Moves the shown frame along a queue of rendered frames as the item clock passes their start
 * times, and decides which queued frames survive a start or stop. startPresenting stores the
 * anchor by which frameAtHostTime turns host times into item times, until stopPresenting ends
 * that. Frames must be queued in increasing time order, since advancing looks only at the front.
 */
#include "Platform/Movie/FramePresentationQueue.h"

#include <algorithm>

namespace {

MediaTime endOf(const VideoFrame& frame) {
    return MediaTime::add(frame.time, frame.duration);
}

} // namespace

void FramePresentationQueue::reset() {
    m_shown.reset();
    m_queued.clear();
    m_presentingPlayback = false;
    m_lastFrameOfMovie.reset();
}

void FramePresentationQueue::showAlone(Frame frame) {
    m_shown = std::move(frame);
    m_queued.clear();
}

bool FramePresentationQueue::showQueuedFrameAt(MediaTime time) {
    const auto queued = std::find_if(m_queued.begin(), m_queued.end(), [&](const Frame& frame) {
        return MediaTime::compare(frame->time, time) == 0;
    });
    if (queued == m_queued.end()) {
        return false;
    }
    // Shared before the erase, which removes this entry too: with 40, 80 and 120 queued, asking
    // for 80 leaves only 120.
    m_shown = *queued;
    m_queued.erase(m_queued.begin(), std::next(queued));
    return true;
}

void FramePresentationQueue::advance(MediaTime itemTime) {
    while (!m_queued.empty() && MediaTime::compare(m_queued.front()->time, itemTime) <= 0) {
        m_shown = std::move(m_queued.front());
        m_queued.pop_front();
    }
}

void FramePresentationQueue::startPresenting(const PlaybackAnchor& anchor) {
    if (!servesStartAt(anchor.itemTime)) {
        m_queued.clear();
    }
    m_presentingPlayback = true;
    m_presentAnchor = anchor;
}

MediaTime FramePresentationQueue::stopPresenting(MediaTime itemTime) {
    // Catches up first, so that the checks below judge the frame reached at the stop.
    advance(itemTime);
    if (!followsShownFrame()) {
        m_queued.clear();
    }
    m_presentingPlayback = false;
    // A frame's end is exclusive: one from 40 lasting 40 does not span 80, so a stop there reports
    // 40.
    if (m_shown && (MediaTime::compare(itemTime, m_shown->time) < 0 ||
                    MediaTime::compare(endOf(*m_shown), itemTime) <= 0)) {
        return m_shown->time;
    }
    return itemTime;
}

FramePresentationQueue::Frame FramePresentationQueue::frameAtHostTime(uint64_t hostTimeNanoseconds,
                                                                      bool* movedOn) {
    *movedOn = false;
    if (m_presentingPlayback) {
        const size_t before = m_queued.size();
        advance(m_presentAnchor.itemTimeAt(hostTimeNanoseconds));
        *movedOn = m_queued.size() != before;
    }
    return m_shown;
}

MediaTime FramePresentationQueue::pictureTimeAt(MediaTime itemTime, MediaTime itemEnd) const {
    // The frame the queue shows then: the last one whose time has come. A shown frame that starts
    // later was moved on to after that moment, when nothing says the picture was late.
    Frame at;
    if (m_shown && MediaTime::compare(m_shown->time, itemTime) <= 0) {
        at = m_shown;
        for (const Frame& frame : m_queued) {
            if (MediaTime::compare(frame->time, itemTime) > 0) {
                break;
            }
            at = frame;
        }
    }
    // The null test must come first, as endOf dereferences the frame. With frames at 0 and 40,
    // each lasting 40, time 100 gives 40, but an item ending at 80 gives 100.
    if (!at || MediaTime::compare(itemTime, endOf(*at)) < 0 || isLastFrameOfMovie(at) ||
        (itemEnd.isNumeric() && MediaTime::compare(endOf(*at), itemEnd) >= 0)) {
        return itemTime;
    }
    return at->time;
}

bool FramePresentationQueue::followsShownFrame() const {
    Frame previous = m_shown;
    for (const Frame& frame : m_queued) {
        // Ends and starts must match exactly; an empty queue passes, queued frames with nothing
        // shown do not.
        if (!previous || MediaTime::compare(frame->time, endOf(*previous)) != 0) {
            return false;
        }
        previous = frame;
    }
    return true;
}

bool FramePresentationQueue::servesStartAt(MediaTime itemTime) const {
    return m_shown && !m_queued.empty() && MediaTime::compare(m_shown->time, itemTime) <= 0 &&
           MediaTime::compare(itemTime, endOf(*m_queued.back())) < 0;
}
