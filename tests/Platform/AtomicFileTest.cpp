#include "Platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(AtomicFileTest, AStagedFileReplacesTheTargetOnlyWhenCommitted) {
    QTemporaryDir dir;
    const QString target = dir.filePath("cut.txt");
    const QString temporary = dir.filePath(".cut.txt.writing");
    ASSERT_TRUE(AtomicFile::write(target, "old").has_value());

    {
        auto dropped = AtomicFile::stage(target, temporary, "dropped");
        ASSERT_TRUE(dropped.has_value());
        EXPECT_EQ(contents(temporary), "dropped");
    }
    EXPECT_FALSE(QFile::exists(temporary));
    EXPECT_EQ(contents(target), "old");

    auto staged = AtomicFile::stage(target, temporary, "new");
    ASSERT_TRUE(staged.has_value());
    EXPECT_TRUE(staged->commit().has_value());
    EXPECT_EQ(contents(target), "new");
    EXPECT_FALSE(QFile::exists(temporary));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"cut.txt"});
}

TEST(AtomicFileTest, StagingInAMissingFolderNamesTheStepAndTheReason) {
    QTemporaryDir dir;
    const auto staged = AtomicFile::stage(dir.filePath("gone/cut.txt"),
                                          dir.filePath("gone/.cut.txt.writing"), "bytes");
    ASSERT_FALSE(staged.has_value());
    EXPECT_EQ(staged.error(),
              (AtomicFile::Failure{AtomicFile::Failure::Step::creatingTemporaryFile, ENOENT}));
}

// A file reached through a link (absolute, relative, or a link to a link) is replaced where it
// lies; the links stay links. A link that leads nowhere is refused and nothing is written.
TEST(AtomicFileTest, AWriteThroughALinkReplacesTheLinkedFileAndKeepsTheLink) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("real"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("links"));
    const QString target = dir.filePath("real/settings.plist");
    const auto link = [&](const QString& name, const QString& text) {
        const QString path = dir.filePath("links/" + name);
        EXPECT_EQ(
            ::symlink(QFile::encodeName(text).constData(), QFile::encodeName(path).constData()), 0);
        return path;
    };
    const QString absolute = link("absolute", target);
    const QString relative = link("relative", "../real/settings.plist");
    const QString chained = link("chained", "relative");
    const QString dangling = link("dangling", "../real/missing.plist");
    const QStringList links{"absolute", "chained", "dangling", "relative"};

    for (const QString& path : {absolute, relative, chained}) {
        SCOPED_TRACE(path.toStdString());
        ASSERT_TRUE(AtomicFile::write(target, "old").has_value());
        const auto written = AtomicFile::write(path, "new " + path.toUtf8());
        ASSERT_TRUE(written.has_value()) << written.error().toStdString();
        EXPECT_EQ(contents(target), "new " + path.toUtf8());
        EXPECT_TRUE(QFileInfo(path).isSymLink());
        EXPECT_EQ(
            QDir(dir.filePath("links"))
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            links);
        EXPECT_EQ(
            QDir(dir.filePath("real"))
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList{"settings.plist"});
    }
    EXPECT_EQ(AtomicFile::finalTarget(chained), QFileInfo(target).canonicalFilePath());
    EXPECT_EQ(AtomicFile::finalTarget(target), target);

    const auto refused = AtomicFile::write(dangling, "bytes");
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().startsWith("following the link: "))
        << refused.error().toStdString();
    EXPECT_EQ(AtomicFile::finalTarget(dangling).error(),
              (AtomicFile::Failure{AtomicFile::Failure::Step::followingLink, ENOENT}));
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("real/missing.plist")));

    // Asked to, a link whose file is not there yet (through a link to it as well) leads to the
    // file it names; links in a circle do not.
    const QString toDangling = link("to-dangling", "dangling");
    const QString circle = link("circle", "circle");
    const auto make = AtomicFile::LinkToNothing::makeTheNamedFile;
    const QString named = QFileInfo(dir.filePath("real")).canonicalFilePath() + "/missing.plist";
    EXPECT_EQ(AtomicFile::finalTarget(dangling, make), named);
    EXPECT_EQ(AtomicFile::finalTarget(toDangling, make), named);
    EXPECT_EQ(AtomicFile::finalTarget(circle, make).error(),
              (AtomicFile::Failure{AtomicFile::Failure::Step::followingLink, ELOOP}));
    EXPECT_EQ(AtomicFile::finalTarget(chained, make), QFileInfo(target).canonicalFilePath());
}

