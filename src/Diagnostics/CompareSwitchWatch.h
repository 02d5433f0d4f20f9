#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// Notices bursts of A/B compare switches (three or more within half a second, which
// show as flicker on the picture) and describes them for the diagnostics log with
// the origin of each switch. Times are host-clock nanoseconds, so the offsets in the
// text are exact whole milliseconds.
class CompareSwitchWatch {
public:
    struct Entry {
        QString origin;
        uint64_t uptimeNanoseconds = 0;
        bool operator==(const Entry&) const = default;
    };

    static constexpr uint64_t windowNanoseconds = 500'000'000;

    // One switch from the given origin ("hud_button", "menu", "slot_list",
    // "debug_command", "version_list") at the given host time. Gives the report text
    // when this switch completes a burst, else none.
    std::optional<QString> record(const QString& origin, uint64_t uptimeNanoseconds);

    // The switches of the last half second, oldest first.
    const std::vector<Entry>& recent() const { return m_recent; }

private:
    std::vector<Entry> m_recent;
};
