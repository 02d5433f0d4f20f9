/*
 * Checks project saving against real files in a temporary folder. Tests build a project, pass it
 * to OrsanProjectFile::write or, for recovery copies, ProjectRecoveryStore::write, then compare
 * the returned project with what the disk holds: bytes, decoded project, mode, owner, links and
 * neighbouring names. The fixture gives each test its own folder and a fixed target, which tests
 * prepare with planted leftovers, locks, links or hand-edited JSON before the save under test.
 * Three tests act as other users, so they skip without superuser rights; their setup and checks
 * run as root and the save itself runs through asUser.
 */
#include "Project/OrsanProjectFile.h"
#include "Platform/AtomicFile.h"
#include "Platform/FileLock.h"
#include "Platform/UuidText.h"
#include "Project/ProjectRecoveryStore.h"
#include "ProjectTestSupport.h"
#include "support/OtherUser.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace ProjectTestSupport;
using json = nlohmann::json;

namespace {

// What a symbolic link holds, as it holds it.
QString linkText(const QString& link) {
    // readlink cuts a longer text off at the buffer's size without reporting it, so a link
    // compared through this helper has to hold fewer than 4096 bytes.
    char text[4096];
    const ssize_t length = ::readlink(QFile::encodeName(link).constData(), text, sizeof text);
    // readlink adds no terminating zero, so the text is built from the returned length. A failure
    // gives a null string, which differs from the link texts expected below and so fails the
    // comparison.
    return length < 0 ? QString() : QFile::decodeName(QByteArray(text, length));
}

// Gives each test a fresh folder with an empty Films inside and one target path in it. GoogleTest
// builds a new fixture object per test, so nothing a test leaves behind reaches the next one.
class OrsanProjectFileTest : public ::testing::Test {
protected:
    // Removes the folder with its content when the fixture is destroyed. It is created for its
    // owner alone, which is why the tests that switch users open it with chmod first.
    QTemporaryDir dir;
    QString target() const { return dir.filePath("Films/Reel 1.orsan"); }
    // The name temporaryPath() gives, where the tests plant leftovers. A save stages its own
    // content at stagingPath(), which is this name with "-2" added.
    QString temporary() const { return dir.filePath("Films/.Reel 1.orsan.orsan-writing"); }
    // The folder has to exist beforehand, because a write into a missing folder fails. A failed
    // ASSERT here keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(QDir(dir.path()).mkpath("Films")); }

    // Saves to the target and returns the project as write gives it back, with the new
    // modification time and refreshed paths. ASSERT macros cannot be used in a function that
    // returns a value, so a failure is recorded with ADD_FAILURE and the input is returned to let
    // the test go on.
    OrsanProject written(const OrsanProject& project) {
        const auto result = OrsanProjectFile::write(project, target());
        if (!result) {
            ADD_FAILURE() << result.error().description.toStdString();
            return project;
        }
        // Callers compare with this result rather than with their own input, since write stamps
        // and refreshes a copy.
        return *result;
    }
    // Decodes what is on disk now, so a check through it covers the stored content and not the
    // project in memory. A failed decode is recorded and yields a default project.
    OrsanProject reread() {
        const auto result = OrsanProject::decode(readFile(target()), target());
        if (!result) {
            ADD_FAILURE() << result.error().description().toStdString();
            return {};
        }
        return *result;
    }
};

} // namespace

TEST_F(OrsanProjectFileTest, TheTemporaryFileSitsBesideTheTargetAsAHiddenFile) {
    // Staying in the target's folder normally means staying on its file system, which a rename
    // needs to replace the target in one step. The leading dot is what hides the name.
    EXPECT_EQ(OrsanProjectFile::temporaryPath("/home/ann/Films/Reel 1.orsan"),
              "/home/ann/Films/.Reel 1.orsan.orsan-writing");
    // The first name is the one earlier versions save through; a save of this one takes the next.
    EXPECT_EQ(OrsanProjectFile::stagingPath("/home/ann/Films/Reel 1.orsan"),
              "/home/ann/Films/.Reel 1.orsan.orsan-writing-2");
}

TEST_F(OrsanProjectFileTest, WritesSortedPrettyJsonThatReadsBackAsTheReturnedProject) {
    // Taken before the save, so that a modification time no earlier than this shows that write
    // stamped the project itself.
    const auto before = QDateTime::currentDateTimeUtc();
    const OrsanProject project =
        ProjectTestSupport::project({slot("01:00:00:00", {version("a.mov")})});
    const OrsanProject result = written(project);

    EXPECT_TRUE(QFileInfo::exists(target()));
    EXPECT_FALSE(QFileInfo::exists(temporary()));
    EXPECT_GE(result.modifiedAt, before);
    const QByteArray bytes = readFile(target());
    // Keys sorted, two-space indent, slashes as they are.
    EXPECT_TRUE(bytes.startsWith("{\n  \"createdAt\": \"2024-03-05T14:07:09Z\",\n"))
        << bytes.left(80).toStdString();
    const json document = json::parse(bytes.toStdString());
    EXPECT_EQ(document["formatVersion"], 1);
    // The file holds the modification time to the whole second, in UTC.
    const QDateTime wholeSecond =
        QDateTime::fromSecsSinceEpoch(result.modifiedAt.toSecsSinceEpoch(), Qt::UTC);
    EXPECT_EQ(document["modifiedAt"], wholeSecond.toString("yyyy-MM-ddTHH:mm:ssZ").toStdString());

    // The returned project keeps fractions of a second that the file drops. A stamp of
    // 14:07:09.480 is read back as 14:07:09, so the expected value is cut to the second before the
    // two are compared.
    OrsanProject expected = result;
    expected.modifiedAt = wholeSecond;
    EXPECT_EQ(reread(), expected);
}

