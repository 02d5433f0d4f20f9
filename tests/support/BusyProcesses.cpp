// Included by its own folder so that benchmarks can build it in as well.
#include "BusyProcesses.h"

#include <csignal>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

BusyProcesses::BusyProcesses(int count) {
    if (count <= 0) {
        cpu_set_t cores;
        CPU_ZERO(&cores);
        // The default follows this process's affinity mask, not the machine: pinned to 2 of 8
        // cores, it starts 2 loops. An unreadable mask gives 1.
        count = sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 1;
    }
    for (int i = 0; i < count; ++i) {
        char shell[] = "sh";
        char option[] = "-c";
        char loop[] = "while :; do :; done";
        char* arguments[] = {shell, option, loop, nullptr};
        pid_t child = -1;
        // A failed spawn is skipped, so count() can be below the number asked for.
        if (posix_spawnp(&child, "sh", nullptr, nullptr, arguments, environ) == 0) {
            m_children.push_back(child);
        }
    }
}

BusyProcesses::~BusyProcesses() {
    for (const pid_t child : m_children) {
        ::kill(child, SIGKILL);
    }
    // Collects each killed child, which would otherwise stay behind as a zombie.
    for (const pid_t child : m_children) {
        ::waitpid(child, nullptr, 0);
    }
}
