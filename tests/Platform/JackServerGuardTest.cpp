#include "support/JackServerGuard.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <optional>
#include <unistd.h>

namespace {

std::optional<pid_t> registeredProcess(const QString& name) {
    for (const JackServerGuard::RegisteredServer& server : JackServerGuard::registeredServers()) {
        if (server.name == name) {
            return server.pid;
        }
    }
    return std::nullopt;
}

} // namespace

// A server killed outright (a test out of time) keeps its slot in JACK's registry of eight for
// the whole machine; enough of them and no JACK test starts. The next guard frees the slots of
// earlier guards' servers that are gone, and leaves a server that still runs alone, even one
// named as a guard names its servers.
TEST(JackServerGuardTest, OverJackTheNextGuardFreesTheSlotOfAKilledServerAndLeavesARunningOne) {
    QString killed;
    {
        JackServerGuard first;
        ASSERT_TRUE(first.isRunning()) << first.errorText().toStdString();
        killed = first.serverName();
        ASSERT_EQ(registeredProcess(killed), first.serverProcessId());
        ASSERT_EQ(::kill(first.serverProcessId(), SIGKILL), 0);
    }
    ASSERT_TRUE(registeredProcess(killed)) << "the killed server keeps its slot";

    const QString runningName = QStringLiteral("orsan-%1-999999-0000beef").arg(getpid());
    QProcess running;
    running.setStandardOutputFile(QProcess::nullDevice());
    running.setStandardErrorFile(QProcess::nullDevice());
    running.start(QStringLiteral("jackd"),
                  {QStringLiteral("-n"), runningName, QStringLiteral("-r"), QStringLiteral("-d"),
                   QStringLiteral("dummy"), QStringLiteral("-r"), QStringLiteral("48000"),
                   QStringLiteral("-p"), QStringLiteral("256")});
    ASSERT_TRUE(running.waitForStarted());
    ASSERT_EQ(QProcess::execute(QStringLiteral("jack_wait"),
                                {QStringLiteral("-s"), runningName, QStringLiteral("-w"),
                                 QStringLiteral("-t"), QStringLiteral("10")}),
              0);
    ASSERT_EQ(registeredProcess(runningName), static_cast<pid_t>(running.processId()));

    {
        JackServerGuard second;
        ASSERT_TRUE(second.isRunning()) << second.errorText().toStdString();
        EXPECT_FALSE(registeredProcess(killed)) << "the slot is free again";
        EXPECT_EQ(running.state(), QProcess::Running);
        EXPECT_EQ(registeredProcess(runningName), static_cast<pid_t>(running.processId()));
    }

    running.terminate();
    EXPECT_TRUE(running.waitForFinished(10'000));
    EXPECT_FALSE(registeredProcess(runningName));
}