TEST_F(OrsanProjectFileTest, ReplacesAnExistingFileAndIsNotBlockedByALeftoverTemporaryFile) {
    written(ProjectTestSupport::project());
    // Under the common umask of 022 a new file would get 0644, so finding 0640 after the save
    // shows that the mode was taken over from the replaced file.
    ASSERT_EQ(::chmod(QFile::encodeName(target()).constData(), 0640), 0);
    // What a save cut short leaves behind.
    writeFile(temporary(), "{\"formatVersion\": 1, \"sess");

    OrsanProject second = ProjectTestSupport::project();
    second.projectName = "Reel 2";
    written(second);
    EXPECT_EQ(reread().projectName, "Reel 2");
    // The planted text breaks off inside a key and holds no readable project, so the save removes
    // it instead of keeping it aside.
    EXPECT_FALSE(QFileInfo::exists(temporary()));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(target()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640U);
}

// A save cut short leaves its complete content beside the file. The next save removes it only
// where it holds nothing the file lacks: written half, or the file's own work (laid out anew, and
// stamped at another moment). Work of its own, and a copy the saver may not read (another user's),
// is kept aside.
TEST_F(OrsanProjectFileTest, TheNextSaveRemovesWhatASaveCutShortLeftOnlyWhereTheFileHoldsItsWork) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "switching users needs the superuser";
    }
    // The kernel accepts a number as a user id without an account behind it, so these users need
    // not exist on the machine.
    constexpr uid_t saver = 61001;
    OrsanProject saved = ProjectTestSupport::project();
    saved.projectName = "Saved";
    OrsanProject cutShort = saved;
    cutShort.projectName = "Cut short";
    // Takes the project by value, so the stamp changes this copy alone and the same project can be
    // encoded again with another time.
    const auto bytesOf = [](OrsanProject project, const QDateTime& stamp) {
        project.modifiedAt = stamp;
        return *OrsanProjectFile::encode(project);
    };
    // One hour ahead makes the leftover look newer than the file. A decision based on the
    // modification time alone would take the file's own work for newer work and keep it.
    const QDateTime later = QDateTime::currentDateTimeUtc().addSecs(3600);
    // Each row plants one leftover and says whether it must survive under the .kept name. The
    // second row has the saved project with a later stamp and four-space indent, so its bytes
    // differ while its work is the same; comparing bytes would wrongly keep it. The last row has
    // that same work too, but the saver cannot read it to find out, so it has to be kept.
    const struct {
        const char* name;
        QByteArray leftover;
        uid_t owner;
        bool kept;
    } cases[] = {
        {"written half", "{\"formatVersion\": 1, \"sess", saver, false},
        {"the file's own work, stamped later and laid out anew",
         QByteArray::fromStdString(json::parse(bytesOf(saved, later).toStdString()).dump(4)), saver,
         false},
        {"work the file lacks", bytesOf(cutShort, later), saver, true},
        {"another user's copy", bytesOf(saved, later), 61002, true},
    };
    // QTemporaryDir creates its folder with mode 0700, and without this the saver could not reach
    // Films inside it.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    // Creating, renaming and removing names takes write permission on the folder, not on the
    // files, so the saver has to own Films even to move another user's leftover aside.
    ASSERT_EQ(::chown(QFile::encodeName(dir.filePath("Films")).constData(), saver, saver), 0);
    const QString kept = temporary() + ".kept";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the file kept in the third case would still be there in the fourth, and
        // the check for it would pass whatever the save did.
        QFile::remove(kept);
        // Runs as root and comes before the leftover is planted; the other way round, this
        // preparing save would deal with the leftover before the save under test could.
        written(saved);
        ASSERT_EQ(::chown(QFile::encodeName(target()).constData(), saver, saver), 0);
        writeFile(temporary(), c.leftover);
        ASSERT_EQ(::chown(QFile::encodeName(temporary()).constData(), c.owner, c.owner), 0);
        // With 0600 the owner decides who can read the leftover: the saver reads the first three,
        // while the one owned by 61002 stays closed to it.
        ASSERT_EQ(::chmod(QFile::encodeName(temporary()).constData(), 0600), 0);

        OrsanProject next = saved;
        next.projectName = "Next";
        // Only the write runs as the saver. The checks after it are back to root, which can read
        // the kept copy even where the saver could not.
        const auto result =
            asUser(saver, saver, {}, [&] { return OrsanProjectFile::write(next, target()); });
        ASSERT_TRUE(result.has_value()) << result.error().description.toStdString();
        EXPECT_EQ(reread().projectName, "Next");
        EXPECT_FALSE(QFileInfo::exists(temporary()));
        EXPECT_EQ(QFileInfo::exists(kept), c.kept);
        if (c.kept) {
            // Kept means unchanged to the byte, including a copy whose content the saver had no
            // way to read.
            EXPECT_EQ(readFile(kept), c.leftover);
        }
    }
}

TEST_F(OrsanProjectFileTest, ACallbackSeesTheCompleteFileAndItsRefusalLeavesTheTargetAsItWas) {
    written(ProjectTestSupport::project());
    const QByteArray original = readFile(target());

    OrsanProject changed = ProjectTestSupport::project();
    changed.projectName = "Changed";
    bool sawCompleteFile = false;
    // The callback runs once the new content is complete and before it takes the target's place.
    // Returning an error there must end the save, and write hands that same error to its caller.
    const auto result = OrsanProjectFile::write(
        changed, target(),
        [&](const QString& path) -> std::expected<void, OrsanProjectFile::Error> {
            EXPECT_EQ(path, OrsanProjectFile::stagingPath(target()));
            const auto inside = OrsanProject::decode(readFile(path));
            sawCompleteFile = inside && inside->projectName == "Changed";
            return std::unexpected(
                OrsanProjectFile::Error{OrsanProjectFile::Error::Kind::callback, "refused"});
        });
    // Also proves that the callback ran at all; had it not been called, the checks inside it would
    // have passed unnoticed.
    EXPECT_TRUE(sawCompleteFile);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().description, "refused");
    // Compares raw bytes, so a rewrite of the same project with another stamp or layout would show
    // as well.
    EXPECT_EQ(readFile(target()), original);
    EXPECT_FALSE(QFileInfo::exists(temporary()));
}