// A replaced file keeps the permissions the user gave it, read-only included, whichever writer
// replaces it and whether it is reached through a link. A file the whole-file writer makes new is
// the owner's alone; a staged one (a project saved under a new name) is made as any other
// document is.
TEST(AtomicFileTest, AReplacedFileKeepsItsPermissionsAndANewOneIsPrivate) {
    QTemporaryDir dir;
    const auto modeOf = [](const QString& path) {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777
                                                                       : mode_t{0};
    };
    const QString target = dir.filePath("settings.plist");
    const QString link = dir.filePath("link.plist");
    ASSERT_EQ(::symlink("settings.plist", QFile::encodeName(link).constData()), 0);
    const auto writeWhole = [](const QString& path, const QByteArray& bytes) {
        return AtomicFile::write(path, bytes).has_value();
    };
    const auto stageAndCommit = [&](const QString& path, const QByteArray& bytes) {
        const auto final = AtomicFile::finalTarget(path);
        auto staged = final ? AtomicFile::stage(*final, dir.filePath(".writing"), bytes)
                            : std::unexpected(final.error());
        return staged && staged->commit().has_value();
    };
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const struct {
        const char* writer;
        std::function<bool(const QString&, const QByteArray&)> write;
        mode_t newFileMode;
    } writers[] = {{"whole-file write", writeWhole, 0600},
                   {"staged write", stageAndCommit, static_cast<mode_t>(0666 & ~mask)}};

    for (const auto& writer : writers) {
        for (const QString& path : {target, link}) {
            for (const mode_t mode : {mode_t{0644}, mode_t{0640}, mode_t{0444}}) {
                SCOPED_TRACE(std::string(writer.writer) + " " + path.toStdString() + " mode " +
                             QString::number(mode, 8).toStdString());
                QFile::remove(target);
                ASSERT_TRUE(writer.write(target, "old"));
                EXPECT_EQ(modeOf(target), writer.newFileMode);
                ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), mode), 0);
                ASSERT_TRUE(writer.write(path, "new"));
                EXPECT_EQ(contents(target), "new");
                EXPECT_EQ(modeOf(target), mode);
                EXPECT_TRUE(QFileInfo(link).isSymLink());
            }
        }
    }
}

// A write that holds its target keeps another writer of it waiting for the whole patience, never
// a moment less, whatever fraction of a millisecond the wait begins at; then the waiting writer
// is told so, and writes nothing. The patience is a table of short ones, so that the wait ends
// on every side of a millisecond.
TEST(AtomicFileTest, AWriterWaitsTheWholePatienceForAnotherThatHoldsTheFile) {
    QTemporaryDir dir;
    const QString target = dir.filePath("held.orsan");
    ASSERT_TRUE(AtomicFile::write(target, "first").has_value());
    auto holding = AtomicFile::holdTarget(target, AtomicFile::writerPatience);
    ASSERT_TRUE(holding.has_value());

    for (int patience = 1; patience <= 40; ++patience) {
        const auto started = std::chrono::steady_clock::now();
        const auto waiting = AtomicFile::holdTarget(target, std::chrono::milliseconds(patience));
        const auto waited = std::chrono::steady_clock::now() - started;
        ASSERT_FALSE(waiting.has_value()) << patience << " ms";
        EXPECT_EQ(waiting.error(),
                  (AtomicFile::Failure{AtomicFile::Failure::Step::waitingForWriter, EWOULDBLOCK}))
            << patience << " ms";
        EXPECT_GE(waited, std::chrono::milliseconds(patience)) << patience << " ms";
    }
    EXPECT_EQ(contents(target), "first");
}

