// Two saves of one project at once never undo each other: whatever the moment each has reached,
// a save that reports success has its work in the file (unless a later save replaced it), one that
// cannot complete says so, every read of the file finds one whole save, and the file keeps its
// owner, group and mode. The writers are the program's own (OrsanProjectFile): on threads that
// reach the files as the users they are, each held at a moment of its save (AtomicFile's moments)
// while the other goes on; and in processes of those users (project_saver) saving in a loop while
// a reader reads the file as the program opens a project.
#include "Platform/AtomicFile.h"
#include "Platform/FileLock.h"
#include "Project/OrsanProjectFile.h"
#include "ProjectTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace ProjectTestSupport;

namespace concurrent_saves {

constexpr uid_t owner = 61001;
constexpr uid_t member = 61002;
constexpr uid_t secondMember = 61003;
constexpr gid_t shared = 61500;

struct User {
    const char* name;
    uid_t uid;
};

// Who saves first and who second.
struct Pair {
    const char* name;
    User first;
    User second;
};

const Pair pairs[] = {
    {"owner, then a member", {"owner", owner}, {"member", member}},
    {"a member, then the owner", {"member", member}, {"owner", owner}},
    {"two members", {"member", member}, {"second member", secondMember}},
    {"one user twice", {"owner", owner}, {"owner", owner}},
};

// Whether the project file is there before the saves, or they make it (two saves as).
enum class Start { existingFile, newFile };

// A shared project: a 0664 file of the owner's in a 2775 folder of the group, or none yet.
class SharedProject {
public:
    explicit SharedProject(Start start = Start::existingFile) {
        ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
        const QString folder = m_dir.filePath(QStringLiteral("Films"));
        QDir().mkpath(folder);
        file = QDir(folder).filePath(QStringLiteral("Reel.orsan"));
        if (start == Start::newFile) {
            EXPECT_EQ(::chown(QFile::encodeName(folder).constData(), owner, shared), 0);
            EXPECT_EQ(::chmod(QFile::encodeName(folder).constData(), 02775), 0);
            return;
        }
        m_existed = true;
        OrsanProject initial = ProjectTestSupport::project();
        initial.projectName = name('I');
        EXPECT_TRUE(OrsanProjectFile::write(initial, file).has_value());
        EXPECT_EQ(::chown(QFile::encodeName(folder).constData(), owner, shared), 0);
        EXPECT_EQ(::chmod(QFile::encodeName(folder).constData(), 02775), 0);
        EXPECT_EQ(::chown(QFile::encodeName(file).constData(), owner, shared), 0);
        EXPECT_EQ(::chmod(QFile::encodeName(file).constData(), 0664), 0);
        EXPECT_EQ(::stat(QFile::encodeName(file).constData(), &m_info), 0);
    }

    // The project each writer saves, told apart by its name; the first writer's is longer than
    // the file, the second's shorter, so that a save in place grows and shrinks it.
    static QString name(char writer) {
        const int length = writer == 'A' ? 3000 : writer == 'I' ? 1500 : 10;
        return QString(length, QLatin1Char(writer));
    }
    static OrsanProject projectOf(char writer) {
        OrsanProject project = ProjectTestSupport::project();
        project.projectName = name(writer);
        return project;
    }

    // Whose save the bytes are, 'I' for the file as it was; none when they are no whole project.
    static std::optional<char> whoseSave(const QByteArray& bytes) {
        const auto project = OrsanProject::decode(bytes, std::nullopt);
        if (!project || project->projectName.isEmpty()) {
            return std::nullopt;
        }
        const char writer = project->projectName.front().toLatin1();
        if (project->projectName != name(writer)) {
            return std::nullopt;
        }
        return writer;
    }

    // Whether the file still has the owner, group and mode it was shared with (a file the saves
    // made has none to keep).
    bool keepsItsOwners() const {
        if (!m_existed) {
            return true;
        }
        struct stat info {};
        return ::stat(QFile::encodeName(file).constData(), &info) == 0 &&
               info.st_uid == m_info.st_uid && info.st_gid == m_info.st_gid &&
               info.st_mode == m_info.st_mode;
    }