TEST_F(OrsanProjectFileTest, AMissingFolderFailsWithoutCreatingAnything) {
    const QString missing = dir.filePath("Nowhere/cut.orsan");
    const auto result = OrsanProjectFile::write(ProjectTestSupport::project(), missing);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, OrsanProjectFile::Error::Kind::fileSystem);
    // The message has to name the folder, because that is what the user must restore or choose
    // anew.
    EXPECT_TRUE(result.error().description.contains(dir.filePath("Nowhere")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("Nowhere")));
}

// A project opened through a symbolic link is saved into the file the link leads to, atomically
// in that file's folder; the link stays the same link. A link that leads nowhere is an error
// that names it, and nothing takes its place.
TEST_F(OrsanProjectFileTest, SavingThroughALinkWritesTheLinkedFileAndKeepsTheLink) {
    struct Case {
        const char* name;
        // What the link holds, for a link in dir/Desk to the target in dir/Films.
        QString linkText;
    };
    // The system resolves a relative link from the folder the link lies in, not from the working
    // directory: Desk/../Films/Reel 1.orsan is the target. Resolving it from anywhere else would
    // miss the file in the second case.
    const Case cases[] = {
        {"absolute link", target()},
        {"relative link", QStringLiteral("../Films/Reel 1.orsan")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir(dir.path()).mkpath("Desk"));
        const QString link = dir.filePath("Desk/Reel.orsan");
        // symlink fails where the name is taken, so the link of the previous pass goes first.
        // Removing a link leaves the file it leads to in place; on the first pass there is nothing
        // to remove.
        QFile::remove(link);
        // Puts the default project name back, so that finding the changed name afterwards is due
        // to this pass and not to the one before.
        written(ProjectTestSupport::project());
        ASSERT_EQ(::symlink(QFile::encodeName(c.linkText).constData(),
                            QFile::encodeName(link).constData()),
                  0);

        OrsanProject changed = ProjectTestSupport::project();
        changed.projectName = "Through the link";
        const auto result = OrsanProjectFile::write(changed, link);
        ASSERT_TRUE(result.has_value()) << result.error().description.toStdString();

        // A rename onto the link's own path would put a regular file where the link was and leave
        // the linked file old. The link's text is compared too, since a link created anew could
        // hold a different path to the same file.
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_EQ(linkText(link), c.linkText);
        EXPECT_EQ(reread().projectName, "Through the link");
        // Nothing is left of the write in either folder.
        EXPECT_EQ(
            QDir(dir.filePath("Desk"))
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList{"Reel.orsan"});
        EXPECT_EQ(
            QDir(dir.filePath("Films"))
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList{"Reel 1.orsan"});
    }

    const QString dangling = dir.filePath("Desk/Gone.orsan");
    const QString nowhere = dir.filePath("Films/Moved away.orsan");
    // Films exists and only the file in it is missing, so a save that simply followed the link
    // could create the file there. The test requires a refusal instead.
    ASSERT_EQ(
        ::symlink(QFile::encodeName(nowhere).constData(), QFile::encodeName(dangling).constData()),
        0);
    const auto refused = OrsanProjectFile::write(ProjectTestSupport::project(), dangling);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, OrsanProjectFile::Error::Kind::fileSystem);
    EXPECT_EQ(refused.error().description, "Cannot save through the link " + dangling + " to " +
                                               nowhere + ": No such file or directory");
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(nowhere));
    // A link that leads nowhere is listed by QDir only with the System flag, so Gone.orsan would
    // be missing from the list without it. The outer parentheses keep the comma in the braces from
    // splitting the macro's arguments.
    EXPECT_EQ(QDir(dir.filePath("Desk"))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{"Gone.orsan", "Reel.orsan"}));
}

// A project file the user made read-only is refused, directly or through a link, in both
// languages, and stays as it was; a file only others may not write is replaced as before.
TEST_F(OrsanProjectFileTest, AReadOnlyProjectFileIsRefusedAndKeptAsItWas) {
    const QString link = dir.filePath("Reel.orsan");
    // The link is made before the file it names exists, which symlink allows; it starts to lead
    // somewhere with the first save in the loop.
    ASSERT_EQ(::symlink("Films/Reel 1.orsan", QFile::encodeName(link).constData()), 0);
    OrsanProject changed = ProjectTestSupport::project();
    changed.projectName = "Changed";
    // Masks with 07777 so that the set-id and sticky bits count too. A failed stat gives 0, which
    // matches neither of the modes expected below.
    const auto modeOf = [this] {
        struct stat info {};
        return ::stat(QFile::encodeName(target()).constData(), &info) == 0 ? info.st_mode & 07777
                                                                           : mode_t{0};
    };

    for (const QString& path : {target(), link}) {
        SCOPED_TRACE(path.toStdString());
        // On the second pass the target is still 0444 from the first, and the preparing save would
        // itself be refused, so its owner gets write permission back. On the first pass there is
        // no file, setPermissions fails and the second condition accepts that.
        ASSERT_TRUE(QFile::setPermissions(target(), QFile::ReadOwner | QFile::WriteOwner) ||
                    !QFileInfo::exists(target()));
        written(ProjectTestSupport::project());
        // For the superuser the system's own access check passes in spite of 0444, so under root
        // the refusal has to come from the mode bits.
        ASSERT_EQ(::chmod(QFile::encodeName(target()).constData(), 0444), 0);
        const QByteArray original = readFile(target());

        const auto refused = OrsanProjectFile::write(changed, path);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().kind, OrsanProjectFile::Error::Kind::readOnly);
        // The message names the path the caller gave. On the second pass that is the link, not the
        // file behind it.
        EXPECT_EQ(refused.error().description, path + " is read-only");
        EXPECT_EQ(refused.error().message(AppLanguage::russian),
                  "Файл проекта " + path + " доступен только для чтения");
        EXPECT_EQ(readFile(target()), original);
        EXPECT_EQ(modeOf(), mode_t{0444});
        EXPECT_FALSE(QFileInfo::exists(temporary()));
    }

    // The loop leaves the target at 0444, so this also makes it writable again. 0604 is an
    // unlikely default for a new file, so finding it after the save shows the mode was carried
    // over.
    ASSERT_EQ(::chmod(QFile::encodeName(target()).constData(), 0604), 0);
    ASSERT_TRUE(OrsanProjectFile::write(changed, target()).has_value());
    EXPECT_EQ(reread().projectName, "Changed");
    EXPECT_EQ(modeOf(), mode_t{0604});
}

