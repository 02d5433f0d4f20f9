#pragma once

#include <sys/types.h>
#include <vector>

// Processes that do nothing but spin, one per core by default, for tests that show what a
// busy machine does to real-time work. They are separate programs (a shell loop), so they
// share nothing with the test's own process; they are killed when the object goes.
class BusyProcesses {
public:
    // count 0: one per core this process may run on.
    explicit BusyProcesses(int count = 0);
    ~BusyProcesses();
    BusyProcesses(const BusyProcesses&) = delete;
    BusyProcesses& operator=(const BusyProcesses&) = delete;

    int count() const { return static_cast<int>(m_children.size()); }

private:
    std::vector<pid_t> m_children;
};