    // The files a save put beside the project that are still there.
    QStringList besideTheProject() const {
        return QDir(QFileInfo(file).path())
            .entryList({QStringLiteral(".Reel.orsan.orsan-writing*")},
                       QDir::Files | QDir::Hidden | QDir::System);
    }

    QString file;

private:
    QTemporaryDir m_dir;
    bool m_existed = false;
    struct stat m_info {};
};

// What a read of the project finds, read as the program opens a project: once no save in place
// holds it, waiting at most patience.
struct Read {
    enum class Outcome { whole, torn, waitsForAWriter, noFileYet };
    Outcome outcome = Outcome::torn;
    QByteArray bytes;
};

Read readAsTheProgramDoes(const QString& file, std::chrono::milliseconds patience) {
    QFile opened(file);
    if (!opened.open(QIODevice::ReadOnly)) {
        return {QFileInfo::exists(file) ? Read::Outcome::torn : Read::Outcome::noFileYet, {}};
    }
    if (!FileLock::waitToRead(opened.handle(), patience)) {
        return {Read::Outcome::waitsForAWriter, {}};
    }
    Read read{Read::Outcome::torn, opened.readAll()};
    if (OrsanProject::decode(read.bytes, std::nullopt)) {
        read.outcome = Read::Outcome::whole;
    }
    return read;
}

// One writer of a row: where it is held, what it has passed.
struct Writer {
    char label = 'A';
    User user{};
    std::optional<std::string> heldAt;
    bool held = false;
    bool released = false;
    bool awaiting = false;
    // How many times it began to wait for another write.
    int waits = 0;
    bool done = false;
    // The order in which the writers' content took the file's place (the rename, or the write
    // in place): 1 for the first.
    int committedAs = 0;
    std::optional<OrsanProjectFile::Error> failure;
};

thread_local Writer* currentWriter = nullptr;

// Runs work on a thread that reaches files as the user, a member of the shared group.
std::thread asUserOnItsOwn(uid_t uid, std::function<void()> work) {
    return std::thread([uid, work = std::move(work)] {
        const std::vector<gid_t> groups{shared};
        (void)::syscall(SYS_setgroups, groups.size(), groups.data());
        (void)::setfsgid(uid);
        (void)::setfsuid(uid);
        work();
    });
}

class Row {
public:
    Row() {
        AtomicFile::setMomentObserver(
            [this](AtomicFile::Moment moment, const QString& target) { observe(moment, target); });
    }
    ~Row() {
        // A row that failed half way lets its writers go before it waits for them.
        {
            const std::lock_guard guard(m_mutex);
            for (Writer* writer : m_writers) {
                writer->released = true;
            }
            m_changed.notify_all();
        }
        AtomicFile::setMomentObserver({});
        for (std::thread& thread : m_threads) {
            if (thread.joinable()) {
                thread.join();
            }
        }
    }

    void start(Writer& writer, const QString& file, std::chrono::milliseconds patience) {
        m_file = file;
        m_writers.push_back(&writer);
        m_threads.push_back(asUserOnItsOwn(writer.user.uid, [this, &writer, file, patience] {
            currentWriter = &writer;
            const auto result = OrsanProjectFile::write(SharedProject::projectOf(writer.label),
                                                        file, {}, {}, patience);
            const std::lock_guard guard(m_mutex);
            if (!result) {
                writer.failure = result.error();
            }
            writer.done = true;
            m_changed.notify_all();
        }));
    }

    // Waits until the writer is held where it was to be, waits for another, or is done.
    bool settled(const Writer& writer) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(60),
                                  [&] { return writer.held || writer.awaiting || writer.done; });
    }
    bool done(const Writer& writer) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return writer.done; });
    }
    // Lets the writer go, and waits until it is done, or waits for the other writer (a save of
    // a new file meeting the other's file, held where it stands): then lets the other go too.
    bool releaseUntilDone(Writer& writer, Writer& other) {
        std::unique_lock lock(m_mutex);
        const int waits = writer.waits;
        writer.released = true;
        m_changed.notify_all();
        if (!m_changed.wait_for(lock, std::chrono::seconds(60),
                                [&] { return writer.done || writer.waits > waits; })) {
            return false;
        }
        if (!writer.done) {
            other.released = true;
            m_changed.notify_all();
        }
        return m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return writer.done; });
    }
    void release(Writer& writer) {
        const std::lock_guard guard(m_mutex);
        writer.released = true;
        m_changed.notify_all();
    }

