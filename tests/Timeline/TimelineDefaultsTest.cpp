/*
 * A timeline is stored as JSON bytes under one key of a settings file and read back from it. The
 * first test writes with one settings object and reads with another on the same path, then looks
 * at the raw bytes for the form of dates and bookmarks. The second feeds in damaged values and
 * expects no timeline instead of an exception.
 */
#include "Timeline/TimelineDefaults.h"

#include "TimelineTestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace TimelineTestSupport;

TEST(TimelineDefaultsTest, TimelineSurvivesARestartWithItsDateAndByteForms) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("defaults.plist"));

    auto v = version(QStringLiteral("A"));
    // The length is given because the literal starts with a zero byte, at which a constructor
    // without it would stop. 2 bytes and the 7 of " binary" make 9.
    v.bookmark = QByteArray("\x00\xff binary", 9);
    // The half second checks that this storage form keeps fractions, which the ISO form does not
    // read.
    v.importedAt = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 500), Qt::UTC);
    auto t = timeline({slot(QStringLiteral("01:00:00:00"), {v})}, FrameRate::fps29_97());
    t.isFrameRateEstablished = false;
    {
        // The inner scope destroys this object before the file is opened again, so the timeline
        // read later cannot come from its memory.
        UserDefaults defaults(path);
        EXPECT_FALSE(TimelineDefaults::load(defaults));
        ASSERT_TRUE(TimelineDefaults::store(defaults, t));
    }
    UserDefaults reopened(path);
    EXPECT_EQ(TimelineDefaults::load(reopened), t);

    const auto stored = reopened.dataValue(TimelineDefaults::key);
    ASSERT_TRUE(stored);
    const auto json = nlohmann::json::parse(stored->toStdString());
    const auto& version = json["items"][0]["versions"][0];
    // Seconds since the start of 2001 as a number, with the 500 ms as .5.
    EXPECT_EQ(version["importedAt"], 731340429.5);
    // Base64 turns the 9 bytes into 12 characters, with no padding needed.
    EXPECT_EQ(version["bookmark"], "AP8gYmluYXJ5");
}

TEST(TimelineDefaultsTest, DamagedValuesCountAsNoTimeline) {
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.plist")));
    const auto good = TimelineDefaults::data(
        timeline({slot(QStringLiteral("01:00:00:00"), {version(QStringLiteral("A"))})}));
    // Valid JSON of the right shape, but a slot without versions is refused on reading, and that
    // refusal must reach the caller as "no timeline".
    auto emptyVersions = nlohmann::json::parse(good.toStdString());
    emptyVersions["items"][0]["versions"] = nlohmann::json::array();
    // The rows fail at different stages: no JSON, JSON cut in half, an empty version list, an
    // array at the top, the right text stored as a string instead of data, and bytes after a zero
    // byte. The last one would pass if reading stopped at the zero.
    const std::vector<UserDefaults::Value> damaged = {
        UserDefaults::Value(QByteArray("not json")),
        UserDefaults::Value(good.left(good.size() / 2)),
        UserDefaults::Value(QByteArray::fromStdString(emptyVersions.dump())),
        UserDefaults::Value(QByteArray("[]")),
        UserDefaults::Value(QString::fromUtf8(good)),
        UserDefaults::Value(good + QByteArray(1, '\0') + "x"),
    };
    for (const auto& value : damaged) {
        ASSERT_TRUE(defaults.set(TimelineDefaults::key, value));
        EXPECT_FALSE(TimelineDefaults::load(defaults));
    }
    // The counter-check: the undamaged bytes load through the same object, so the failures above
    // come from the values and leave nothing behind.
    ASSERT_TRUE(defaults.set(TimelineDefaults::key, UserDefaults::Value(good)));
    EXPECT_TRUE(TimelineDefaults::load(defaults));
}
