#include "Project/RecentProjects.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <latch>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

class RecentProjectsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // A real project file; the list resolves links against what is on disk.
    QString project(const QString& name) const {
        const QString path = QDir(m_dir.path()).canonicalPath() + QLatin1Char('/') + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{}");
        return path;
    }

    QString defaultsPath() const { return m_dir.filePath(QStringLiteral("defaults.plist")); }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(RecentProjectsTest, KeepsTenMostRecentFirst) {
    RecentProjects recent;
    QStringList noted;
    for (int i = 0; i < 11; ++i) {
        noted.prepend(project(QStringLiteral("p%1.orsan").arg(i)));
        recent.note(noted.front());
    }
    EXPECT_EQ(recent.urls, noted.mid(0, 10));

    // Noting the first again changes nothing; noting an older one moves it up once.
    const auto before = recent;
    recent.note(noted[0]);
    EXPECT_EQ(recent, before);
    recent.note(noted[5]);
    EXPECT_EQ(recent.urls.size(), 10);
    EXPECT_EQ(recent.urls.front(), noted[5]);
    EXPECT_EQ(recent.urls.count(noted[5]), 1);
    EXPECT_EQ(recent.urls[1], noted[0]);

    EXPECT_EQ(RecentProjects(noted + noted).urls, noted.mid(0, 10));
}

TEST_F(RecentProjectsTest, SameFileThroughALinkOrDotsIsOneEntry) {
    const QString real = project(QStringLiteral("reels/main.orsan"));
    const QString other = project(QStringLiteral("other.orsan"));
    const QString link = QDir(m_dir.path()).canonicalPath() + QStringLiteral("/link.orsan");
    ASSERT_TRUE(QFile::link(real, link));
    const QString folderLink = QDir(m_dir.path()).canonicalPath() + QStringLiteral("/shortcut");
    ASSERT_TRUE(QFile::link(QFileInfo(real).absolutePath(), folderLink));

    RecentProjects recent;
    recent.note(real);
    recent.note(other);
    recent.note(link);
    EXPECT_EQ(recent.urls, (QStringList{real, other}));
    recent.note(other);
    recent.note(QFileInfo(other).absolutePath() + QStringLiteral("/reels/../reels/./main.orsan"));
    EXPECT_EQ(recent.urls, (QStringList{real, other}));
    recent.note(other);
    recent.note(folderLink + QStringLiteral("/main.orsan"));
    EXPECT_EQ(recent.urls, (QStringList{real, other}));

    // Entries stored by another writer, not normalised, are matched the same way.
    RecentProjects stored(QStringList{other, link});
    stored.note(real);
    EXPECT_EQ(stored.urls, (QStringList{real, other}));
}

TEST_F(RecentProjectsTest, SurvivesARestartOfTheStore) {
    RecentProjects recent;
    recent.note(project(QStringLiteral("a.orsan")));
    recent.note(project(QStringLiteral("b.orsan")));
    {
        UserDefaults defaults(defaultsPath());
        ASSERT_TRUE(recent.store(defaults));
    }
    UserDefaults reopened(defaultsPath());
    EXPECT_EQ(RecentProjects::load(reopened), recent);

    ASSERT_TRUE(RecentProjects().store(reopened));
    EXPECT_EQ(reopened.arrayValue(RecentProjects::defaultsKey), UserDefaults::Array{});
    EXPECT_EQ(RecentProjects::load(UserDefaults(defaultsPath())), RecentProjects());
}

TEST_F(RecentProjectsTest, StoredListsAreReadAsTheyAre) {
    UserDefaults defaults(defaultsPath());
    EXPECT_TRUE(RecentProjects::load(defaults).urls.isEmpty());

    UserDefaults::Array twelve;
    QStringList paths;
    for (int i = 0; i < 12; ++i) {
        const QString path = QStringLiteral("/projects/%1/../p%2.orsan").arg(i % 2).arg(i % 6);
        paths.append(path);
        twelve.emplace_back(path);
    }
    ASSERT_TRUE(defaults.set(RecentProjects::defaultsKey, UserDefaults::Value(twelve)));
    EXPECT_EQ(RecentProjects::load(defaults).urls, paths.mid(0, 10));

    twelve[3] = UserDefaults::Value(int64_t{7});
    ASSERT_TRUE(defaults.set(RecentProjects::defaultsKey, UserDefaults::Value(twelve)));
    EXPECT_TRUE(RecentProjects::load(defaults).urls.isEmpty());

    ASSERT_TRUE(defaults.set(RecentProjects::defaultsKey, UserDefaults::Value("/p.orsan")));
    EXPECT_TRUE(RecentProjects::load(defaults).urls.isEmpty());
}

// Two instances of the program note projects at the same moment, each in its own store on one
// settings file, a project every few milliseconds, as opening one takes. The list is kept by
// entry: it ends with the ten latest notes of the two, each instance's in the order it noted
// them, none lost to the other's older copy of the list. Ten rounds, since the moments at which
// the two meet differ from run to run.
TEST_F(RecentProjectsTest, ProjectsNotedByTwoInstancesAtTheSameMomentAreAllListed) {
    constexpr int kRounds = 10;
    constexpr int kEach = 10;
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        QFile::remove(defaultsPath());
        std::vector<QStringList> noted(2);
        for (int instance = 0; instance < 2; ++instance) {
            for (int i = 0; i < kEach; ++i) {
                noted[instance] << project(
                    QStringLiteral("%1-%2-%3.orsan").arg(QChar(u'A' + instance)).arg(round).arg(i));
            }
        }
        std::latch start(2);
        std::vector<std::thread> instances;
        for (int instance = 0; instance < 2; ++instance) {
            instances.emplace_back([&, instance] {
                UserDefaults defaults(defaultsPath());
                std::mt19937 random(static_cast<unsigned>(round * 2 + instance));
                std::uniform_int_distribution<int> pause(0, 5000);
                start.arrive_and_wait();
                for (const QString& file : noted[instance]) {
                    std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
                    EXPECT_TRUE(RecentProjects::noteIn(defaults, file));
                }
            });
        }
        for (std::thread& instance : instances) {
            instance.join();
        }

        const QStringList listed = RecentProjects::load(UserDefaults(defaultsPath())).urls;
        EXPECT_EQ(listed.size(), RecentProjects::maximumCount) << listed.join(u' ').toStdString();
        for (const QStringList& own : noted) {
            // Of each instance's notes, the list holds the latest, newest first.
            QStringList ownListed;
            for (const QString& entry : listed) {
                if (own.contains(entry)) {
                    ownListed << entry;
                }
            }
            QStringList latest = own.mid(own.size() - ownListed.size());
            std::reverse(latest.begin(), latest.end());
            EXPECT_EQ(ownListed, latest) << listed.join(u' ').toStdString();
        }
    }
}
