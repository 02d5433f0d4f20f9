/*
 * Marks each character boundary of a text once, in a table with one entry per offset and one for
 * the end, so that later queries only look up or scan it.
 */
#include "Help/GraphemeBoundaries.h"

#include <QTextBoundaryFinder>

GraphemeBoundaries::GraphemeBoundaries(const QString& text)
    : m_boundary(static_cast<std::size_t>(text.size()) + 1, false) {
    m_boundary.front() = true;
    m_boundary.back() = true;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // The finder returns -1 when no boundary is left, which ends the loop, also for an empty text.
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) {
        m_boundary[static_cast<std::size_t>(at)] = true;
    }
}

bool GraphemeBoundaries::isBoundary(qsizetype offset) const {
    return offset >= 0 && static_cast<std::size_t>(offset) < m_boundary.size() &&
           m_boundary[static_cast<std::size_t>(offset)];
}

qsizetype GraphemeBoundaries::next(qsizetype offset) const {
    const auto end = static_cast<qsizetype>(m_boundary.size()) - 1;
    qsizetype at = offset + 1;
    while (at < end && !m_boundary[static_cast<std::size_t>(at)]) {
        ++at;
    }
    return std::min(at, end);
}

qsizetype GraphemeBoundaries::previous(qsizetype offset) const {
    qsizetype at = offset - 1;
    while (at > 0 && !m_boundary[static_cast<std::size_t>(at)]) {
        --at;
    }
    // An offset of 0 gives -1 before this and so stays at 0.
    return std::max<qsizetype>(at, 0);
}
