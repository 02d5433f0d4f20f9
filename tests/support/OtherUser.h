#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <sys/fsuid.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

// Runs work on a thread of its own that reaches files as the user uid of the group gid, a member
// of the groups given besides, as the system judges such a user. Credentials belong to each
// thread in the kernel; the C library's setgroups would change every thread of the process, so
// the system call is made directly. Needs the superuser.
template <class Work>
auto asUser(uid_t uid, gid_t gid, const std::vector<gid_t>& groups, Work work) {
    std::optional<decltype(work())> result;
    std::thread worker([&] {
        EXPECT_EQ(::syscall(SYS_setgroups, groups.size(), groups.data()), 0);
        (void)::setfsgid(gid);
        (void)::setfsuid(uid);
        result = work();
    });
    worker.join();
    return *std::move(result);
}