// A project in a folder others may write is saved only by those the system lets write the file
// itself, and keeps the owner and group it was shared with: where the saver cannot give the new
// file that group, the file is written in place rather than handed to another group.
TEST_F(OrsanProjectFileTest, ASharedProjectIsSavedOnlyByThoseWhoMayWriteItAndKeepsItsGroup) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "switching users needs the superuser";
    }
    constexpr uid_t owner = 61001;
    constexpr uid_t saver = 61002;
    constexpr gid_t saversGroup = 61002;
    constexpr gid_t shared = 61500;
    enum class Outcome { refusedAsReadOnly, savedInTheGroup };
    // In the first row the 0777 folder would let the saver replace the file by a rename although
    // 0644 denies writing it, so the file's own permissions must decide. In the second the member
    // may write the file but cannot give a new one to user 61001. In the third the saver owns the
    // file but cannot give a new one to group 61500. Those two keep owner and group by being
    // written in place.
    const struct {
        const char* name;
        mode_t folderMode;
        uid_t fileOwner;
        mode_t fileMode;
        std::vector<gid_t> saversGroups;
        Outcome outcome;
    } cases[] = {
        {"another user's 0644 file in a 0777 folder",
         0777,
         owner,
         0644,
         {},
         Outcome::refusedAsReadOnly},
        {"a group's 0664 file in a 0775 folder, saved by a member",
         0775,
         owner,
         0664,
         {shared},
         Outcome::savedInTheGroup},
        {"the saver's own 0664 file of a group it is not in",
         0777,
         saver,
         0664,
         {},
         Outcome::savedInTheGroup},
    };
    // The saver must reach the folder.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QByteArray folder = QFile::encodeName(dir.filePath("Films"));
    const QByteArray file = QFile::encodeName(target());
    OrsanProject changed = ProjectTestSupport::project();
    changed.projectName = "Changed";

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A file made anew by root carries nothing over from the previous case; the owner, group
        // and modes for this case are then set on it explicitly.
        QFile::remove(target());
        written(ProjectTestSupport::project());
        ASSERT_EQ(::chown(folder.constData(), 0, shared), 0);
        ASSERT_EQ(::chmod(folder.constData(), c.folderMode), 0);
        ASSERT_EQ(::chown(file.constData(), c.fileOwner, shared), 0);
        ASSERT_EQ(::chmod(file.constData(), c.fileMode), 0);
        const QByteArray original = readFile(target());

        // Only the save runs with the saver's ids and groups, so its rights are what the result
        // depends on. The stat and the reads below run as root again.
        const auto result = asUser(saver, saversGroup, c.saversGroups,
                                   [&] { return OrsanProjectFile::write(changed, target()); });

        struct stat info {};
        ASSERT_EQ(::stat(file.constData(), &info), 0);
        EXPECT_EQ(info.st_gid, shared);
        // Tells a write in place from a replacement in the second case: a new file would belong to
        // 61002, since a user without privileges cannot give files away.
        EXPECT_EQ(info.st_uid, c.fileOwner);
        EXPECT_EQ(info.st_mode & 07777, c.fileMode);
        EXPECT_FALSE(QFileInfo::exists(temporary()));
        if (c.outcome == Outcome::savedInTheGroup) {
            // GoogleTest evaluates the streamed message only when the check fails, so error() is
            // not touched on a successful result.
            EXPECT_TRUE(result.has_value()) << result.error().description.toStdString();
            EXPECT_EQ(reread().projectName, "Changed");
            continue;
        }
        EXPECT_EQ(readFile(target()), original);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind, OrsanProjectFile::Error::Kind::readOnly);
        EXPECT_EQ(result.error().description, target() + " is read-only");
    }
}