private:
    void observe(AtomicFile::Moment moment, const QString& target) {
        Writer* writer = currentWriter;
        if (writer == nullptr || target != m_file) {
            return;
        }
        const std::string name = AtomicFile::momentName(moment);
        std::unique_lock lock(m_mutex);
        if (moment == AtomicFile::Moment::awaitingWriter) {
            writer->awaiting = true;
            ++writer->waits;
            m_changed.notify_all();
        }
        if ((moment == AtomicFile::Moment::renamed ||
             moment == AtomicFile::Moment::targetWritten) &&
            writer->committedAs == 0) {
            writer->committedAs = ++m_commits;
        }
        if (writer->heldAt == name && !writer->released) {
            writer->held = true;
            m_changed.notify_all();
            m_changed.wait(lock, [&] { return writer->released; });
            writer->held = false;
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    QString m_file;
    int m_commits = 0;
    std::vector<Writer*> m_writers;
    std::vector<std::thread> m_threads;
};

// The moments a lone save of the shared project passes, saved by the user.
std::vector<std::string> momentsOfASave(const User& user, Start start) {
    const SharedProject project(start);
    std::vector<std::string> moments;
    std::mutex mutex;
    AtomicFile::setMomentObserver([&](AtomicFile::Moment moment, const QString& target) {
        if (target == project.file) {
            const std::lock_guard guard(mutex);
            moments.emplace_back(AtomicFile::momentName(moment));
        }
    });
    bool saved = false;
    asUserOnItsOwn(user.uid, [&] {
        saved = OrsanProjectFile::write(SharedProject::projectOf('A'), project.file).has_value();
    }).join();
    AtomicFile::setMomentObserver({});
    EXPECT_TRUE(saved);
    return moments;
}

struct Tally {
    int rows = 0;
    int lost = 0;
    int unreadable = 0;
    int changedHands = 0;
};

// Every pair of moments, the first writer held at one, the second at the other, then each let go
// first in turn. The moments are those a lone save of each writer passes.
void expectHeldSavesNeverUndoEachOther(const Pair& pair, Start start) {
    {
        const std::vector<std::string> firstMoments = momentsOfASave(pair.first, start);
        const std::vector<std::string> secondMoments = momentsOfASave(pair.second, start);
        ASSERT_FALSE(firstMoments.empty());
        ASSERT_FALSE(secondMoments.empty());
        Tally tally;
        for (const std::string& firstAt : firstMoments) {
            for (const std::string& secondAt : secondMoments) {
                for (const bool firstLetGoFirst : {true, false}) {
                    const std::string rowName =
                        std::string(pair.name) + ": first held at " + firstAt + ", second at " +
                        secondAt + ", " + (firstLetGoFirst ? "first" : "second") + " let go first";
                    SCOPED_TRACE(rowName);
                    const SharedProject project(start);
                    Writer first;
                    first.label = 'A';
                    first.user = pair.first;
                    first.heldAt = firstAt;
                    Writer second;
                    second.label = 'B';
                    second.user = pair.second;
                    second.heldAt = secondAt;
                    int tornReads = 0;
                    const auto readNow = [&] {
                        const Read read =
                            readAsTheProgramDoes(project.file, std::chrono::milliseconds(0));
                        if (read.outcome == Read::Outcome::torn ||
                            (read.outcome == Read::Outcome::whole &&
                             !SharedProject::whoseSave(read.bytes))) {
                            ++tornReads;
                        }
                    };
                    // The second writer waits for the first as long as it takes where the first
                    // is let go first; otherwise it gives up, as it does when a save is stuck.
                    const auto patient = std::chrono::milliseconds(60'000);
                    const auto impatient = std::chrono::milliseconds(50);
                    {
                        Row row;
                        row.start(first, project.file, patient);
                        ASSERT_TRUE(row.settled(first));
                        readNow();
                        row.start(second, project.file, firstLetGoFirst ? patient : impatient);
                        ASSERT_TRUE(row.settled(second));
                        readNow();
                        Writer& letGoFirst = firstLetGoFirst ? first : second;
                        Writer& letGoSecond = firstLetGoFirst ? second : first;
                        ASSERT_TRUE(row.releaseUntilDone(letGoFirst, letGoSecond));
                        readNow();
                        row.release(letGoSecond);
                        ASSERT_TRUE(row.done(letGoSecond));
                    }
                    const std::optional<char> inTheFile =
                        SharedProject::whoseSave(readFile(project.file));
                    // The work the file must hold: the last of the successful saves to take the
                    // file's place, or the file as it was when none succeeded.
                    const Writer* last = nullptr;
                    bool successWithoutCommit = false;
                    for (const Writer* writer : {&first, &second}) {
                        if (writer->failure) {
                            continue;
                        }
                        successWithoutCommit = successWithoutCommit || writer->committedAs == 0;
                        if (!last || writer->committedAs > last->committedAs) {
                            last = writer;
                        }
                    }
                    const char expected = last ? last->label : 'I';
                    const bool lost = successWithoutCommit || inTheFile != expected;
                    const bool unreadable = tornReads > 0 || !inTheFile;
                    const bool changedHands = !project.keepsItsOwners();
                    ++tally.rows;
                    tally.lost += lost ? 1 : 0;
                    tally.unreadable += unreadable ? 1 : 0;
                    tally.changedHands += changedHands ? 1 : 0;
                    const auto saidOf = [](const Writer& writer) {
                        return writer.failure ? "failed" : "saved";
                    };
                    std::printf("%-72s first %-6s second %-6s file %c%s%s%s\n", rowName.c_str(),
                                saidOf(first), saidOf(second), inTheFile.value_or('?'),
                                lost ? "  LOST" : "", unreadable ? "  UNREADABLE" : "",
                                changedHands ? "  CHANGED HANDS" : "");
                    EXPECT_FALSE(lost) << "the file holds " << inTheFile.value_or('?')
                                       << ", expected " << expected;
                    EXPECT_EQ(tornReads, 0);
                    EXPECT_TRUE(inTheFile.has_value());
                    EXPECT_FALSE(changedHands);
                    for (const Writer* writer : {&first, &second}) {
                        if (writer->failure) {
                            EXPECT_FALSE(writer->failure->description.isEmpty());
                        }
                    }
                    if (!first.failure && !second.failure) {
                        EXPECT_TRUE(project.besideTheProject().isEmpty())
                            << project.besideTheProject().join(u' ').toStdString();
                    }
                }
            }
        }
        std::printf("%s%s: of %d rows, %d lost a save's work, %d read torn, %d changed hands\n",
                    pair.name, start == Start::newFile ? ", a new file" : "", tally.rows,
                    tally.lost, tally.unreadable, tally.changedHands);
    }
}

// A save of a project_saver run: "A 12", or "initial" for the file as it was; none for bytes
// that are no whole project.
std::optional<QString> saveIn(const QByteArray& bytes) {
    const auto project = OrsanProject::decode(bytes, std::nullopt);
    if (!project) {
        return std::nullopt;
    }
    if (project->projectName == SharedProject::name('I')) {
        return QStringLiteral("initial");
    }
    return project->projectName.section(u' ', 0, 1);
}

// A project_saver process, as the user.
class SavingProcess {
public:
    SavingProcess(const User& user, const QString& file, const QString& label, int count,
                  const QString& commits) {
        m_process.start(QStringLiteral("setpriv"),
                        {QStringLiteral("--reuid=%1").arg(user.uid),
                         QStringLiteral("--regid=%1").arg(user.uid),
                         QStringLiteral("--groups=%1").arg(shared), QStringLiteral("--"),
                         QStringLiteral(ORSAN_TEST_TOOL_DIR "/project_saver"), file, label,
                         QString::number(count), commits});
    }
    bool finished() { return m_process.waitForFinished(120'000); }
    // "A 3" → whether it said saved.
    std::map<QString, bool> outcomes(const QString& label) {
        std::map<QString, bool> said;
        for (const QByteArray& line : m_process.readAllStandardOutput().split('\n')) {
            const QString text = QString::fromUtf8(line);
            const QString word = text.section(u' ', 0, 0);
            if (word == QStringLiteral("saved") || word == QStringLiteral("failed")) {
                said[label + u' ' + text.section(u' ', 1, 1)] = word == QStringLiteral("saved");
            }
            m_unreadable += word == QStringLiteral("unreadable") ? 1 : 0;
        }
        return said;
    }
    QByteArray errors() { return m_process.readAllStandardError(); }
    // How many of its saves said saved and left the file holding no whole project right after
    // (read once outcomes() has read the output).
    int unreadableAfterASave() const { return m_unreadable; }

private:
    QProcess m_process;
    int m_unreadable = 0;
};

// Two processes save the shared project over and over, as the users they are, while a third
// reads it as the program opens a project. Every read finds one whole save, later than the one
// read before it; every save that said so took the file's place; the last to do so is in the file;
// and the file keeps its owner, group and mode throughout.
void expectSavingLoopsNeverUndoEachOther(const Pair& pair) {
    constexpr int runs = 3;
    constexpr int savesEach = 150;
    {
        Tally tally;
        for (int run = 0; run < runs; ++run) {
            SCOPED_TRACE(std::string(pair.name) + ", run " + std::to_string(run + 1));
            const SharedProject project;
            const QString commits = QFileInfo(project.file).path() + QStringLiteral("/../commits");
            writeFile(commits, {});
            ::chmod(QFile::encodeName(commits).constData(), 0666);

            std::atomic<bool> stop = false;
            std::vector<std::optional<QString>> reads;
            int handsChanged = 0;
            std::thread reader([&] {
                while (!stop) {
                    const Read read =
                        readAsTheProgramDoes(project.file, AtomicFile::writerPatience);
                    const std::optional<QString> save = saveIn(read.bytes);
                    reads.push_back(save);
                    handsChanged += project.keepsItsOwners() ? 0 : 1;
                }
            });
            SavingProcess first(pair.first, project.file, QStringLiteral("A"), savesEach, commits);
            SavingProcess second(pair.second, project.file, QStringLiteral("B"), savesEach,
                                 commits);
            const bool bothFinished = first.finished() && second.finished();
            stop = true;
            reader.join();
            ASSERT_TRUE(bothFinished);
            std::map<QString, bool> said = first.outcomes(QStringLiteral("A"));
            said.merge(second.outcomes(QStringLiteral("B")));
            ASSERT_EQ(said.size(), 2U * savesEach)
                << first.errors().toStdString() << second.errors().toStdString();

            // Where each save took the file's place, in order.
            std::map<QString, int> committedAs;
            const QList<QByteArray> lines = readFile(commits).split('\n');
            QString lastCommitted = QStringLiteral("initial");
            for (const QByteArray& line : lines) {
                if (!line.isEmpty()) {
                    lastCommitted = QString::fromUtf8(line);
                    committedAs.emplace(lastCommitted, static_cast<int>(committedAs.size()) + 1);
                }
            }
            committedAs[QStringLiteral("initial")] = 0;
            int lost = 0;
            for (const auto& [save, saved] : said) {
                // Said saved and never took the file's place, or took it and said it failed.
                if (saved != committedAs.contains(save)) {
                    ++lost;
                }
            }
            const std::optional<QString> inTheFile = saveIn(readFile(project.file));
            if (inTheFile != lastCommitted || !said[lastCommitted]) {
                ++lost;
            }
            int torn = 0;
            int outOfOrder = 0;
            int latest = 0;
            for (const std::optional<QString>& read : reads) {
                if (!read) {
                    ++torn;
                    continue;
                }
                const auto found = committedAs.find(*read);
                if (found == committedAs.end() || found->second < latest) {
                    ++outOfOrder;
                    continue;
                }
                latest = found->second;
            }
            const bool changedHands = handsChanged > 0 || !project.keepsItsOwners();
            ++tally.rows;
            tally.lost += lost + outOfOrder > 0 ? 1 : 0;
            tally.unreadable += torn > 0 || !inTheFile ? 1 : 0;
            tally.changedHands += changedHands ? 1 : 0;
            const int failed = static_cast<int>(
                std::count_if(said.begin(), said.end(), [](const auto& s) { return !s.second; }));
            std::printf("%-26s run %d: %zu reads, %d torn, %d out of order; %d saves failed, %d "
                        "said one thing and did another; file holds %s; owners changed in %d "
                        "reads%s\n",
                        pair.name, run + 1, reads.size(), torn, outOfOrder, failed, lost,
                        inTheFile.value_or(QStringLiteral("torn")).toUtf8().constData(),
                        handsChanged, changedHands ? " and at the end" : "");
            EXPECT_EQ(torn, 0);
            EXPECT_EQ(outOfOrder, 0);
            EXPECT_EQ(lost, 0);
            EXPECT_FALSE(changedHands);
        }
        std::printf("%s: of %d runs, %d lost a save's work, %d read torn, %d changed hands\n",
                    pair.name, tally.rows, tally.lost, tally.unreadable, tally.changedHands);
    }
}

// A previous_release_saver process, as the user: saves as the release before saves took turns.
class PreviousReleaseProcess {
public:
    PreviousReleaseProcess(const User& user, const QString& file, int count) {
        m_process.start(QStringLiteral("setpriv"),
                        {QStringLiteral("--reuid=%1").arg(user.uid),
                         QStringLiteral("--regid=%1").arg(user.uid),
                         QStringLiteral("--groups=%1").arg(shared), QStringLiteral("--"),
                         QStringLiteral(ORSAN_TEST_TOOL_DIR "/previous_release_saver"), file,
                         QStringLiteral("P"), QString::number(count)});
    }
    bool finished() { return m_process.waitForFinished(120'000); }
    QByteArray output() { return m_process.readAllStandardOutput(); }

private:
    QProcess m_process;
};

// This version's saves of the user's own project beside a previous release's saves of it, which
// take no turns and go through ".<name>.orsan-writing", clearing whatever stands there and
// renaming whatever they find there at the end, while a reader reads the file as the program
// opens a project. Every save of this version says saved (none loses the file it wrote to the
// other), the file holds a whole project right after each, and every read finds one.
void expectSavesBesideAPreviousReleaseHold() {
    constexpr int runs = 3;
    constexpr int savesEach = 200;
    const User user{"owner", owner};
    int failedSaves = 0;
    int unreadableAfterASave = 0;
    int tornReads = 0;
    int readsMade = 0;
    for (int run = 0; run < runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run + 1));
        const SharedProject project;
        // The user's own project in the user's own folder: saves of both replace it by renaming.
        const QString folder = QFileInfo(project.file).path();
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), owner, owner), 0);
        ASSERT_EQ(::chown(QFile::encodeName(project.file).constData(), owner, owner), 0);
        const QString commits = folder + QStringLiteral("/../commits");
        writeFile(commits, {});
        ::chmod(QFile::encodeName(commits).constData(), 0666);

        std::atomic<bool> stop = false;
        int torn = 0;
        int reads = 0;
        std::thread reader([&] {
            while (!stop) {
                const Read read = readAsTheProgramDoes(project.file, AtomicFile::writerPatience);
                ++reads;
                torn += read.outcome == Read::Outcome::whole ? 0 : 1;
            }
        });
        SavingProcess ours(user, project.file, QStringLiteral("A"), savesEach, commits);
        PreviousReleaseProcess previous(user, project.file, savesEach);
        const bool bothFinished = ours.finished() && previous.finished();
        stop = true;
        reader.join();
        ASSERT_TRUE(bothFinished);
        // What became of the previous release's own saves: this version never takes its file.
        const int previousFailed = static_cast<int>(previous.output().count("failed "));
        const std::map<QString, bool> said = ours.outcomes(QStringLiteral("A"));
        ASSERT_EQ(said.size(), static_cast<size_t>(savesEach)) << ours.errors().toStdString();
        const int failed = static_cast<int>(
            std::count_if(said.begin(), said.end(), [](const auto& s) { return !s.second; }));
        const int unreadable = ours.unreadableAfterASave();
        std::printf("beside a previous release, run %d: %d of %d saves failed, %d left the file "
                    "unreadable right after saying saved; %d of %d reads torn; %d of the previous "
                    "release's saves failed\n",
                    run + 1, failed, savesEach, unreadable, torn, reads, previousFailed);
        failedSaves += failed;
        unreadableAfterASave += unreadable;
        tornReads += torn;
        readsMade += reads;
        EXPECT_EQ(failed, 0);
        EXPECT_EQ(unreadable, 0);
        EXPECT_EQ(torn, 0);
    }
    std::printf("beside a previous release: of %d saves %d failed, %d left the file unreadable; "
                "%d of %d reads torn\n",
                runs * savesEach, failedSaves, unreadableAfterASave, tornReads, readsMade);
}

} // namespace concurrent_saves

