// Saves of one project by several programs at once, and saves that stop half way, as real
// programs (project_instance) of real users (setpriv) make them: whoever presses Save, a save that
// says saved has its work in the file, one that cannot be made says so and keeps its recovery
// copy, the file keeps its owner, group and mode, and work a save left beside the file is offered
// once a copy of it can be written.
#include "Model/AppModelProjectFiles.h"
#include "Model/ProjectInstanceProcess.h"
#include "Project/OrsanProjectFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace AppModelProjectFiles;

namespace concurrent_program_saves {

constexpr uid_t owner = 61001;
constexpr uid_t member = 61002;
constexpr uid_t secondMember = 61003;
constexpr gid_t shared = 61500;

ProjectInstanceProcess::User userOf(uid_t uid) {
    return ProjectInstanceProcess::User{uid, uid, {shared}};
}

void ownAs(const QString& path, uid_t uid, gid_t gid, mode_t mode) {
    const QByteArray encoded = QFile::encodeName(path);
    ASSERT_EQ(::chown(encoded.constData(), uid, gid), 0) << path.toStdString();
    ASSERT_EQ(::chmod(encoded.constData(), mode), 0) << path.toStdString();
}

// The brightness and unsaved flag a state line of project_instance shows.
struct State {
    double brightness = -1;
    bool unsaved = false;
    QString offered;
};

std::optional<State> stateIn(const QString& line) {
    static const QRegularExpression pattern(
        QStringLiteral("^brightness (\\S+) contrast \\S+ document 1 unsaved (\\d) offered (.+)$"));
    const auto match = pattern.match(line);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return State{match.captured(1).toDouble(), match.captured(2) == QStringLiteral("1"),
                 match.captured(3)};
}

// A shared project (a 0664 file of the owner's in a 2775 folder of the group) and a folder of
// its own for each launch, with its own recovery copies.
class SharedScene {
public:
    SharedScene() {
        ownAs(m_dir.path(), 0, 0, 0755);
        const QString projects = m_dir.filePath(QStringLiteral("Films"));
        QDir().mkpath(projects);
        file = QDir(projects).filePath(QStringLiteral("Reel.orsan"));
        ProjectSession session = distinctSession();
        session.picture = PictureAdjustments{0.0, 1.0, 1.0};
        (void)writeProject(file, session);
        ownAs(projects, owner, shared, 02775);
        ownAs(file, owner, shared, 0664);
        ::stat(QFile::encodeName(file).constData(), &m_info);
    }

    // A launch's own folder (settings, log) and its recovery folder, the user's.
    ProjectInstanceProcess::Options launch(const QString& name, uid_t uid,
                                           const QString& stuckAt = {}) {
        QDir().mkpath(launchFolder(name));
        QDir().mkpath(recoveryFolder(name));
        ownAs(launchFolder(name), uid, uid, 0700);
        ownAs(recoveryFolder(name), uid, uid, 0700);
        ProjectInstanceProcess::Options options;
        options.user = userOf(uid);
        if (!stuckAt.isEmpty()) {
            options.environment.emplace_back(QStringLiteral("ORSAN_TEST_STUCK_AT_SAVE_MOMENT"),
                                             stuckAt);
        }
        return options;
    }
    QString launchFolder(const QString& name) const { return m_dir.filePath(name); }
    QString recoveryFolder(const QString& name) const {
        return m_dir.filePath(name + QStringLiteral(" Recovery"));
    }

    bool keepsItsOwners() const {
        struct stat info {};
        return ::stat(QFile::encodeName(file).constData(), &info) == 0 &&
               info.st_uid == m_info.st_uid && info.st_gid == m_info.st_gid &&
               info.st_mode == m_info.st_mode;
    }

