#include "Project/RefusedProjectFile.h"

#include "Platform/UuidText.h"
#include "Project/OrsanProjectFile.h"
#include "ProjectTestSupport.h"
#include "support/OtherUser.h"
#include "support/PowerCutTears.h"
#include "support/QStringPrinting.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

using namespace ProjectTestSupport;

namespace {

class RefusedProjectFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString file() const { return dir.filePath(QStringLiteral("Reel.orsan")); }

    // A project as the program saves it, long enough to span several sectors.
    OrsanProject savedProject() const {
        std::vector<PictureSlot> reels;
        for (int reel = 1; reel <= 6; ++reel) {
            reels.push_back(slot(QStringLiteral("0%1:00:00:00").arg(reel),
                                 {version(QStringLiteral("reel %1 v1").arg(reel)),
                                  version(QStringLiteral("reel %1 v2").arg(reel))}));
        }
        const auto written = OrsanProjectFile::write(project(reels), file());
        EXPECT_TRUE(written.has_value());
        return written.value_or(OrsanProject{});
    }

    // The file refused as the program refuses it.
    RefusedProjectFile refused(const QByteArray& bytes) const {
        const auto decoded = OrsanProject::decode(bytes, file());
        EXPECT_FALSE(decoded.has_value());
        return RefusedProjectFile(file(), bytes,
                                  decoded ? OrsanProjectError::notJSON() : decoded.error());
    }

    static mode_t modeOf(const QString& path) {
        struct stat info {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        return info.st_mode & 07777;
    }
};

} // namespace

// A JSON object says which project it is by its "projectID"; one with none, or with one that is no
// identity, has the identity the program gives such a file at its path.
TEST_F(RefusedProjectFileTest, AJSONObjectStatesItsIdentityOrThatOfItsPath) {
    const OrsanProject project = savedProject();
    nlohmann::json json = nlohmann::json::parse(readFile(file()).toStdString());
    const auto dump = [](const nlohmann::json& value) {
        return QByteArray::fromStdString(value.dump(2));
    };
    nlohmann::json newer = json;
    newer["formatVersion"] = 2;
    nlohmann::json noSession = json;
    noSession.erase("session");
    nlohmann::json noVersion = json;
    noVersion.erase("formatVersion");
    nlohmann::json noIdentity = noSession;
    noIdentity.erase("projectID");
    nlohmann::json wrongIdentity = noSession;
    wrongIdentity["projectID"] = "abc";
    const struct {
        const char* name;
        QByteArray bytes;
        QUuid identity;
    } cases[] = {
        {"a newer version", dump(newer), project.projectID},
        {"no session", dump(noSession), project.projectID},
        {"no formatVersion", dump(noVersion), project.projectID},
        {"no identity", dump(noIdentity), OrsanProject::identityForPath(file())},
        {"an identity that is none", dump(wrongIdentity), OrsanProject::identityForPath(file())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refused(c.bytes).statedIdentity(), c.identity);
    }
    EXPECT_TRUE(refused(dump(newer)).isOfANewerVersion());
    EXPECT_FALSE(refused(dump(noSession)).isOfANewerVersion());
}

// What a power cut leaves of a save written in place over an older layout of the same project,
// every tear of it, still states the project's identity; so does every part of the file cut
// short once it holds the whole identity, and none before.
TEST_F(RefusedProjectFileTest, ATornOrCutShortFileStatesTheIdentityItStillHolds) {
    const OrsanProject project = savedProject();
    const QByteArray saved = readFile(file());
    const std::string text = saved.toStdString();
    const nlohmann::json json = nlohmann::json::parse(text);
    int torn = 0;
    for (const QByteArray& old :
         {QByteArray::fromStdString(json.dump(8)), QByteArray::fromStdString(json.dump())}) {
        for (const PowerCutTears::Tear& tear : PowerCutTears::tears) {
            SCOPED_TRACE(tear.name);
            const QByteArray bytes = PowerCutTears::torn(old, saved, tear);
            if (OrsanProject::decode(bytes, file())) {
                continue;
            }
            ++torn;
            EXPECT_EQ(refused(bytes).statedIdentity(), project.projectID);
        }
    }
    EXPECT_GE(torn, 8);

    const qsizetype identityEnd = saved.indexOf(uuidText(project.projectID).toUtf8()) + 36 + 1;
    for (qsizetype length = 0; length < saved.size(); length += 5) {
        SCOPED_TRACE(length);
        const RefusedProjectFile cut = refused(saved.left(length));
        if (length >= identityEnd) {
            EXPECT_EQ(cut.statedIdentity(), project.projectID);
        } else {
            EXPECT_EQ(cut.statedIdentity(), std::nullopt);
        }
    }
}