// A save keeps everything the project file carries, and nobody gains or loses the right to read
// or write it: the access list (POSIX ACL) that lets one more user write a 0644 file, whoever
// saves it, that user included; the user's extended attributes; and every other name of a file
// with hard links, which then sees the new project too.
TEST_F(OrsanProjectFileTest, ASaveKeepsTheAccessListAttributesAndOtherNamesOfTheFile) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "switching users needs the superuser";
    }
    constexpr uid_t owner = 61001;
    constexpr uid_t listed = 61002;
    constexpr uid_t groupMember = 61003;
    constexpr gid_t shared = 61500;
    const QByteArray file = QFile::encodeName(target());
    const QString otherName = dir.filePath("Desk/Reel 1 (other name).orsan");
    ASSERT_TRUE(QDir(dir.path()).mkpath("Desk"));
    // Every saver must reach both folders and make its copy beside the file.
    for (const char* folder : {"", "Films", "Desk"}) {
        // The empty name stands for the temporary folder itself, which has to be open as well
        // before either folder inside it can be reached.
        ASSERT_EQ(::chmod(QFile::encodeName(dir.filePath(folder)).constData(), 0777), 0);
    }
    // Runs a system tool and records a failure with the tool's error output. The test therefore
    // needs setfacl, setfattr and ln to be installed.
    const auto run = [](const QString& program, const QStringList& arguments) {
        QProcess process;
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForFinished(30'000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    };
    // Returns the attribute's raw bytes, or "(none)" when it is absent, unsupported or larger than
    // the buffer.
    const auto attribute = [&file](const char* name) {
        char value[1024];
        const ssize_t size = ::getxattr(file.constData(), name, value, sizeof value);
        return size < 0 ? QByteArray("(none)") : QByteArray(value, size);
    };
    // Asks the kernel instead of working out the rights from the mode, so the access list counts.
    // AT_EACCESS makes the check use the effective ids; by default the real ones would count.
    const auto mayWrite = [&](uid_t uid, std::vector<gid_t> groups) {
        return asUser(uid, uid, groups, [&] {
            return ::faccessat(AT_FDCWD, file.constData(), W_OK, AT_EACCESS) == 0;
        });
    };
    const struct Case {
        const char* name;
        uid_t saver;
        std::vector<gid_t> saversGroups;
        bool linked;
    } cases[] = {
        {"saved by its owner, a member of its group", owner, {shared}, false},
        {"saved by the superuser", 0, {}, false},
        {"saved by the user its access list lets write it", listed, {}, false},
        {"saved through one of its two names by its owner", owner, {shared}, true},
        {"saved through one of its two names by the listed user", listed, {}, true},
    };
    OrsanProject changed = ProjectTestSupport::project();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both names must go: a remaining one would keep the old file alive, and ln would fail on
        // a name already taken. The next save then creates a new file without an access list or
        // attributes.
        QFile::remove(target());
        QFile::remove(otherName);
        written(ProjectTestSupport::project());
        ASSERT_EQ(::chown(file.constData(), owner, shared), 0);
        // The mode has to be set before the access list. Once a list exists, the group bits of the
        // mode stand for its mask, so a later chmod to 0644 would cut the listed user's rw down to
        // reading.
        ASSERT_EQ(::chmod(file.constData(), 0644), 0);
        // setfacl widens the mask to rw for the new entry, so stat then reports 0664 although the
        // owning group's own entry still allows reading alone. A save that copied the mode and
        // lost the list would hand the group write permission.
        run("setfacl", {"-m", QStringLiteral("u:%1:rw").arg(listed), target()});
        run("setfattr", {"-n", "user.xdg.comment", "-v", "Reel one, final mix", target()});
        if (c.linked) {
            run("ln", {target(), otherName});
        }
        const QByteArray accessList = attribute("system.posix_acl_access");
        // Guards the comparison after the save: on a file system without access lists both
        // readings would be "(none)" and would match without proving anything.
        ASSERT_NE(accessList, "(none)");
        struct stat before {};
        ASSERT_EQ(::stat(file.constData(), &before), 0);

        // The case's name becomes the project's name, so each case stores different content and a
        // save that changed nothing is noticed.
        changed.projectName = QString::fromLatin1(c.name);
        const auto result = asUser(c.saver, c.saver, c.saversGroups,
                                   [&] { return OrsanProjectFile::write(changed, target()); });
        if (!result) {
            ADD_FAILURE() << result.error().description.toStdString();
            continue;
        }

        EXPECT_EQ(reread().projectName, QString::fromLatin1(c.name));
        struct stat after {};
        ASSERT_EQ(::stat(file.constData(), &after), 0);
        EXPECT_EQ(after.st_uid, owner);
        EXPECT_EQ(after.st_gid, shared);
        EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
        EXPECT_EQ(attribute("system.posix_acl_access"), accessList);
        EXPECT_EQ(attribute("user.xdg.comment"), "Reel one, final mix");
        EXPECT_TRUE(mayWrite(listed, {}));
        // The member has no entry of its own and falls under the group's read-only entry. It could
        // write only if the 0664 seen by stat had become plain permissions.
        EXPECT_FALSE(mayWrite(groupMember, {shared})) << "the group gained the right to write";
        if (c.linked) {
            // The same inode and two links show that the content was written into the existing
            // file. A rename would give the target a new inode and leave the other name with the
            // old project.
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_nlink, 2U);
            EXPECT_EQ(readFile(otherName), readFile(target()));
        }
        EXPECT_EQ(QDir(dir.filePath("Films"))
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"Reel 1.orsan"});
    }
}

// The program's own copies are replaced whatever their mode: a copy restored read-only (from a
// backup or a read-only medium) is written again by every autosave after Recover and at quit.
TEST_F(OrsanProjectFileTest, TheProgramsOwnCopyIsReplacedThoughItIsReadOnly) {
    // Nothing here creates this folder, so the first write has to do it.
    const QString folder = dir.filePath("Recovery");
    OrsanProject project = ProjectTestSupport::project();
    QString copy;
    // Each write returns the lock on its copy. It is kept between the rounds and passed to the
    // next write, which has to accept a copy held by the caller itself.
    std::shared_ptr<FileLock> lock;
    {
        const auto first = ProjectRecoveryStore::write(project, folder, target());
        ASSERT_TRUE(first.has_value()) << first.error().description.toStdString();
        copy = first->path;
        lock = first->lock;
    }
    int round = 0;
    // Two rounds while running show that a replaced copy can be replaced again, and the last
    // covers the save at quit. The copy is set back to 0444 in each round, whatever mode the
    // previous write left.
    for (const auto occasion :
         {ProjectRecoveryStore::Occasion::whileRunning,
          ProjectRecoveryStore::Occasion::whileRunning, ProjectRecoveryStore::Occasion::atQuit}) {
        SCOPED_TRACE(++round);
        ASSERT_EQ(::chmod(QFile::encodeName(copy).constData(), 0444), 0);
        project.projectName = QStringLiteral("Work %1").arg(round);
        const auto written =
            ProjectRecoveryStore::write(project, folder, target(), occasion, copy, lock.get());
        ASSERT_TRUE(written.has_value()) << written.error().description.toStdString();
        // The work has to land in the copy that was passed in; a new copy beside it would leave
        // the old one with outdated work.
        EXPECT_EQ(written->path, copy);
        lock = written->lock;
        const auto reread = OrsanProject::decode(readFile(copy), copy);
        ASSERT_TRUE(reread.has_value());
        EXPECT_EQ(reread->projectName, project.projectName);
    }
}