using namespace concurrent_saves;

#define SKIP_UNLESS_SUPERUSER()                                                                    \
    if (::geteuid() != 0) {                                                                        \
        GTEST_SKIP() << "switching users needs the superuser";                                     \
    }

TEST(OrsanProjectFileConcurrentSavesTest, HeldAtEveryPairOfMomentsTheOwnerThenAMember) {
    SKIP_UNLESS_SUPERUSER();
    expectHeldSavesNeverUndoEachOther(pairs[0], Start::existingFile);
}
TEST(OrsanProjectFileConcurrentSavesTest, HeldAtEveryPairOfMomentsAMemberThenTheOwner) {
    SKIP_UNLESS_SUPERUSER();
    expectHeldSavesNeverUndoEachOther(pairs[1], Start::existingFile);
}
TEST(OrsanProjectFileConcurrentSavesTest, HeldAtEveryPairOfMomentsTwoMembers) {
    SKIP_UNLESS_SUPERUSER();
    expectHeldSavesNeverUndoEachOther(pairs[2], Start::existingFile);
}
TEST(OrsanProjectFileConcurrentSavesTest, HeldAtEveryPairOfMomentsOneUserTwice) {
    SKIP_UNLESS_SUPERUSER();
    expectHeldSavesNeverUndoEachOther(pairs[3], Start::existingFile);
}
// Two saves of a file that is not there yet (Save As to one name): the second to finish replaces
// the first's new file in its turn, or says why it cannot.
TEST(OrsanProjectFileConcurrentSavesTest, HeldAtEveryPairOfMomentsTwoSavesOfANewFile) {
    SKIP_UNLESS_SUPERUSER();
    expectHeldSavesNeverUndoEachOther(pairs[0], Start::newFile);
    expectHeldSavesNeverUndoEachOther(pairs[3], Start::newFile);
}

TEST(OrsanProjectFileConcurrentSavesTest, SavingInALoopWithAReaderTheOwnerAndAMember) {
    SKIP_UNLESS_SUPERUSER();
    expectSavingLoopsNeverUndoEachOther(pairs[0]);
    expectSavingLoopsNeverUndoEachOther(pairs[1]);
}
TEST(OrsanProjectFileConcurrentSavesTest, SavingInALoopWithAReaderTwoMembers) {
    SKIP_UNLESS_SUPERUSER();
    expectSavingLoopsNeverUndoEachOther(pairs[2]);
}
TEST(OrsanProjectFileConcurrentSavesTest, SavingInALoopWithAReaderOneUserTwice) {
    SKIP_UNLESS_SUPERUSER();
    expectSavingLoopsNeverUndoEachOther(pairs[3]);
}
// Beside a release whose saves take no turns, on the user's own project: this version's saves
// never rename that release's file as theirs, nor lose theirs to it.
TEST(OrsanProjectFileConcurrentSavesTest, SavingBesideAPreviousReleaseThatTakesNoTurns) {
    SKIP_UNLESS_SUPERUSER();
    expectSavesBesideAPreviousReleaseHold();
}