// A file that says nothing of a project states no identity: empty, zeros, another program's, or
// text where "projectID" is followed by no identity.
TEST_F(RefusedProjectFileTest, AFileThatNamesNoProjectStatesNoIdentity) {
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"zeros", QByteArray(4096, '\0')},
        {"an image", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + QByteArray(200, '\x7f')},
        {"no identity after the key", QByteArray(R"({"projectID": "3F2504E0-4F89", "sess)")},
        {"the key alone", QByteArray(R"({"createdAt": "2024", "projectID)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refused(c.bytes).statedIdentity(), std::nullopt);
    }
}

// The bytes are kept beside the file, complete, readable by whoever may read the file; a second
// keeping of the same bytes finds them kept already, other bytes take the next number, a project of
// a newer version says so in its name, and a link at the name is never written through.
TEST_F(RefusedProjectFileTest, TheBytesAreKeptBesideTheFileOnceUnderANameOfTheirOwn) {
    (void)savedProject();
    const QByteArray half = readFile(file()).left(300);
    writeFile(file(), half);
    ASSERT_EQ(::chmod(QFile::encodeName(file()).constData(), 0664), 0);

    const auto kept = refused(half).keep();
    ASSERT_TRUE(kept.has_value()) << kept.error().toStdString();
    EXPECT_EQ(*kept, file() + QStringLiteral(".unreadable"));
    EXPECT_EQ(readFile(*kept), half);
    EXPECT_EQ(modeOf(*kept), mode_t{0664});
    EXPECT_EQ(readFile(file()), half);

    EXPECT_EQ(refused(half).keep(), *kept);

    const QByteArray other = half.left(200);
    const auto second = refused(other).keep();
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(*second, file() + QStringLiteral(".unreadable-2"));
    EXPECT_EQ(readFile(*second), other);
    EXPECT_EQ(readFile(*kept), half);

    // A link where the next name would be: never followed, the bytes go past it.
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    writeFile(elsewhere, "not to be written");
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(),
                        QFile::encodeName(file() + QStringLiteral(".unreadable-3")).constData()),
              0);
    const QByteArray third = half.left(100);
    const auto past = refused(third).keep();
    ASSERT_TRUE(past.has_value());
    EXPECT_EQ(*past, file() + QStringLiteral(".unreadable-4"));
    EXPECT_EQ(readFile(elsewhere), "not to be written");

    const QByteArray newerBytes = QByteArray::fromStdString(
        nlohmann::json{{"formatVersion", 7}, {"session", nlohmann::json::object()}}.dump(2));
    const auto newerKept = refused(newerBytes).keep();
    ASSERT_TRUE(newerKept.has_value());
    EXPECT_EQ(*newerKept, file() + QStringLiteral(".newer-version"));
    EXPECT_EQ(readFile(*newerKept), newerBytes);

    // Nothing but the kept files and the link: no temporary file stays behind.
    EXPECT_EQ(
        QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
        (QStringList{QStringLiteral("Reel.orsan"), QStringLiteral("Reel.orsan.newer-version"),
                     QStringLiteral("Reel.orsan.unreadable"),
                     QStringLiteral("Reel.orsan.unreadable-2"),
                     QStringLiteral("Reel.orsan.unreadable-3"),
                     QStringLiteral("Reel.orsan.unreadable-4"), QStringLiteral("elsewhere")}));
}

// Where the folder may not be written, nothing is kept and the reason says why; nothing is left
// in the folder.
TEST_F(RefusedProjectFileTest, BytesThatCannotBeKeptAreRefusedWithTheReason) {
    (void)savedProject();
    const QByteArray half = readFile(file()).left(300);
    writeFile(file(), half);
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0555), 0);
    const RefusedProjectFile file = refused(half);
    const auto kept =
        ::geteuid() == 0 ? asUser(61201, 61201, {}, [&] { return file.keep(); }) : file.keep();
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    ASSERT_FALSE(kept.has_value());
    EXPECT_EQ(kept.error(), QStringLiteral("Permission denied"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList{QStringLiteral("Reel.orsan")});
}
