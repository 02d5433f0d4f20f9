// A save ended at any of its steps, by a crash, a kill or a power cut, loses no edit and puts
// none out of reach: the project opens, or leads to the complete copy a save left, and every edit
// made before the save is in a file the program offers. Real processes (project_instance) save
// and open, as the users they are (setpriv); the steps are the writer's own (AtomicFile's
// moments), each a point at which the saving process ends itself.
#include "Model/AppModelProjectFiles.h"
#include "Model/ProjectInstanceProcess.h"
#include "Platform/AtomicFile.h"
#include "Platform/FileLock.h"
#include "Platform/JSONValue.h"
#include "Project/OrsanProjectFile.h"
#include "support/OtherUser.h"
#include "support/PowerCutTears.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace AppModelProjectFiles;
using namespace PowerCutTears;

namespace {

constexpr uid_t colleague = 61001;
constexpr uid_t member = 61002;
constexpr gid_t shared = 61500;

// The two edits of the work: the first one the autosave copies before the save, the second one
// reaches no file but the save's.
constexpr double copiedBrightness = 0.41;
constexpr double savedContrast = 1.37;

// How the save writes the project file.
enum class Way {
    // The file has a second name (a hard link) that a new file would not keep.
    inPlaceBesideAHardLink,
    // A colleague's 0664 project in a 2775 folder, saved by a member of the group: a new file
    // could not have the colleague as its owner.
    inPlaceByAGroupMember,
    // A new file renamed over the old one.
    byRename,
};

const char* wayName(Way way) {
    switch (way) {
    case Way::inPlaceBesideAHardLink:
        return "in place beside a hard link";
    case Way::inPlaceByAGroupMember:
        return "in place by a group member";
    case Way::byRename:
        return "by rename";
    }
    return "";
}

// What the saved content is beside the file it replaces.
enum class Length { shorter, longer };

const char* lengthName(Length length) {
    return length == Length::shorter ? "shorter" : "longer";
}

void ownAs(const QString& path, uid_t uid, gid_t gid, mode_t mode) {
    const QByteArray encoded = QFile::encodeName(path);
    ASSERT_EQ(::chown(encoded.constData(), uid, gid), 0) << path.toStdString();
    ASSERT_EQ(::chmod(encoded.constData(), mode), 0) << path.toStdString();
}

// The project folder, its file, the recovery folder and the launches' own folders, laid out for
// the way the save writes.
class SaveScene {
public:
    SaveScene(Way way, Length length) {
        // Every user must reach the folders below.
        ownAs(m_dir.path(), 0, 0, 0755);
        const QString projects = m_dir.filePath(QStringLiteral("Reel 1"));
        QDir().mkpath(projects);
        file = QDir(projects).filePath(QStringLiteral("Reel.orsan"));
        recovery = m_dir.filePath(QStringLiteral("Recovery"));
        ProjectSession session = distinctSession();
        session.picture = PictureAdjustments{0.0, 1.0, 1.0};
        (void)writeProject(file, session);
        // The program writes its JSON with an indent of two: the old file's own layout makes the
        // saved content shorter (a wider indent) or longer (none) than the file it replaces.
        const QByteArray text = readFile(file);
        if (length == Length::shorter) {
            writeFile(file,
                      QByteArray::fromStdString(nlohmann::json::parse(text.toStdString()).dump(8)));
        } else {
            writeFile(file, QByteArray::fromStdString(
                                *JSONValue::parse(text)->serialized(JSONValue::Format::compact)));
        }
        switch (way) {
        case Way::inPlaceBesideAHardLink:
            QDir().mkpath(m_dir.filePath(QStringLiteral("Desk")));
            EXPECT_EQ(::link(QFile::encodeName(file).constData(),
                             QFile::encodeName(m_dir.filePath(QStringLiteral("Desk/Reel.orsan")))
                                 .constData()),
                      0);
            break;
        case Way::inPlaceByAGroupMember:
            user = ProjectInstanceProcess::User{member, member, {shared}};
            ownAs(projects, colleague, shared, 02775);
            ownAs(file, colleague, shared, 0664);
            break;
        case Way::byRename:
            break;
        }
        QDir().mkpath(recovery);
        if (user) {
            ownAs(recovery, user->uid, user->gid, 0700);
        }
    }