TEST_F(OrsanProjectFileTest, RefreshesThePathsAndDurationsOfInspectedVersionsOnly) {
    PictureVersion untouched = version("old.mov");
    untouched.lastKnownPath = "/elsewhere/old.mov";
    untouched.relativePath = "../../elsewhere/old.mov";
    untouched.storedDurationSeconds = 12.5;
    PictureVersion inspected = version("a.mov");
    // 3003/30 is 100.1 seconds, the duration expected in the saved version below.
    inspected.mediaInfo = movieInfo(dir.filePath("Media/a.mov"), MediaTime(3003, 30));
    PictureVersion endless = version("b.mov");
    // Starts with a duration and a relative path, so their absence after the save shows that
    // outdated values are cleared rather than left standing.
    endless.storedDurationSeconds = 60.0;
    endless.relativePath = "stale/b.mov";
    endless.mediaInfo = movieInfo("/b.mov", MediaTime::indefinite());

    const OrsanProject result = written(
        ProjectTestSupport::project({slot("01:00:00:00", {untouched, inspected, endless})}));
    const auto& versions = result.session.timeline.items[0].versions;
    EXPECT_EQ(versions[0].lastKnownPath, untouched.lastKnownPath);
    EXPECT_EQ(versions[0].relativePath, untouched.relativePath);
    EXPECT_EQ(versions[0].storedDurationSeconds, 12.5);
    EXPECT_EQ(versions[1].lastKnownPath, dir.filePath("Media/a.mov"));
    // Relative to the folder the project lies in: from Films one step up and into Media.
    EXPECT_EQ(versions[1].relativePath, QString("../Media/a.mov"));
    EXPECT_EQ(versions[1].storedDurationSeconds, 100.1);
    // Only the root is shared with /b.mov: no relative path; no finite duration either.
    EXPECT_EQ(versions[2].relativePath, std::nullopt);
    EXPECT_EQ(versions[2].storedDurationSeconds, std::nullopt);

    // The checks above look at the returned project; these read the file, so both have to carry
    // the refreshed values.
    const auto stored = reread().session.timeline.items[0].versions;
    EXPECT_EQ(stored[1].relativePath, QString("../Media/a.mov"));
    EXPECT_EQ(stored[2].storedDurationSeconds, std::nullopt);
}

TEST_F(OrsanProjectFileTest, UnknownKeysSurviveOpeningReorderingEditingAndSaving) {
    OrsanProject original = ProjectTestSupport::project({slot("01:00:00:00", {version("a.mov")}),
                                                         slot("02:00:00:00", {version("b.mov")}),
                                                         slot("03:00:00:00", {version("c.mov")})});
    written(original);
    json document = json::parse(readFile(target()).toStdString());
    // Unknown keys go in at four levels: the document, the session, a slot and a version. Each is
    // kept by a different part of the structure, so all four have to come back.
    document["future"] = {{"layers", json::array({1, 2})}};
    document["session"]["lookTable"] = "warm";
    auto& slotList = document["session"]["timeline"]["items"];
    slotList[0]["colour"] = "red";
    slotList[1]["versions"][0]["rating"] = 5;
    slotList[2]["colour"] = "deleted-slot-colour";
    writeFile(target(), QByteArray::fromStdString(document.dump()));

    OrsanProject opened = reread();
    const auto residue = opened.residue;
    ASSERT_TRUE(residue.has_value());
    // Saved unchanged, the residue reads back the same.
    written(opened);
    EXPECT_EQ(reread().residue, residue);

    // The first slot moves to the end, the last is deleted, a slot is renamed.
    auto& items = opened.session.timeline.items;
    // With slots A, B and C the rotation gives B, C, A, and erasing index 1 removes C, which
    // leaves B and A.
    std::rotate(items.begin(), items.begin() + 1, items.end());
    items.erase(items.begin() + 1);
    items[0].name = "Renamed";
    written(opened);

    const json saved = json::parse(readFile(target()).toStdString());
    EXPECT_EQ(saved["future"], document["future"]);
    EXPECT_EQ(saved["session"]["lookTable"], "warm");
    const auto& savedItems = saved["session"]["timeline"]["items"];
    ASSERT_EQ(savedItems.size(), 2U);
    EXPECT_EQ(savedItems[0]["name"], "Renamed");
    // The first saved slot is B, which had the rating and no colour. Keys put back by position
    // would give it A's "red", so they have to follow the slot's id.
    EXPECT_EQ(savedItems[0]["versions"][0]["rating"], 5);
    EXPECT_FALSE(savedItems[0].contains("colour"));
    EXPECT_EQ(savedItems[1]["colour"], "red");
    // Searches the whole text, so the deleted slot's key may not survive anywhere in the file, not
    // even outside the slots.
    EXPECT_EQ(saved.dump().find("deleted-slot-colour"), std::string::npos);
}