    // The brightness the file holds; none when it does not read.
    std::optional<double> brightnessInTheFile() const {
        QFile opened(file);
        if (!opened.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        const auto project = OrsanProject::decode(opened.readAll(), file);
        if (!project) {
            return std::nullopt;
        }
        return project->session.picture.brightness;
    }

    // The brightness of every recovery copy in the launch's folder.
    std::set<double> copiedBrightness(const QString& name) const {
        std::set<double> found;
        QDirIterator copies(recoveryFolder(name), {QStringLiteral("*.orsan-recovery")},
                            QDir::Files);
        while (copies.hasNext()) {
            QFile copy(copies.next());
            if (copy.open(QIODevice::ReadOnly)) {
                if (const auto project = OrsanProject::decode(copy.readAll(), std::nullopt)) {
                    found.insert(project->session.picture.brightness);
                }
            }
        }
        return found;
    }

    QString file;

private:
    QTemporaryDir m_dir;
    struct stat m_info {};
};

struct Pair {
    const char* name;
    uid_t first;
    uid_t second;
};

const Pair pairs[] = {
    {"the owner and a member", owner, member},
    {"two members", member, secondMember},
    {"one user in two programs", owner, owner},
};

} // namespace concurrent_program_saves

using namespace concurrent_program_saves;

// Two programs open the shared project, each makes its own edit, which its autosave copies, and
// both press Save at once. Whichever says saved has its work in the file (the later one's, when
// both do); one that says it failed keeps its copy; the file keeps its owner, group and mode, and
// both can save it again.
TEST(ProjectDocumentServiceConcurrentSavesTest, TwoProgramsPressingSaveTogetherNeverUndoEachOther) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "switching users needs the superuser";
    }
    constexpr int rounds = 6;
    for (const Pair& pair : pairs) {
        int lost = 0;
        int changedHands = 0;
        for (int round = 0; round < rounds; ++round) {
            SCOPED_TRACE(std::string(pair.name) + ", round " + std::to_string(round + 1));
            SharedScene scene;
            const double firstEdit = (11 + round) / 100.0;
            const double secondEdit = (31 + round) / 100.0;
            ProjectInstanceProcess first(scene.launchFolder(QStringLiteral("First")),
                                         scene.recoveryFolder(QStringLiteral("First")),
                                         scene.launch(QStringLiteral("First"), pair.first));
            ProjectInstanceProcess second(scene.launchFolder(QStringLiteral("Second")),
                                          scene.recoveryFolder(QStringLiteral("Second")),
                                          scene.launch(QStringLiteral("Second"), pair.second));
            for (auto [program, edit] :
                 {std::pair(&first, firstEdit), std::pair(&second, secondEdit)}) {
                ASSERT_TRUE(program->ask(QStringLiteral("open ") + scene.file)
                                .contains(QStringLiteral("document 1")));
                program->ask(QStringLiteral("brightness %1").arg(edit));
                ASSERT_TRUE(
                    program->ask(QStringLiteral("copy")).startsWith(QStringLiteral("written")));
            }
            first.send(QStringLiteral("save"));
            second.send(QStringLiteral("save"));
            const std::optional<State> firstSaid = stateIn(first.answer());
            const std::optional<State> secondSaid = stateIn(second.answer());
            const bool firstSaved = firstSaid && !firstSaid->unsaved;
            const bool secondSaved = secondSaid && !secondSaid->unsaved;
            const std::optional<double> inTheFile = scene.brightnessInTheFile();
            const bool ownersKept = scene.keepsItsOwners();
            // The work in the file is a save's that said saved; a save that failed keeps its
            // copy.
            bool ok = inTheFile && ((firstSaved && *inTheFile == firstEdit) ||
                                    (secondSaved && *inTheFile == secondEdit));
            ok = ok && (firstSaved ||
                        scene.copiedBrightness(QStringLiteral("First")).contains(firstEdit));
            ok = ok && (secondSaved ||
                        scene.copiedBrightness(QStringLiteral("Second")).contains(secondEdit));
            // Each can save again.
            bool savesAgain = true;
            for (auto [program, edit] : {std::pair(&first, 0.45), std::pair(&second, 0.46)}) {
                program->ask(QStringLiteral("brightness %1").arg(edit));
                const std::optional<State> said = stateIn(program->ask(QStringLiteral("save")));
                savesAgain = savesAgain && said && !said->unsaved &&
                             scene.brightnessInTheFile() == edit && scene.keepsItsOwners();
            }
            lost += ok ? 0 : 1;
            changedHands += ownersKept && savesAgain ? 0 : 1;
            std::printf("%-26s round %d: first %s, second %s, file %.2f%s%s\n", pair.name,
                        round + 1, firstSaved ? "saved" : "failed",
                        secondSaved ? "saved" : "failed", inTheFile.value_or(-1),
                        ok ? "" : "  LOST", ownersKept && savesAgain ? "" : "  CHANGED HANDS");
            EXPECT_TRUE(ok);
            EXPECT_TRUE(ownersKept);
            EXPECT_TRUE(savesAgain);
        }
        std::printf("%s: of %d rounds, %d lost a save's work, %d changed hands\n", pair.name,
                    rounds, lost, changedHands);
    }
}