    // A launch's own folder, for its settings and log.
    QString launchFolder(const QString& name) const {
        const QString folder = m_dir.filePath(name);
        QDir().mkpath(folder);
        if (user) {
            ownAs(folder, user->uid, user->gid, 0700);
        }
        return folder;
    }

    ProjectInstanceProcess::Options launchOptions(const QString& killedAtMoment = {}) const {
        ProjectInstanceProcess::Options options;
        options.user = user;
        if (!killedAtMoment.isEmpty()) {
            options.environment.emplace_back(QStringLiteral("ORSAN_TEST_KILL_AT_SAVE_MOMENT"),
                                             killedAtMoment);
        }
        return options;
    }

    // Saves the project as the way does it, in this process (as its user); the moments the save
    // passes, in order.
    std::vector<std::string> momentsOfASave() const {
        std::mutex mutex;
        std::vector<std::string> moments;
        AtomicFile::setMomentObserver([&](AtomicFile::Moment moment, const QString& target) {
            if (target == file) {
                const std::lock_guard guard(mutex);
                moments.emplace_back(AtomicFile::momentName(moment));
            }
        });
        const OrsanProject project = readProject(file);
        const auto save = [&] { return OrsanProjectFile::write(project, file).has_value(); };
        const bool saved = user ? asUser(user->uid, user->gid, user->groups, save) : save();
        AtomicFile::setMomentObserver({});
        EXPECT_TRUE(saved);
        return moments;
    }

    // The user opens the project, makes the first edit, which the autosave copies, then the
    // second, and saves; the program ends at the moment named. Whether it ended there.
    bool editAndSaveEndingAt(const QString& moment) const {
        ProjectInstanceProcess saver(launchFolder(QStringLiteral("Saver")), recovery,
                                     launchOptions(moment));
        EXPECT_TRUE(
            saver.ask(QStringLiteral("open ") + file).contains(QStringLiteral("document 1")));
        saver.ask(QStringLiteral("brightness %1").arg(copiedBrightness));
        EXPECT_TRUE(saver.ask(QStringLiteral("copy")).startsWith(QStringLiteral("written")));
        saver.ask(QStringLiteral("contrast %1").arg(savedContrast));
        return saver.ask(QStringLiteral("save")) == QStringLiteral("ended");
    }

    QString file;
    QString recovery;
    std::optional<ProjectInstanceProcess::User> user;

private:
    QTemporaryDir m_dir;
};

// What the next launch reaches of the work: it opens the project, then answers every offer with
// Recover and saves, as long as offers come.
struct WorkReached {
    bool opened = false;
    bool copiedEdit = false;
    bool savedEdit = false;
    // What the launch showed as it opened the project.
    QString error;
};

WorkReached nextLaunch(const SaveScene& scene) {
    static const QRegularExpression stateLine(QStringLiteral(
        "^brightness (\\S+) contrast (\\S+) document (\\d) unsaved \\d offered (.+)$"));
    WorkReached reach;
    ProjectInstanceProcess next(scene.launchFolder(QStringLiteral("Next")), scene.recovery,
                                scene.launchOptions());
    const auto see = [&](const QString& state) {
        const auto match = stateLine.match(state);
        if (!match.hasMatch() || match.captured(3) != QStringLiteral("1")) {
            return QStringLiteral("none");
        }
        const bool copied = match.captured(1).toDouble() == copiedBrightness;
        reach.copiedEdit = reach.copiedEdit || copied;
        reach.savedEdit =
            reach.savedEdit || (copied && match.captured(2).toDouble() == savedContrast);
        return match.captured(4);
    };
    const QString opened = next.ask(QStringLiteral("open ") + scene.file);
    reach.opened = opened.contains(QStringLiteral("document 1"));
    reach.error = next.ask(QStringLiteral("error"));
    QString offered = see(opened);
    for (int round = 0; round < 6 && reach.opened; ++round) {
        if (offered != QStringLiteral("none")) {
            (void)see(next.ask(QStringLiteral("recover")));
            (void)next.ask(QStringLiteral("save"));
        }
        offered = see(next.ask(QStringLiteral("tick")));
    }
    return reach;
}

// Ends a save at every moment the way's writer passes, for a saved content shorter and longer
// than the file; prints the table and counts the endings that lost an edit or put it out of
// reach. The second edit is in a file from the moment the temporary file holds its bytes.
void expectEveryEndingKeepsTheWork(Way way) {
    int endings = 0;
    int lost = 0;
    for (const Length length : {Length::shorter, Length::longer}) {
        const std::vector<std::string> moments = SaveScene(way, length).momentsOfASave();
        ASSERT_FALSE(moments.empty());
        bool savedEditOnDisk = false;
        for (const std::string& moment : moments) {
            savedEditOnDisk = savedEditOnDisk || moment == "temporaryWritten";
            SCOPED_TRACE(std::string(lengthName(length)) + ", ended at " + moment);
            const SaveScene scene(way, length);
            ASSERT_TRUE(scene.editAndSaveEndingAt(QString::fromStdString(moment)));
            const WorkReached reach = nextLaunch(scene);
            const bool ok =
                reach.opened && reach.copiedEdit && (reach.savedEdit || !savedEditOnDisk);
            ++endings;
            lost += ok ? 0 : 1;
            std::printf("%-28s %-8s %-17s opened %d copied edit %d saved edit %d%s\n", wayName(way),
                        lengthName(length), moment.c_str(), reach.opened, reach.copiedEdit,
                        reach.savedEdit, ok ? "" : "   LOST OR OUT OF REACH");
            EXPECT_TRUE(reach.opened) << reach.error.toStdString();
            EXPECT_TRUE(reach.copiedEdit);
            if (savedEditOnDisk) {
                EXPECT_TRUE(reach.savedEdit);
            }
        }
    }
    std::printf("%s: %d of %d endings lost an edit or put it out of reach\n", wayName(way), lost,
                endings);
}

} // namespace

