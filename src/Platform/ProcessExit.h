#pragma once

// How the program ends once its work is saved.
//
// A process has ended for whoever waits on it (the desktop, a launcher, a later launch) only
// when the last of its threads is gone, and the kernel frees the whole address space in that
// last thread. A thread that runs at a low priority (the low-priority task pool's, a library's
// background writer) gets almost no processor on a busy machine: when it is the one left to
// free the memory, the program lingers for seconds after its windows went. So the end hands
// the address space to a helper process that shares it and frees it after the program has
// gone: every thread of the program then leaves at once, whatever its priority.
class ProcessExit {
public:
    // Writes what the standard streams still buffer and ends the process with the code. No
    // destructor or exit handler runs: whatever must outlast the process is written before.
    [[noreturn]] static void now(int exitCode);
};