// A program stuck in the midst of its save in place (never going on, its new content complete
// beside the file and about to be written into it) keeps the file: another program's save waits
// for it, then says it cannot save now and keeps its copy, and another opening says so too,
// rather than read the file half written. Once the stuck program is killed, its lock dies with
// it: the file saves again, keeps its owner, and the stuck save's work, left complete beside the
// file, is offered.
TEST(ProjectDocumentServiceConcurrentSavesTest,
     AStuckSaveHoldsOthersOffClearlyAndAKilledOneLetsThemSave) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "switching users needs the superuser";
    }
    SharedScene scene;
    constexpr double ownersEdit = 0.33;
    constexpr double stuckEdit = 0.27;
    ProjectInstanceProcess owners(scene.launchFolder(QStringLiteral("Owner")),
                                  scene.recoveryFolder(QStringLiteral("Owner")),
                                  scene.launch(QStringLiteral("Owner"), owner));
    ASSERT_TRUE(
        owners.ask(QStringLiteral("open ") + scene.file).contains(QStringLiteral("document 1")));
    owners.ask(QStringLiteral("brightness %1").arg(ownersEdit));
    ASSERT_TRUE(owners.ask(QStringLiteral("copy")).startsWith(QStringLiteral("written")));

    auto stuck = std::make_unique<ProjectInstanceProcess>(
        scene.launchFolder(QStringLiteral("Member")),
        scene.recoveryFolder(QStringLiteral("Member")),
        scene.launch(QStringLiteral("Member"), member, QStringLiteral("roomReserved")));
    ASSERT_TRUE(
        stuck->ask(QStringLiteral("open ") + scene.file).contains(QStringLiteral("document 1")));
    stuck->ask(QStringLiteral("brightness %1").arg(stuckEdit));
    ASSERT_EQ(stuck->ask(QStringLiteral("save")), QStringLiteral("stuck at roomReserved"));

    const auto started = std::chrono::steady_clock::now();
    const QString refused = owners.ask(QStringLiteral("save"));
    EXPECT_TRUE(refused.startsWith(QStringLiteral("failed Cannot save"))) << refused.toStdString();
    EXPECT_TRUE(refused.contains(QStringLiteral("another save of it has not ended")))
        << refused.toStdString();
    // It waited for the stuck save as long as a save may take, and no longer than a user waits.
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, AtomicFile::writerPatience);
    EXPECT_LT(waited, AtomicFile::writerPatience * 6);
    EXPECT_TRUE(scene.copiedBrightness(QStringLiteral("Owner")).contains(ownersEdit));
    EXPECT_TRUE(stateIn(owners.ask(QStringLiteral("tick")))->unsaved);

    {
        ProjectInstanceProcess opening(scene.launchFolder(QStringLiteral("Opening")),
                                       scene.recoveryFolder(QStringLiteral("Opening")),
                                       scene.launch(QStringLiteral("Opening"), owner));
        EXPECT_TRUE(opening.ask(QStringLiteral("open ") + scene.file)
                        .contains(QStringLiteral("document 0")));
        EXPECT_EQ(opening.ask(QStringLiteral("error")),
                  QStringLiteral("The file “Reel.orsan” couldn’t be opened: another save of it "
                                 "has not ended."));
    }

    stuck.reset();
    const std::optional<State> saved = stateIn(owners.ask(QStringLiteral("save")));
    ASSERT_TRUE(saved);
    EXPECT_FALSE(saved->unsaved);
    EXPECT_EQ(scene.brightnessInTheFile(), ownersEdit);
    EXPECT_TRUE(scene.keepsItsOwners());

    // The stuck save's work: beside the file no more, and offered to the next opening.
    ProjectInstanceProcess next(scene.launchFolder(QStringLiteral("Owner")),
                                scene.recoveryFolder(QStringLiteral("Owner")),
                                scene.launch(QStringLiteral("Owner"), owner));
    std::set<double> reached;
    std::optional<State> state = stateIn(next.ask(QStringLiteral("open ") + scene.file));
    for (int round = 0; round < 6 && state; ++round) {
        if (state->offered != QStringLiteral("none")) {
            state = stateIn(next.ask(QStringLiteral("recover")));
            ASSERT_TRUE(state);
            reached.insert(state->brightness);
            ASSERT_TRUE(stateIn(next.ask(QStringLiteral("save"))));
        }
        state = stateIn(next.ask(QStringLiteral("tick")));
    }
    EXPECT_TRUE(reached.contains(stuckEdit));
}