TEST(ProjectDocumentServiceSaveEndingsTest, EveryEndingOfASaveInPlaceBesideAHardLinkKeepsTheWork) {
    expectEveryEndingKeepsTheWork(Way::inPlaceBesideAHardLink);
}

TEST(ProjectDocumentServiceSaveEndingsTest, EveryEndingOfASaveInPlaceByAGroupMemberKeepsTheWork) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "switching users needs the superuser";
    }
    expectEveryEndingKeepsTheWork(Way::inPlaceByAGroupMember);
}

TEST(ProjectDocumentServiceSaveEndingsTest, EveryEndingOfASaveByRenameKeepsTheWork) {
    expectEveryEndingKeepsTheWork(Way::byRename);
}

// A power cut between the first write into the project file and its sync leaves any mix of its
// old and new sectors; the complete new content is beside it, on the disk before the file was
// touched. The test tears the file itself: the save is ended once that copy is complete, and the
// file is given what a power cut may leave. The project opens from the copy beside it, and every
// edit is reached. The way back a user takes, last night's backup put in place, then the offers
// answered with Recover and saved, reaches every edit too.
TEST(ProjectDocumentServiceSaveEndingsTest, AProjectTornByAPowerCutLeadsToTheCompleteSaveBesideIt) {
    int cases = 0;
    int lost = 0;
    for (const Length length : {Length::shorter, Length::longer}) {
        for (const Tear& tear : tears) {
            for (const bool backupPutBack : {false, true}) {
                SCOPED_TRACE(std::string(lengthName(length)) + ", " + tear.name +
                             (backupPutBack ? ", backup put back" : ""));
                const SaveScene scene(Way::inPlaceBesideAHardLink, length);
                const QByteArray backup = readFile(scene.file);
                ASSERT_TRUE(scene.editAndSaveEndingAt(QStringLiteral("temporaryOnDisk")));
                const QByteArray saved = readFile(OrsanProjectFile::stagingPath(scene.file));
                writeInPlace(scene.file, torn(backup, saved, tear));
                if (backupPutBack) {
                    writeInPlace(scene.file, backup);
                }
                const WorkReached reach = nextLaunch(scene);
                const bool ok = reach.opened && reach.copiedEdit && reach.savedEdit;
                ++cases;
                lost += ok ? 0 : 1;
                std::printf("%-8s %-52s %-17s opened %d copied edit %d saved edit %d%s\n",
                            lengthName(length), tear.name, backupPutBack ? "backup put back" : "",
                            reach.opened, reach.copiedEdit, reach.savedEdit,
                            ok ? "" : "   LOST OR OUT OF REACH");
                EXPECT_TRUE(reach.opened) << reach.error.toStdString();
                EXPECT_TRUE(reach.copiedEdit);
                EXPECT_TRUE(reach.savedEdit);
            }
        }
    }
    std::printf("torn by a power cut: %d of %d cases lost an edit or put it out of reach\n", lost,
                cases);
}
