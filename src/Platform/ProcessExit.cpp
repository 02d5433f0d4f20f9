#include "Platform/ProcessExit.h"

#include <cstdio>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The helper's stack: in the address space it shares, which lasts as long as the helper.
alignas(16) char helperStack[64 * 1024];

// Runs in the helper, which shares the program's memory, and thread-local storage with the
// thread that made it, and may find any lock held for good: so system calls only. It lets go of
// the program's files at once (sockets, locks, the display connection end with the program),
// waits until every thread of the program has gone, and ends, freeing the memory.
int holdAddressSpace(void* program) {
    const auto programID = static_cast<pid_t>(reinterpret_cast<intptr_t>(program));
    ::syscall(SYS_close_range, 0U, ~0U, 0U);
    const long processFD = ::syscall(SYS_pidfd_open, programID, 0U);
    if (processFD >= 0) {
        pollfd ended{static_cast<int>(processFD), POLLIN, 0};
        // Bounded, should the program not end after all.
        const timespec longest{10, 0};
        ::syscall(SYS_ppoll, &ended, 1, &longest, nullptr, 0);
    }
    ::syscall(SYS_exit, 0);
    return 0;
}

} // namespace

void ProcessExit::now(int exitCode) {
    std::fflush(nullptr);
    // A helper that cannot be made leaves the freeing to the program's last thread.
    (void)::clone(holdAddressSpace, helperStack + sizeof helperStack, CLONE_VM | SIGCHLD,
                  reinterpret_cast<void*>(static_cast<intptr_t>(::getpid())));
    ::_exit(exitCode);
}
