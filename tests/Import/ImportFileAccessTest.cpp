/*
 * Checks that access to imported files is opened and closed in balance. The holder under test
 * receives a set of platform calls in which start and stop write to a log, and each test compares
 * that log with the exact sequence expected. Scopes can end by replacement, by an explicit end, by
 * ending all, or by destruction of the holder, and a scope that was opened must be stopped once
 * whichever comes first.
 */
#include "Import/ImportFileAccess.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// The platform's access calls, answering as told and writing down every start and stop.
struct ScopeLog {
    std::vector<QString> events;
    // Read at the moment of each start, so it can be changed after calls() has been taken.
    bool grants = true;

    FileBookmark::Calls calls() {
        // Starts from the real calls and replaces just the start and the stop. Both capture this,
        // so the log must outlive the holder, whose destructor may still write a stop.
        FileBookmark::Calls calls = FileBookmark::system();
        calls.startAccessing = [this](const QString& path) {
            events.push_back("start " + path);
            return grants;
        };
        calls.stopAccessing = [this](const QString& path) { events.push_back("stop " + path); };
        return calls;
    }
};

QUrl file(const char* name) {
    return QUrl::fromLocalFile(QStringLiteral("/media/") + QLatin1String(name));
}

} // namespace

TEST(ImportFileAccessTest, EveryOwnedScopeIsStoppedExactlyOnce) {
    ScopeLog log;
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    const QUuid c = QUuid::createUuid();
    {
        // Kept in an inner block so that the destructor has run before the log is compared.
        ImportFileAccess access(log.calls());
        access.beginAccess(file("a1.mov"), a);
        // Replaced: the first scope goes before the second opens.
        access.beginAccess(file("a2.mov"), a);
        access.beginAccess(file("b.mov"), b);
        access.endAccess(b);
        // A second end for the same id, and an end for an id never begun, must add no event.
        access.endAccess(b);
        access.endAccess(QUuid::createUuid());
        access.beginAccess(file("c.mov"), c);
        EXPECT_EQ(access.heldCount(), 2U);
        // Released while a and c are held.
    }
    // The ids are random, so either a or c may come first at release, and the expected order is
    // worked out from the ids.
    EXPECT_EQ(log.events, (std::vector<QString>{
                              "start /media/a1.mov", "stop /media/a1.mov", "start /media/a2.mov",
                              "start /media/b.mov", "stop /media/b.mov", "start /media/c.mov",
                              // Release goes in the holder's own order; both once.
                              a < c ? "stop /media/a2.mov" : "stop /media/c.mov",
                              a < c ? "stop /media/c.mov" : "stop /media/a2.mov"}));
}

TEST(ImportFileAccessTest, EndingAllLeavesNothingForASecondEndOrTheRelease) {
    ScopeLog log;
    auto access = std::make_unique<ImportFileAccess>(log.calls());
    access->beginAccess(file("a.mov"), QUuid::createUuid());
    access->endAllAccess();
    access->endAllAccess();
    // Destroys the holder after everything was ended, so the destructor has nothing left to stop.
    access.reset();
    EXPECT_EQ(log.events, (std::vector<QString>{"start /media/a.mov", "stop /media/a.mov"}));
}

TEST(ImportFileAccessTest, AccessThatWasNotGrantedIsKeptButNeverStopped) {
    ScopeLog log;
    log.grants = false;
    const QUuid row = QUuid::createUuid();
    {
        ImportFileAccess access(log.calls());
        access.beginAccess(file("a.mov"), row);
        // A refused start still leaves the row held, so holding a row is no proof that access was
        // granted.
        EXPECT_TRUE(access.holds(row));
        // Replacing the refused scope logs another start but no stop before it.
        access.beginAccess(file("a.mov"), row);
        access.endAllAccess();
        EXPECT_FALSE(access.holds(row));
        // Left held on purpose, so that the destructor also meets a scope that was not granted.
        access.beginAccess(file("b.mov"), QUuid::createUuid());
    }
    EXPECT_EQ(log.events, (std::vector<QString>{"start /media/a.mov", "start /media/a.mov",
                                                "start /media/b.mov"}));
}