// A script that makes project files with a common UUID library writes ids in lower case; what its
// slots and versions hold beyond the program's keys stays with them through every save.
TEST_F(OrsanProjectFileTest, UnknownKeysSurviveInSlotsAndVersionsWhoseIdsAreInLowerCase) {
    std::vector<PictureVersion> many;
    for (int i = 0; i < 10; ++i) {
        many.push_back(version(QStringLiteral("v%1.mov").arg(i)));
    }
    // Two slots here and nine from the loop make eleven, and the second slot has ten versions, so
    // both slot and version indexes are tested well past the first few.
    std::vector<PictureSlot> planned = {slot("01:00:00:00", {version("a.mov"), version("b.mov")}),
                                        slot("02:00:00:00", many)};
    for (int i = 0; i < 9; ++i) {
        planned.push_back(slot(QStringLiteral("0%1:00:00:00").arg(i + 3), {version("c.mov")}));
    }
    written(ProjectTestSupport::project(planned));
    json document = json::parse(readFile(target()).toStdString());
    const auto lower = [](json& value) {
        std::string text = value.get<std::string>();
        std::transform(text.begin(), text.end(), text.begin(), ::tolower);
        value = text;
    };
    auto& items = document["session"]["timeline"]["items"];
    for (size_t s = 0; s < items.size(); ++s) {
        json& item = items[s];
        lower(item["id"]);
        // The pointer is lowered along with the ids, so it still names one of the slot's versions
        // in the same spelling.
        lower(item["activeVersionID"]);
        item["colour"] = "slot " + std::to_string(s);
        for (size_t v = 0; v < item["versions"].size(); ++v) {
            json& element = item["versions"][v];
            lower(element["id"]);
            // With at most ten versions in a slot each rating is unique: slot 1, version 9 gets
            // 109. A value that strays to another slot or version is therefore noticed.
            element["rating"] = s * 100 + v;
        }
    }
    writeFile(target(), QByteArray::fromStdString(document.dump()));

    OrsanProject opened = reread();
    ASSERT_EQ(opened.session.timeline.items.size(), planned.size());
    // Both spellings stand for the same id, so the slot read from lower case equals the planned
    // one.
    EXPECT_EQ(opened.session.timeline.items[1].id, planned[1].id);
    // Twice: the ids are written in upper case from the first save on.
    for (int save = 0; save < 2; ++save) {
        SCOPED_TRACE(save);
        written(opened);
        const json saved = json::parse(readFile(target()).toStdString());
        const auto& savedItems = saved["session"]["timeline"]["items"];
        ASSERT_EQ(savedItems.size(), planned.size());
        for (size_t s = 0; s < savedItems.size(); ++s) {
            EXPECT_EQ(savedItems[s]["id"], uuidText(planned[s].id).toStdString());
            EXPECT_EQ(savedItems[s]["colour"], "slot " + std::to_string(s));
            ASSERT_EQ(savedItems[s]["versions"].size(), planned[s].versions.size());
            for (size_t v = 0; v < savedItems[s]["versions"].size(); ++v) {
                EXPECT_EQ(savedItems[s]["versions"][v]["rating"], s * 100 + v) << s << " " << v;
            }
        }
        // The second save starts from the file the first one wrote, so the unknown keys have to
        // find their slots by upper-case ids as well as by lower-case ones.
        opened = reread();
    }
}

TEST_F(OrsanProjectFileTest, KeysAreReadByTheirCanonicalNamesAndUnknownOnesKeepTheirSpelling) {
    PictureVersion kept = version("a.mov");
    // Gives the version a path, so that the key to be respelled below is present in the file.
    kept.lastKnownPath = "/old/a.mov";
    written(ProjectTestSupport::project({slot("01:00:00:00", {kept})}));
    std::string text = readFile(target()).toStdString();
    // "lastKnownPath" with the Kelvin sign U+212A, which is canonically the letter K.
    const std::string kelvin = "last\xE2\x84\xAAnownPath";
    const size_t at = text.find("\"lastKnownPath\"");
    ASSERT_NE(at, std::string::npos);
    // Starts one past the match to leave the opening quote in place and replaces only the key's
    // name, so the text stays valid JSON.
    text.replace(at + 1, std::string("lastKnownPath").size(), kelvin);
    json document = json::parse(text);
    const std::string decomposed = "cafe\xCC\x81"; // e + combining acute
    // The single character U+00E9 would be canonically equal to this pair. An unknown key has to
    // come back with the bytes it had, not in the composed form.
    document[decomposed] = "kept";
    writeFile(target(), QByteArray::fromStdString(document.dump()));

    OrsanProject opened = reread();
    ASSERT_EQ(opened.session.timeline.items.size(), 1U);
    EXPECT_EQ(opened.session.timeline.items[0].versions[0].lastKnownPath, "/old/a.mov");
    written(opened);
    const std::string saved = readFile(target()).toStdString();
    // A known key is written under the program's own spelling, so the Kelvin sign disappears with
    // the first save.
    EXPECT_EQ(saved.find(kelvin), std::string::npos) << saved;
    // Looking up an absent key here yields null, which does not equal "kept", so a lost or
    // respelled key fails the check.
    EXPECT_EQ(json::parse(saved)[decomposed], "kept");
}

