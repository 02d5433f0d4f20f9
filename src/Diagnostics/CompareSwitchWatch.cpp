/*
 * Keeps a sliding list of recent switches. Each call drops the entries that have aged out, appends
 * the new one and, once at least three remain, words the whole list as one line of text.
 */
#include "Diagnostics/CompareSwitchWatch.h"

#include <algorithm>

std::optional<QString> CompareSwitchWatch::record(const QString& origin,
                                                  uint64_t uptimeNanoseconds) {
    const uint64_t now = uptimeNanoseconds;
    // An entry exactly half a second old still counts. A time from before an entry
    // (a clock that went back) keeps the entry.
    std::erase_if(m_recent, [now](const Entry& entry) {
        // The first test guards the unsigned subtraction: for an entry later than now it would
        // wrap to a huge number and erase the entry.
        return now > entry.uptimeNanoseconds && now - entry.uptimeNanoseconds > windowNanoseconds;
    });
    m_recent.push_back({origin, now});
    // Reporting does not empty the list, so a fourth switch inside the window gives a second
    // report that names all four.
    if (m_recent.size() < 3) {
        return std::nullopt;
    }
    const uint64_t first = m_recent.front().uptimeNanoseconds;
    QString report = QStringLiteral("compare switch burst — ") + QString::number(m_recent.size()) +
                     QStringLiteral(" switches in ") +
                     QString::number(windowNanoseconds / 1'000'000) + QStringLiteral(" ms: ");
    for (std::size_t i = 0; i < m_recent.size(); ++i) {
        const Entry& entry = m_recent[i];
        // Signed, because after a clock that went back an entry can be earlier than the first: 400
        // ms against 900 ms reads -500.
        const int64_t offsetMilliseconds =
            (static_cast<int64_t>(entry.uptimeNanoseconds) - static_cast<int64_t>(first)) /
            1'000'000;
        if (i > 0) {
            report += QStringLiteral(", ");
        }
        report += QStringLiteral("origin=") + entry.origin + QStringLiteral(" at +") +
                  QString::number(offsetMilliseconds) + QStringLiteral(" ms");
    }
    return report;
}
