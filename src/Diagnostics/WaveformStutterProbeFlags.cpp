/*
 * Turns a set of flag bits into readable text for a log line.
 */
#include "Diagnostics/WaveformStutterProbeFlags.h"

#include <array>
#include <utility>

QString WaveformStutterProbeFlags::text() const {
    static constexpr std::array<std::pair<uint32_t, const char*>, 7> names{{
        {1, "install"},
        {2, "remove"},
        {4, "request"},
        {8, "range"},
        {16, "configure"},
        {32, "reset"},
        {64, "delivery"},
    }};
    QString joined;
    // A raw value of 80 is 16 + 64 and gives "configure+delivery"; 128 alone matches no entry and
    // gives "-".
    for (const auto& [bit, name] : names) {
        if ((rawValue & bit) != 0) {
            if (!joined.isEmpty()) {
                joined += QLatin1Char('+');
            }
            joined += QLatin1String(name);
        }
    }
    return joined.isEmpty() ? QStringLiteral("-") : joined;
}