TEST_F(OrsanProjectFileTest, ASlotOfTheOlderFormStaysReadableAfterSaving) {
    // The older single-video form ignores the version pointers; beside the version list the
    // slot gains on saving they would be read, and this one is no UUID.
    json rate;
    // Lets the program write the frame rate, so the hand-made document holds it in the form the
    // decoder reads.
    to_json(rate, FrameRate::fps25());
    const json document = {
        {"formatVersion", 1},
        {"session",
         {{"timeline",
           {{"frameRate", rate},
            {"items", json::array({{{"id", "3F2504E0-4F89-11D3-9A0C-0305E82C3301"},
                                    {"startTimecode", "01:00:00:00"},
                                    {"isEnabled", true},
                                    {"bookmark", "Ym9v"},
                                    {"bookmarkUsesSecurityScope", false},
                                    {"displayName", "old.mov"},
                                    {"compareVersionID", "not a UUID"},
                                    {"activeVersionID", "also not"},
                                    {"colour", "red"}}})}}}}}};
    writeFile(target(), QByteArray::fromStdString(document.dump()));
    const OrsanProject opened = reread();
    written(opened);
    const OrsanProject again = reread();
    // Saving turns the single video into a version list, and the session read from that new form
    // must equal the one read from the old.
    EXPECT_EQ(again.session, opened.session);
    const json saved = json::parse(readFile(target()).toStdString());
    const auto& slot = saved["session"]["timeline"]["items"][0];
    // The older keys and unknown ones come back; the pointers are the program's own.
    EXPECT_EQ(slot["displayName"], "old.mov");
    EXPECT_EQ(slot["colour"], "red");
    EXPECT_FALSE(slot.contains("compareVersionID"));
    // The unreadable pointer is replaced by one to the slot's first version, so the next reading
    // finds a valid id.
    EXPECT_EQ(slot["activeVersionID"], slot["versions"][0]["id"]);
}

// A save waits for another that holds the file (another instance's, another user's) only so
// long: then it says so, and neither the file nor anything beside it has changed. Let go, the file
// saves at once.
TEST_F(OrsanProjectFileTest, ASaveHeldOffByAnotherSaveSaysSoAndChangesNothing) {
    written(ProjectTestSupport::project());
    const QByteArray before = readFile(target());
    OrsanProject next = ProjectTestSupport::project();
    next.projectName = "Next";
    // The lock is taken in the same process as the save it must hold off, so locks have to
    // conflict between two holders in one process. Classic fcntl record locks would not do that.
    std::optional<FileLock> anotherSave = FileLock::hold(target());
    ASSERT_TRUE(anotherSave);

    // The last argument limits the wait to 100 milliseconds, which keeps the test short while the
    // lock stays held throughout.
    const auto refused =
        OrsanProjectFile::write(next, target(), {}, {}, std::chrono::milliseconds(100));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, OrsanProjectFile::Error::Kind::inUse);
    EXPECT_EQ(refused.error().description,
              "Cannot save " + target() + ": another save of it has not ended");
    EXPECT_EQ(readFile(target()), before);
    // A refused save must not have created its staging file either, so the lock has to be obtained
    // before anything is written beside the target.
    EXPECT_TRUE(OrsanProjectFile::contentsBeside(target()).empty());

    // Destroying the lock object releases the lock, after which the same call succeeds.
    anotherSave.reset();
    ASSERT_TRUE(OrsanProjectFile::write(next, target(), {}, {}, std::chrono::milliseconds(100)));
    EXPECT_EQ(reread().projectName, "Next");
}

// What a save finds at its name beside the file: content another program holds (a copy being
// taken) is left as it is and the save takes a numbered name of its own; content a save left
// whose work lies beside already is not kept twice.
TEST_F(OrsanProjectFileTest, ASaveLeavesWhatAnotherProgramHoldsBesideAndKeepsNoWorkTwice) {
    const OrsanProject saved = written(ProjectTestSupport::project());
    OrsanProject cutShort = saved;
    cutShort.projectName = "Cut short";
    const QByteArray leftover = *OrsanProjectFile::encode(cutShort);
    OrsanProject next = saved;
    next.projectName = "Next";

    writeFile(temporary(), leftover);
    {
        // Stands for another program that is copying the leftover. The block limits how long it is
        // held, so the save after it finds the leftover free.
        const std::optional<FileLock> beingTaken = FileLock::hold(temporary());
        ASSERT_TRUE(beingTaken);
        std::vector<QString> namesSeen;
        // The observer lists the names beside the target at the moment the staging file exists,
        // since that file is gone again once write returns.
        AtomicFile::setMomentObserver([&](AtomicFile::Moment moment, const QString&) {
            if (moment == AtomicFile::Moment::temporaryCreated) {
                for (const QString& beside : OrsanProjectFile::contentsBeside(target())) {
                    namesSeen.push_back(QFileInfo(beside).fileName());
                }
            }
        });
        const auto result = OrsanProjectFile::write(next, target());
        // The observer refers to namesSeen, which lives in this block, and stays set until
        // replaced. It is cleared before the ASSERT below, which could leave the test early.
        AtomicFile::setMomentObserver({});
        ASSERT_TRUE(result.has_value()) << result.error().description.toStdString();
        EXPECT_EQ(namesSeen, (std::vector<QString>{".Reel 1.orsan.orsan-writing",
                                                   ".Reel 1.orsan.orsan-writing-2"}));
        EXPECT_EQ(reread().projectName, "Next");
        EXPECT_EQ(readFile(temporary()), leftover);
        // The staging name is gone and the held leftover is still there under its own name,
        // neither removed nor moved to .kept.
        EXPECT_EQ(OrsanProjectFile::contentsBeside(target()), (std::vector<QString>{temporary()}));
    }

    // Let go, it is a save's leftover like any other: kept aside. A second one with the same
    // work goes.
    ASSERT_TRUE(OrsanProjectFile::write(next, target()));
    EXPECT_EQ(OrsanProjectFile::contentsBeside(target()),
              (std::vector<QString>{temporary() + ".kept"}));
    // The same bytes once more: their work already lies in the .kept file, so the save removes
    // this one instead of adding a second copy.
    writeFile(temporary(), leftover);
    ASSERT_TRUE(OrsanProjectFile::write(next, target()));
    EXPECT_EQ(OrsanProjectFile::contentsBeside(target()),
              (std::vector<QString>{temporary() + ".kept"}));
    EXPECT_EQ(readFile(temporary() + ".kept"), leftover);
}
