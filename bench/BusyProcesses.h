#pragma once

// Busy processes beside a benchmark: each spins on a core until the object goes, the load a
// mixing room's DAW and plug-ins put on the machine.

#include <benchmark/benchmark.h>

#include <csignal>
#include <sched.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

class BusyProcesses {
public:
    // With `confine`, they share cores 0 and 1.
    BusyProcesses(int count, bool confine) {
        for (int i = 0; i < count; ++i) {
            const pid_t child = ::fork();
            if (child == 0) {
                if (confine) {
                    cpu_set_t cores;
                    CPU_ZERO(&cores);
                    CPU_SET(0, &cores);
                    CPU_SET(1, &cores);
                    sched_setaffinity(0, sizeof cores, &cores);
                }
                for (;;) {
                    benchmark::DoNotOptimize(m_children);
                }
            }
            if (child > 0) {
                m_children.push_back(child);
            }
        }
    }
    ~BusyProcesses() {
        for (pid_t child : m_children) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
    }
    BusyProcesses(const BusyProcesses&) = delete;
    BusyProcesses& operator=(const BusyProcesses&) = delete;

    // The cores this process may run on: one busy process each loads them all.
    static int coresOfThisProcess() {
        cpu_set_t cores;
        CPU_ZERO(&cores);
        return sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 1;
    }

private:
    std::vector<pid_t> m_children;
};
