// Asks for a higher priority from a thread of its own, the way a movie decoder does, and
// prints "tid=N" and the outcome's log line, e.g. "decoder priority nice=-10 via=rtkit".
// The tests start it with DBUS_SYSTEM_BUS_ADDRESS pointing at a bus of their own, since a
// process looks for the system bus once.
#include "Platform/ThreadPriority.h"

#include <QCoreApplication>
#include <cstdio>
#include <thread>
#include <unistd.h>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    std::thread thread([] {
        const ThreadPriority::Outcome outcome = ThreadPriority::raiseCurrentThread();
        std::printf("tid=%d %s\n", static_cast<int>(gettid()),
                    outcome.logLine(QStringLiteral("decoder")).toUtf8().constData());
    });
    thread.join();
    return 0;
}