// A program that takes no turns may clear the temporary name while a write waits to commit, put
// its own file there, or replace or write the target while a write in place goes on. A commit
// renames only the file it made and says failed where that file is gone, and a write in place
// says failed where the target does not hold its content whole at its end, the complete content
// kept beside; the other program's file is never taken for the write's, nor removed.
TEST(AtomicFileTest, ACommitRenamesOnlyTheFileItMadeAndSaysWhereItWasWrittenOver) {
    using Step = AtomicFile::Failure::Step;
    enum class Meddling { temporaryRemoved, temporaryReplaced, targetReplaced, targetWrittenInto };
    const struct {
        const char* name;
        Meddling meddling;
        bool inPlace;
    } rows[] = {
        {"the temporary file removed", Meddling::temporaryRemoved, false},
        {"another file put at the temporary name", Meddling::temporaryReplaced, false},
        // The copy beside a write in place only stands in for the target until it is whole.
        {"the temporary file removed, written in place", Meddling::temporaryRemoved, true},
        {"the target renamed over while written in place", Meddling::targetReplaced, true},
        {"the target written into while written in place", Meddling::targetWrittenInto, true},
    };
    const QByteArray others = "another program's content, longer than the write's own";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        const QString target = dir.filePath("cut.txt");
        const QString temporary = dir.filePath(".cut.txt.writing");
        ASSERT_TRUE(AtomicFile::write(target, "old content").has_value());
        if (row.inPlace) {
            // A file with two names is written in place.
            ASSERT_EQ(::link(QFile::encodeName(target).constData(),
                             QFile::encodeName(dir.filePath("second name.txt")).constData()),
                      0);
        }
        const auto putFile = [](const QString& path, const QByteArray& bytes) {
            QFile file(path);
            return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                   file.write(bytes) == bytes.size();
        };
        const auto meddle = [&] {
            switch (row.meddling) {
            case Meddling::temporaryRemoved:
                return ::unlink(QFile::encodeName(temporary).constData()) == 0;
            case Meddling::temporaryReplaced:
                return ::unlink(QFile::encodeName(temporary).constData()) == 0 &&
                       putFile(temporary, others);
            case Meddling::targetReplaced:
                return putFile(dir.filePath("other"), others) &&
                       ::rename(QFile::encodeName(dir.filePath("other")).constData(),
                                QFile::encodeName(target).constData()) == 0;
            case Meddling::targetWrittenInto: {
                QFile file(target);
                return file.open(QIODevice::ReadWrite) && file.write("XX") == 2;
            }
            }
            return false;
        };
        bool meddled = false;
        std::expected<void, AtomicFile::Failure> committed;
        {
            auto staged = AtomicFile::stage(target, temporary, "new",
                                            AtomicFile::WhereNotRemade::writeInPlace);
            ASSERT_TRUE(staged.has_value());
            ASSERT_EQ(staged->writesInPlace(), row.inPlace);
            const bool meddlesWithTheTarget = row.meddling == Meddling::targetReplaced ||
                                              row.meddling == Meddling::targetWrittenInto;
            if (meddlesWithTheTarget) {
                AtomicFile::setMomentObserver([&](AtomicFile::Moment moment, const QString&) {
                    if (moment == AtomicFile::Moment::targetCut && !meddled) {
                        meddled = meddle();
                    }
                });
            } else {
                meddled = meddle();
            }
            committed = staged->commit();
            AtomicFile::setMomentObserver({});
        }
        ASSERT_TRUE(meddled);
        if (row.meddling == Meddling::temporaryRemoved && row.inPlace) {
            EXPECT_TRUE(committed.has_value());
            EXPECT_EQ(contents(target), "new");
            continue;
        }
        // Each row on its own: a commit that says done ends only its row.
        EXPECT_FALSE(committed.has_value());
        if (committed) {
            continue;
        }
        switch (row.meddling) {
        case Meddling::temporaryRemoved:
            EXPECT_EQ(committed.error().step, Step::losingTemporaryFile);
            EXPECT_EQ(contents(target), "old content");
            break;
        case Meddling::temporaryReplaced:
            EXPECT_EQ(committed.error().step, Step::losingTemporaryFile);
            EXPECT_EQ(contents(target), "old content");
            EXPECT_EQ(contents(temporary), others);
            break;
        case Meddling::targetReplaced:
        case Meddling::targetWrittenInto:
            EXPECT_EQ(committed.error().step, Step::writtenOverMeanwhile);
            EXPECT_EQ(contents(temporary), "new");
            break;
        }
    }
}