// Saves cut short one after another while no recovery copy can be written (the recovery folder
// read-only) each leave their complete work beside the project, the later ones setting the
// earlier aside. Once copies can be written, the next opening offers every one of them, and none
// stays beside the project.
TEST(ProjectDocumentServiceConcurrentSavesTest,
     WorkLeftBesideWhileNoCopyCouldBeWrittenIsOfferedOnceOneCan) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a read-only folder holds the superuser off nothing";
    }
    SharedScene scene;
    constexpr int cutShort = 10;
    const QString name = QStringLiteral("Member");
    const auto kill = [&] {
        auto options = scene.launch(name, member);
        options.environment.emplace_back(QStringLiteral("ORSAN_TEST_KILL_AT_SAVE_MOMENT"),
                                         QStringLiteral("roomReserved"));
        return options;
    };
    std::set<double> edits;
    for (int save = 0; save < cutShort; ++save) {
        auto options = kill();
        ownAs(scene.recoveryFolder(name), member, member, 0500);
        ProjectInstanceProcess saver(scene.launchFolder(name), scene.recoveryFolder(name), options);
        ASSERT_TRUE(
            saver.ask(QStringLiteral("open ") + scene.file).contains(QStringLiteral("document 1")));
        const double edit = (2 + 4 * save) / 100.0;
        edits.insert(edit);
        saver.ask(QStringLiteral("brightness %1").arg(edit));
        ASSERT_EQ(saver.ask(QStringLiteral("save")), QStringLiteral("ended"));
    }
    const std::vector<QString> leftBeside = OrsanProjectFile::contentsBeside(scene.file);
    std::printf("%d saves cut short left %zu files beside the project\n", cutShort,
                leftBeside.size());
    EXPECT_EQ(leftBeside.size(), static_cast<size_t>(cutShort));

    ownAs(scene.recoveryFolder(name), member, member, 0700);
    ProjectInstanceProcess next(scene.launchFolder(name), scene.recoveryFolder(name),
                                scene.launch(name, member));
    std::set<double> offered;
    std::optional<State> state = stateIn(next.ask(QStringLiteral("open ") + scene.file));
    ASSERT_TRUE(state);
    for (int round = 0; round < 2 * cutShort; ++round) {
        if (state->offered != QStringLiteral("none")) {
            state = stateIn(next.ask(QStringLiteral("recover")));
            ASSERT_TRUE(state);
            offered.insert(state->brightness);
            ASSERT_TRUE(stateIn(next.ask(QStringLiteral("save"))));
        }
        state = stateIn(next.ask(QStringLiteral("tick")));
        ASSERT_TRUE(state);
    }
    std::printf("%zu of %d cut-short saves' work offered; %zu files left beside the project\n",
                offered.size(), cutShort, OrsanProjectFile::contentsBeside(scene.file).size());
    EXPECT_EQ(offered, edits);
    EXPECT_TRUE(OrsanProjectFile::contentsBeside(scene.file).empty());
}
