#include "Platform/UserDefaults.h"

#include "Platform/FileLock.h"

#include "support/ScopedCommaLocale.h"

#include "support/EventLoopWaiting.h"
#include "support/FileReplacementCounter.h"
#include "support/NonRegularFiles.h"
#include "support/OtherUser.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>

#include <cmath>
#include <cstdio>
#include <limits>
#include <locale.h>
#include <memory>
#include <ostream>
#include <string_view>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Failures show the stored value, not its bytes.
static void PrintTo(const UserDefaults::Value& value, std::ostream* out) {
    std::visit(
        [out, &value](const auto& content) {
            using T = std::decay_t<decltype(content)>;
            if constexpr (std::is_same_v<T, QDateTime>) {
                *out << "date " << content.toString(Qt::ISODate).toStdString();
            } else if constexpr (std::is_same_v<T, QString>) {
                *out << '"' << content.toStdString() << '"';
            } else if constexpr (std::is_arithmetic_v<T>) {
                *out << content;
            } else {
                *out << "value of type " << value.index();
            }
        },
        value.variant());
}

namespace {

using Value = UserDefaults::Value;
constexpr auto coalesced = UserDefaults::FileWrite::coalesced;

// Collects the warnings logged while it lives.
class WarningCapture {
public:
    WarningCapture() { s_previous = qInstallMessageHandler(&WarningCapture::handle); }
    ~WarningCapture() { qInstallMessageHandler(s_previous); }
    WarningCapture(const WarningCapture&) = delete;
    WarningCapture& operator=(const WarningCapture&) = delete;

    static QStringList& warnings() {
        static QStringList captured;
        return captured;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtWarningMsg) {
            warnings().append(message);
        }
    }
    static inline QtMessageHandler s_previous = nullptr;
};

// The lock writers of a folder share, held as another instance holds it while it is stopped
// inside its write (Ctrl+Z, a stalled disk).
class HeldFolderLock {
public:
    explicit HeldFolderLock(const QString& folder)
        : m_descriptor(
              ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        EXPECT_GE(m_descriptor, 0);
        EXPECT_EQ(::flock(m_descriptor, LOCK_EX | LOCK_NB), 0);
    }
    ~HeldFolderLock() { release(); }
    HeldFolderLock(const HeldFolderLock&) = delete;
    HeldFolderLock& operator=(const HeldFolderLock&) = delete;

    void release() {
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
            m_descriptor = -1;
        }
    }

private:
    int m_descriptor = -1;
};

class UserDefaultsTest : public ::testing::Test {
protected:
    QString path() const { return m_dir.filePath(QStringLiteral("Orsan/com.tesvar.orsan.plist")); }

    void writeFile(const QByteArray& bytes) const {
        QDir().mkpath(QFileInfo(path()).absolutePath());
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QByteArray readFile() const {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
};

TEST_F(UserDefaultsTest, EveryTypeSurvivesARestartWithItsType) {
    const QDateTime date =
        QDateTime::fromString(QStringLiteral("2026-03-04T05:06:07Z"), Qt::ISODate);
    const UserDefaults::Array recent{Value(QStringLiteral("/a/b.orsan")), Value(int64_t{-7})};
    const UserDefaults::Dictionary nested{{QStringLiteral("flag"), Value(false)},
                                          {QStringLiteral("ratio"), Value(0.1 + 0.2)},
                                          {QStringLiteral("list"), Value(recent)}};
    {
        UserDefaults defaults(path());
        ASSERT_TRUE(defaults.set(QStringLiteral("DebugLoggingEnabled"), Value(true)));
        ASSERT_TRUE(defaults.set(QStringLiteral("WaveformVisibleTimeRange"), Value(20)));
        ASSERT_TRUE(
            defaults.set(QStringLiteral("Big"), Value(int64_t{-9'000'000'000'000'000'000})));
        ASSERT_TRUE(defaults.set(QStringLiteral("WaveformOpacity"), Value(0.6)));
        ASSERT_TRUE(defaults.set(QStringLiteral("Whole"), Value(5.0)));
        ASSERT_TRUE(defaults.set(QStringLiteral("AppLanguage"), Value("ru")));
        ASSERT_TRUE(defaults.set(QStringLiteral("Text"), Value(QStringLiteral("a<b>&\"ü\tЖ"))));
        ASSERT_TRUE(
            defaults.set(QStringLiteral("VideoTimeline"), Value(QByteArray("{\"x\":\0}", 7))));
        ASSERT_TRUE(defaults.set(QStringLiteral("Empty"), Value(QByteArray())));
        ASSERT_TRUE(defaults.set(QStringLiteral("When"), Value(date)));
        ASSERT_TRUE(defaults.set(QStringLiteral("RecentProjects"), Value(recent)));
        ASSERT_TRUE(defaults.set(QStringLiteral("Nested"), Value(nested)));
    }
    EXPECT_TRUE(readFile().startsWith("<?xml")) << readFile().constData();
    EXPECT_TRUE(readFile().contains("<plist version=\"1.0\">"));

    UserDefaults reread(path());
    EXPECT_EQ(reread.keys().size(), 12);
    EXPECT_EQ(reread.value(QStringLiteral("DebugLoggingEnabled")), Value(true));
    EXPECT_EQ(reread.value(QStringLiteral("WaveformVisibleTimeRange")), Value(int64_t{20}));
    EXPECT_EQ(reread.integerValue(QStringLiteral("Big")), int64_t{-9'000'000'000'000'000'000});
    EXPECT_EQ(reread.value(QStringLiteral("WaveformOpacity")), Value(0.6));
    EXPECT_EQ(reread.value(QStringLiteral("Whole")), Value(5.0));
    EXPECT_EQ(reread.value(QStringLiteral("AppLanguage")), Value("ru"));
    EXPECT_EQ(reread.stringValue(QStringLiteral("Text")), QStringLiteral("a<b>&\"ü\tЖ"));
    EXPECT_EQ(reread.dataValue(QStringLiteral("VideoTimeline")), QByteArray("{\"x\":\0}", 7));
    EXPECT_EQ(reread.dataValue(QStringLiteral("Empty")), QByteArray());
    EXPECT_EQ(reread.dateValue(QStringLiteral("When")), date);
    EXPECT_EQ(reread.arrayValue(QStringLiteral("RecentProjects")), recent);
    EXPECT_EQ(reread.dictionaryValue(QStringLiteral("Nested")), nested);

    // A Boolean is not a number and text is not a Boolean: later readers test exactly that.
    EXPECT_EQ(reread.integerValue(QStringLiteral("DebugLoggingEnabled")), std::nullopt);
    EXPECT_EQ(reread.boolValue(QStringLiteral("WaveformVisibleTimeRange")), std::nullopt);
    EXPECT_EQ(reread.boolValue(QStringLiteral("AppLanguage")), std::nullopt);
    EXPECT_EQ(reread.stringValue(QStringLiteral("VideoTimeline")), std::nullopt);
    EXPECT_EQ(reread.dataValue(QStringLiteral("AppLanguage")), std::nullopt);
    // Numbers read across integer and real when nothing is lost.
    EXPECT_EQ(reread.realValue(QStringLiteral("WaveformVisibleTimeRange")), 20.0);
    EXPECT_EQ(reread.integerValue(QStringLiteral("Whole")), 5);
    EXPECT_EQ(reread.integerValue(QStringLiteral("WaveformOpacity")), std::nullopt);
    EXPECT_EQ(reread.value(QStringLiteral("Absent")), std::nullopt);
}

TEST_F(UserDefaultsTest, ReadsAFileEditedByHand) {
    writeFile("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<plist version=\"1.0\"><dict>\n"
              "  <!-- launch switches -->\n"
              "  <key>OrsanFreeRunOnLaunch</key><true/>\n"
              "  <key>OrsanPictureOffOnLaunch</key><false/>\n"
              "  <key>PictureContrast</key><integer>2</integer>\n"
              "  <key>PictureBrightness</key><real>-0.25</real>\n"
              "  <key>AppLanguage</key><string>en</string>\n"
              "</dict></plist>\n");
    UserDefaults defaults(path());
    EXPECT_EQ(defaults.boolValue(QStringLiteral("OrsanFreeRunOnLaunch")), true);
    EXPECT_EQ(defaults.boolValue(QStringLiteral("OrsanPictureOffOnLaunch")), false);
    EXPECT_EQ(defaults.realValue(QStringLiteral("PictureContrast")), 2.0);
    EXPECT_EQ(defaults.realValue(QStringLiteral("PictureBrightness")), -0.25);
    EXPECT_EQ(defaults.stringValue(QStringLiteral("AppLanguage")), QStringLiteral("en"));
}

// A hand-written number reads as decimal whatever its leading characters, and neither a
// number nor a date the store cannot hold turns into another value of the other sign or era.
TEST_F(UserDefaultsTest, HandWrittenIntegersAndDatesReadAsWrittenOrNotAtAll) {
    constexpr int64_t maximum = std::numeric_limits<int64_t>::max();
    constexpr int64_t minimum = std::numeric_limits<int64_t>::min();
    const auto date = [](const char* text) {
        return Value(QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate));
    };
    const struct {
        const char* element;
        std::optional<Value> expected;
    } cases[] = {
        {"<integer>040</integer>", Value(int64_t{40})},
        {"<integer>-007</integer>", Value(int64_t{-7})},
        {"<integer>+5</integer>", Value(int64_t{5})},
        {"<integer>\n  12\n</integer>", Value(int64_t{12})},
        {"<integer/>", Value(int64_t{0})},
        {"<integer>9223372036854775807</integer>", Value(maximum)},
        {"<integer>-9223372036854775808</integer>", Value(minimum)},
        {"<integer>9223372036854775808</integer>", Value(maximum)},
        {"<integer>99999999999999999999</integer>", Value(maximum)},
        {"<integer>-99999999999999999999</integer>", Value(minimum)},
        {"<integer>0x10</integer>", std::nullopt},
        {"<integer>12abc</integer>", std::nullopt},
        {"<integer>1.5</integer>", std::nullopt},
        {"<date>2024-03-05T14:07:09Z</date>", date("2024-03-05T14:07:09Z")},
        // The file counts signed 32-bit seconds from 2001-01-01T00:00:00Z.
        {"<date>1932-12-13T20:45:52Z</date>", date("1932-12-13T20:45:52Z")},
        {"<date>2069-01-19T03:14:07Z</date>", date("2069-01-19T03:14:07Z")},
        {"<date>1932-12-13T20:45:51Z</date>", std::nullopt},
        {"<date>2069-01-19T03:14:08Z</date>", std::nullopt},
        {"<date>2100-01-01T00:00:00Z</date>", std::nullopt},
        {"<date>1900-01-01T00:00:00Z</date>", std::nullopt},
        {"<date>soon</date>", std::nullopt},
    };
    QByteArray file = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n"
                      "<!-- <integer>1</integer> -->\n"
                      "<key>Kept</key><string><![CDATA[<integer>040</integer>]]></string>\n"
                      "<key>List</key><array>";
    for (const auto& c : cases) {
        file += c.element;
    }
    file += "</array>\n";
    for (size_t i = 0; i < std::size(cases); ++i) {
        file += "<key>K" + QByteArray::number(i) + "</key>" + cases[i].element + "\n";
    }
    writeFile(file + "</dict></plist>\n");

    UserDefaults defaults(path());
    UserDefaults::Array expectedList;
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(defaults.value(QStringLiteral("K%1").arg(i)), cases[i].expected)
            << cases[i].element;
        if (cases[i].expected) {
            expectedList.push_back(*cases[i].expected);
        }
    }
    // An element the store cannot hold is left out of its array.
    EXPECT_EQ(defaults.arrayValue(QStringLiteral("List")), expectedList);
    EXPECT_EQ(defaults.stringValue(QStringLiteral("Kept")),
              QStringLiteral("<integer>040</integer>"));

    // What was left out is not written back as something else.
    ASSERT_TRUE(defaults.set(QStringLiteral("AppLanguage"), Value("en")));
    UserDefaults reread(path());
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(reread.value(QStringLiteral("K%1").arg(i)), cases[i].expected)
            << cases[i].element;
    }
}

TEST_F(UserDefaultsTest, SignalsAndWritesOnlyRealChanges) {
    UserDefaults defaults(path());
    QSignalSpy spy(&defaults, &UserDefaults::changed);

    EXPECT_TRUE(defaults.remove(QStringLiteral("AlwaysOnTop")));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_FALSE(QFile::exists(path())) << "nothing changed, nothing written";

    EXPECT_TRUE(defaults.set(QStringLiteral("AlwaysOnTop"), Value(true)));
    EXPECT_TRUE(defaults.set(QStringLiteral("AlwaysOnTop"), Value(true)));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("AlwaysOnTop"));

    // Same content under another type is a change.
    EXPECT_TRUE(defaults.set(QStringLiteral("AlwaysOnTop"), Value(1)));
    EXPECT_EQ(spy.count(), 2);
    EXPECT_TRUE(defaults.remove(QStringLiteral("AlwaysOnTop")));
    EXPECT_EQ(spy.count(), 3);
    EXPECT_FALSE(defaults.contains(QStringLiteral("AlwaysOnTop")));
    EXPECT_FALSE(UserDefaults(path()).contains(QStringLiteral("AlwaysOnTop")));

    // The temporary files of the atomic writes are gone.
    const QStringList entries =
        QDir(QFileInfo(path()).absolutePath()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(entries, QStringList{QStringLiteral("com.tesvar.orsan.plist")});
}

TEST_F(UserDefaultsTest, DatesKeepWholeSecondsAndRefuseWhatTheFileCannotHold) {
    UserDefaults defaults(path());
    const QDateTime precise = QDateTime::fromMSecsSinceEpoch(1'772'600'767'891, Qt::UTC);
    ASSERT_TRUE(defaults.set(QStringLiteral("When"), Value(precise)));
    const QDateTime whole = QDateTime::fromSecsSinceEpoch(1'772'600'767, Qt::UTC);
    EXPECT_EQ(defaults.dateValue(QStringLiteral("When")), whole);
    EXPECT_EQ(UserDefaults(path()).dateValue(QStringLiteral("When")), whole);
    // Before 2001 the seconds count down; the truncation still goes to the earlier second.
    const QDateTime early = QDateTime::fromMSecsSinceEpoch(946'684'800'500, Qt::UTC);
    ASSERT_TRUE(defaults.set(QStringLiteral("Early"), Value(early)));
    EXPECT_EQ(UserDefaults(path()).dateValue(QStringLiteral("Early")),
              QDateTime::fromSecsSinceEpoch(946'684'800, Qt::UTC));

    QSignalSpy spy(&defaults, &UserDefaults::changed);
    const struct {
        const char* name;
        Value value;
    } refused[] = {
        {"invalid date", Value(QDateTime())},
        {"year 2100",
         Value(QDateTime::fromString(QStringLiteral("2100-01-01T00:00:00Z"), Qt::ISODate))},
        {"control character", Value(QStringLiteral("a\x01b"))},
        {"inside an array", Value(UserDefaults::Array{Value(1), Value(QDateTime())})},
    };
    for (const auto& c : refused) {
        const auto result = defaults.set(QStringLiteral("When"), c.value);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().kind, UserDefaults::Error::Kind::unrepresentable) << c.name;
    }
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(defaults.dateValue(QStringLiteral("When")), whole);
}

TEST_F(UserDefaultsTest, AnUnreadableFileIsMovedAsideBeforeTheFirstWrite) {
    const QByteArray broken = "<plist><dict><key>AlwaysOnTop</key><tru";
    writeFile(broken);
    UserDefaults defaults(path());
    EXPECT_TRUE(defaults.keys().isEmpty());
    EXPECT_EQ(readFile(), broken) << "reading alone leaves the user's file alone";

    ASSERT_TRUE(defaults.set(QStringLiteral("AppLanguage"), Value("en")));
    QFile aside(path() + QStringLiteral(".unreadable"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), broken);
    EXPECT_EQ(UserDefaults(path()).stringValue(QStringLiteral("AppLanguage")),
              QStringLiteral("en"));
}

// A second damaged file is set aside beside the first, which still holds what the user can
// rescue from it.
TEST_F(UserDefaultsTest, ASecondUnreadableFileIsSetAsideBesideTheFirst) {
    const QByteArray first = "<plist><dict><key>AlwaysOnTop</key><tru";
    const QByteArray second = "<plist><dict><key>AppLanguage</key><string>ru";
    for (const QByteArray& damaged : {first, second}) {
        writeFile(damaged);
        UserDefaults defaults(path());
        ASSERT_TRUE(defaults.set(QStringLiteral("AppLanguage"), Value("en")));
    }
    const auto contentsOf = [](const QString& file) {
        QFile aside(file);
        return aside.open(QIODevice::ReadOnly) ? aside.readAll() : QByteArray("(missing)");
    };
    EXPECT_EQ(contentsOf(path() + QStringLiteral(".unreadable")), first);
    EXPECT_EQ(contentsOf(path() + QStringLiteral(".unreadable-2")), second);
    EXPECT_EQ(UserDefaults(path()).stringValue(QStringLiteral("AppLanguage")),
              QStringLiteral("en"));
}

// A settings file kept elsewhere (a dotfiles folder) and reached through a relative link: a
// damaged one is set aside beside the file the link leads to, and the new settings are written
// there, so that the link stays a link and goes on getting every setting.
TEST_F(UserDefaultsTest, ADamagedFileReachedThroughALinkIsSetAsideWhereItLiesAndTheLinkKept) {
    const QByteArray broken = "<plist><dict><key>AlwaysOnTop</key><tru";
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("Orsan")));
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("dotfiles")));
    const QString linked = m_dir.filePath(QStringLiteral("dotfiles/orsan.plist"));
    {
        QFile file(linked);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(broken);
    }
    const QByteArray linkText = "../dotfiles/orsan.plist";
    ASSERT_EQ(::symlink(linkText.constData(), QFile::encodeName(path()).constData()), 0);

    UserDefaults defaults(path());
    ASSERT_TRUE(defaults.set(QStringLiteral("AppLanguage"), Value("en")));
    ASSERT_TRUE(defaults.set(QStringLiteral("AlwaysOnTop"), Value(true)));

    EXPECT_EQ(QFileInfo(path()).symLinkTarget(), QFileInfo(linked).absoluteFilePath());
    char text[256] = {};
    EXPECT_EQ(QByteArray(text, ::readlink(QFile::encodeName(path()).constData(), text, 255)),
              linkText);
    QFile aside(linked + QStringLiteral(".unreadable"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), broken);
    const UserDefaults throughTheFile(linked);
    EXPECT_EQ(throughTheFile.stringValue(QStringLiteral("AppLanguage")), QStringLiteral("en"));
    EXPECT_EQ(throughTheFile.boolValue(QStringLiteral("AlwaysOnTop")), true);
    EXPECT_EQ(QDir(m_dir.filePath(QStringLiteral("Orsan")))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("com.tesvar.orsan.plist")});
}

// Two instances of the program on one settings file: each write puts only the writer's own
// changes over what the file holds, so neither loses what the other set or removed, whether
// written at once or coalesced; and each takes in, with a signal, what the other changed.
TEST_F(UserDefaultsTest, TwoStoresOnOneFileKeepEachOthersChanges) {
    UserDefaults first(path());
    UserDefaults second(path());
    ASSERT_TRUE(first.set(QStringLiteral("AppLanguage"), Value("ru")));
    ASSERT_TRUE(first.set(QStringLiteral("WaveformOpacity"), Value(0.6)));
    ASSERT_TRUE(second.set(QStringLiteral("AlwaysOnTop"), Value(true)));
    QSignalSpy firstChanges(&first, &UserDefaults::changed);
    ASSERT_TRUE(first.set(QStringLiteral("VideoTimeline"), Value("timeline"), coalesced));
    QCoreApplication::processEvents();
    {
        const UserDefaults reread(path());
        EXPECT_EQ(reread.stringValue(QStringLiteral("AppLanguage")), QStringLiteral("ru"));
        EXPECT_EQ(reread.boolValue(QStringLiteral("AlwaysOnTop")), true);
        EXPECT_EQ(reread.stringValue(QStringLiteral("VideoTimeline")), QStringLiteral("timeline"));
    }
    EXPECT_EQ(first.boolValue(QStringLiteral("AlwaysOnTop")), true) << "taken in at the write";
    QStringList signalled;
    for (const QList<QVariant>& arguments : firstChanges) {
        signalled << arguments.at(0).toString();
    }
    signalled.sort();
    EXPECT_EQ(signalled,
              (QStringList{QStringLiteral("AlwaysOnTop"), QStringLiteral("VideoTimeline")}));

    // A removal reaches the file and the other store; the other's stale copy never brings the
    // key back.
    ASSERT_TRUE(second.remove(QStringLiteral("AppLanguage")));
    ASSERT_TRUE(first.set(QStringLiteral("PictureOffAnimation"), Value("instant")));
    EXPECT_FALSE(first.contains(QStringLiteral("AppLanguage")));
    EXPECT_FALSE(UserDefaults(path()).contains(QStringLiteral("AppLanguage")));

    // A value the other store replaced meanwhile is written again when set again, though it
    // equals what this store last saw.
    ASSERT_TRUE(first.set(QStringLiteral("AppLanguage"), Value("en")));
    ASSERT_TRUE(second.set(QStringLiteral("AppLanguage"), Value("ru")));
    ASSERT_TRUE(first.set(QStringLiteral("AppLanguage"), Value("en")));
    EXPECT_EQ(UserDefaults(path()).stringValue(QStringLiteral("AppLanguage")),
              QStringLiteral("en"));
    ASSERT_TRUE(first.set(QStringLiteral("PictureOffAnimation"), Value("crt")));

    // refresh() takes in what the other wrote, and signals it, without writing.
    QSignalSpy secondChanges(&second, &UserDefaults::changed);
    FileReplacementCounter writes(path());
    ASSERT_TRUE(writes.isWatching());
    second.refresh();
    EXPECT_EQ(second.stringValue(QStringLiteral("AppLanguage")), QStringLiteral("en"));
    EXPECT_EQ(second.stringValue(QStringLiteral("PictureOffAnimation")), QStringLiteral("crt"));
    EXPECT_EQ(second.realValue(QStringLiteral("WaveformOpacity")), 0.6);
    EXPECT_EQ(secondChanges.count(), 2);
    EXPECT_EQ(writes.count(), 0);
}

// Instances writing at the same moment, one after the other's reading: the shared lock keeps
// each from replacing what the other wrote in between.
TEST_F(UserDefaultsTest, StoresWritingAtTheSameTimeLoseNoneOfEachOthersKeys) {
    constexpr int kKeysEach = 40;
    std::vector<std::thread> writers;
    for (const char* prefix : {"First", "Second", "Third"}) {
        writers.emplace_back([this, prefix] {
            UserDefaults defaults(path());
            for (int i = 0; i < kKeysEach; ++i) {
                (void)defaults.set(QString::fromLatin1(prefix) + QString::number(i), Value(i));
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    EXPECT_EQ(UserDefaults(path()).keys().size(), 3 * kKeysEach);
}

// Another instance stopped inside its write holds the folder's lock and has read the file. A
// change made meanwhile returns at once (moving the window writes two keys), is in effect, and
// is not written under the other writer; once that one has renamed its version over the file
// and let go, the change reaches the file beside what the other wrote. A store going away
// waits a bounded time for a holder to let go, and never writes over one.
TEST_F(UserDefaultsTest,
       AChangeWhileAnotherWriterHoldsTheFileWaitsForItWithoutFreezingOnTheRealClock) {
    UserDefaults defaults(path());
    ASSERT_TRUE(defaults.set(QStringLiteral("AppLanguage"), Value("en")));
    const QString folder = QFileInfo(path()).absolutePath();
    auto held = std::make_unique<HeldFolderLock>(folder);
    const QByteArray othersReading = readFile();

    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(defaults.set(QStringLiteral("LastWindowContentWidth"), Value(800.0)));
    EXPECT_TRUE(defaults.set(QStringLiteral("LastWindowContentHeight"), Value(600.0)));
    EXPECT_LT(clock.elapsed(), 2500) << "the caller waited for the other writer";
    EXPECT_EQ(defaults.realValue(QStringLiteral("LastWindowContentWidth")), 800.0);
    EXPECT_FALSE(UserDefaults(path()).contains(QStringLiteral("LastWindowContentWidth")))
        << "written under the other writer";

    // The other writer goes on: its version, made from what it read, replaces the file.
    const QString othersFile = m_dir.filePath(QStringLiteral("other/com.tesvar.orsan.plist"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(othersFile).absolutePath()));
    {
        QFile file(othersFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(othersReading);
    }
    {
        UserDefaults other(othersFile);
        ASSERT_TRUE(other.set(QStringLiteral("RecentProjects"),
                              Value(UserDefaults::Array{Value("/films/Reel.orsan")})));
    }
    ASSERT_EQ(
        ::rename(QFile::encodeName(othersFile).constData(), QFile::encodeName(path()).constData()),
        0);
    held->release();

    EXPECT_TRUE(waitUntil([&] {
        return UserDefaults(path()).contains(QStringLiteral("LastWindowContentHeight"));
    })) << "the change never reached the file";
    {
        const UserDefaults reread(path());
        EXPECT_EQ(reread.realValue(QStringLiteral("LastWindowContentWidth")), 800.0);
        EXPECT_EQ(reread.realValue(QStringLiteral("LastWindowContentHeight")), 600.0);
        EXPECT_EQ(reread.arrayValue(QStringLiteral("RecentProjects")),
                  UserDefaults::Array{Value("/films/Reel.orsan")});
        EXPECT_EQ(reread.stringValue(QStringLiteral("AppLanguage")), QStringLiteral("en"));
    }
    EXPECT_EQ(defaults.arrayValue(QStringLiteral("RecentProjects")),
              UserDefaults::Array{Value("/films/Reel.orsan")})
        << "taken in at the write";

    // Going away, with the other writer letting go a moment later.
    held = std::make_unique<HeldFolderLock>(folder);
    std::thread letGo;
    {
        UserDefaults leaving(path());
        EXPECT_TRUE(leaving.set(QStringLiteral("AlwaysOnTop"), Value(true)));
        letGo = std::thread([&held] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            held->release();
        });
    }
    letGo.join();
    EXPECT_EQ(UserDefaults(path()).boolValue(QStringLiteral("AlwaysOnTop")), true);

    // A holder that never lets go: the last try gives up after its bound and names the keys the
    // file did not get, rather than write over the other writer.
    held = std::make_unique<HeldFolderLock>(folder);
    WarningCapture::warnings().clear();
    {
        WarningCapture capture;
        UserDefaults stuck(path());
        EXPECT_TRUE(stuck.set(QStringLiteral("PictureOffAnimation"), Value("instant")));
    }
    EXPECT_FALSE(UserDefaults(path()).contains(QStringLiteral("PictureOffAnimation")));
    EXPECT_TRUE(WarningCapture::warnings().join(u'\n').contains(
        QStringLiteral("not kept: PictureOffAnimation")))
        << WarningCapture::warnings().join(u'\n').toStdString();
}

// Another program holds the settings folder's lock, stopped inside its write. Whatever changes
// meanwhile, the main thread goes on at once: changes in bursts (a window dragged, a slider
// moved), each of its own turn of the event loop, changes written at once, and the reading of a
// setting while a store on another thread waits for the other program. All of it reaches the file
// once the other program lets go.
TEST_F(UserDefaultsTest, NoChangeHoldsTheMainThreadWhileAnotherProgramHoldsTheFileOnTheRealClock) {
    UserDefaults defaults(path());
    ASSERT_TRUE(defaults.set(QStringLiteral("AppLanguage"), Value("en")));
    const QString folder = QFileInfo(path()).absolutePath();
    // flock(1) holds the folder's lock for as long as cat reads its input.
    QProcess holder;
    holder.start(QStringLiteral("flock"), {QStringLiteral("-x"), folder, QStringLiteral("cat")});
    const auto stopHolder = qScopeGuard([&] {
        holder.closeWriteChannel();
        if (!holder.waitForFinished(10'000)) {
            holder.kill();
            holder.waitForFinished(10'000);
        }
    });
    ASSERT_TRUE(waitUntil([&] {
        const auto lock = FileLock::waitForFolder(folder, std::chrono::milliseconds(0));
        return !lock && lock.error() == FileLock::FolderRefusal::held;
    })) << holder.readAllStandardError().toStdString();

    // A store on another thread (the timeline stored after an inspection) waits for the other
    // writer; the main thread reads the settings meanwhile.
    std::thread worker([&] { (void)defaults.set(QStringLiteral("VideoTimeline"), Value("tl")); });
    QThread::msleep(200);
    QElapsedTimer held;
    held.start();
    EXPECT_EQ(defaults.stringValue(QStringLiteral("AppLanguage")), QStringLiteral("en"));
    const qint64 readMilliseconds = held.elapsed();

    // 50 turns of the event loop, as a window dragged for a second gives, each with a frame
    // coalesced and every tenth with a change written at once. A main thread that waited for the
    // other writer only 20 ms a turn would be held a whole second.
    constexpr int kTurns = 50;
    held.restart();
    for (int turn = 0; turn < kTurns; ++turn) {
        EXPECT_TRUE(defaults.set(QStringLiteral("SettingsWindowFrame"),
                                 Value(QStringLiteral("100 %1 640 480").arg(turn)), coalesced));
        if (turn % 10 == 0) {
            EXPECT_TRUE(defaults.set(QStringLiteral("PictureBrightness"), Value(turn / 100.0)));
        }
        QCoreApplication::processEvents();
    }
    const qint64 burstMilliseconds = held.elapsed();
    std::printf("main thread held by a reading while another thread waits: %lld ms; by %d turns "
                "of changes: %lld ms\n",
                static_cast<long long>(readMilliseconds), kTurns,
                static_cast<long long>(burstMilliseconds));
    EXPECT_LT(readMilliseconds, 1000);
    EXPECT_LT(burstMilliseconds, kTurns * 20 / 2);

    EXPECT_FALSE(UserDefaults(path()).contains(QStringLiteral("SettingsWindowFrame")))
        << "written under the other writer";
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(10'000));
    worker.join();
    EXPECT_TRUE(waitUntil([&] {
        const UserDefaults reread(path());
        return reread.stringValue(QStringLiteral("SettingsWindowFrame")) ==
                   QStringLiteral("100 49 640 480") &&
               reread.realValue(QStringLiteral("PictureBrightness")) == 0.4 &&
               reread.stringValue(QStringLiteral("VideoTimeline")) == QStringLiteral("tl");
    })) << "the changes never reached the file";
}

// Whatever stands at the settings file's path, the store neither waits on it nor takes it
// apart: a link whose file is not there yet is written through (the file it names is made), and
// a folder, a link to one, or a pipe is left alone, the settings living for the run.
TEST_F(UserDefaultsTest, WhateverStandsAtTheFilesPathIsNeitherWaitedOnNorTakenApart) {
    enum class Kind { danglingLink, folder, linkToFolder, fifo };
    const struct {
        const char* name;
        Kind kind;
    } cases[] = {{"dangling link", Kind::danglingLink},
                 {"folder", Kind::folder},
                 {"link to a folder", Kind::linkToFolder},
                 {"fifo", Kind::fifo}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString settings = dir.filePath(QStringLiteral("Orsan/com.tesvar.orsan.plist"));
        const QString dotfiles = dir.filePath(QStringLiteral("dotfiles"));
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("Orsan"))));
        ASSERT_TRUE(QDir().mkpath(dotfiles));
        const QString folderKept = dotfiles + QStringLiteral("/orsan");
        const QByteArray encoded = QFile::encodeName(settings);
        switch (c.kind) {
        case Kind::danglingLink:
            ASSERT_EQ(::symlink("../dotfiles/orsan.plist", encoded.constData()), 0);
            break;
        case Kind::folder:
            NonRegularFiles::make(NonRegularFiles::Kind::folder, settings);
            break;
        case Kind::linkToFolder:
            ASSERT_TRUE(QDir().mkpath(folderKept));
            ASSERT_EQ(::symlink("../dotfiles/orsan", encoded.constData()), 0);
            break;
        case Kind::fifo:
            NonRegularFiles::make(NonRegularFiles::Kind::fifo, settings);
            break;
        }
        const auto entries = [&] {
            QStringList found;
            for (const QString& sub : {QStringLiteral("Orsan"), QStringLiteral("dotfiles")}) {
                for (const QString& name : QDir(dir.filePath(sub))
                                               .entryList(QDir::AllEntries | QDir::Hidden |
                                                          QDir::System | QDir::NoDotAndDotDot)) {
                    found << sub + u'/' + name;
                }
            }
            return found;
        };
        const QStringList before = entries();

        NonRegularFiles::PipeRelease release(settings);
        {
            UserDefaults defaults(settings);
            EXPECT_TRUE(defaults.keys().isEmpty());
            const auto result = defaults.set(QStringLiteral("AppLanguage"), Value("en"));
            EXPECT_EQ(defaults.stringValue(QStringLiteral("AppLanguage")), QStringLiteral("en"));
            defaults.refresh();
            EXPECT_EQ(defaults.stringValue(QStringLiteral("AppLanguage")), QStringLiteral("en"));
            if (c.kind == Kind::danglingLink) {
                EXPECT_TRUE(result.has_value());
            } else {
                EXPECT_FALSE(result.has_value());
                EXPECT_TRUE(result.has_value() ||
                            result.error().kind == UserDefaults::Error::Kind::writeFailed);
            }
        }
        EXPECT_FALSE(release.released()) << "a reader waited on the pipe";

        if (c.kind == Kind::danglingLink) {
            EXPECT_TRUE(QFileInfo(settings).isSymLink());
            EXPECT_EQ(UserDefaults(dotfiles + QStringLiteral("/orsan.plist"))
                          .stringValue(QStringLiteral("AppLanguage")),
                      QStringLiteral("en"));
            EXPECT_EQ(entries(), before + QStringList{QStringLiteral("dotfiles/orsan.plist")});
        } else {
            EXPECT_EQ(entries(), before);
        }
        struct stat info {};
        ASSERT_EQ(::lstat(encoded.constData(), &info), 0);
        switch (c.kind) {
        case Kind::danglingLink:
        case Kind::linkToFolder:
            EXPECT_TRUE(S_ISLNK(info.st_mode));
            break;
        case Kind::folder:
            EXPECT_TRUE(S_ISDIR(info.st_mode));
            break;
        case Kind::fifo:
            EXPECT_TRUE(S_ISFIFO(info.st_mode));
            break;
        }
    }
}

// A settings file kept in a dotfiles folder through a relative link made before the file existed
// (`ln -sr`, as dotfile managers make them), in a configuration folder that is itself a link to
// another folder: the first write makes the file where the system reads the link, from the
// folder the link really lies in, and a store made afterwards reads it there; as the superuser
// and as a user who may write only in the home folder.
TEST_F(UserDefaultsTest, ARelativeLinkInALinkedFolderIsWrittenWhereTheSystemReadsIt) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "switching users needs the superuser";
    }
    const auto run = [](const QString& program, const QStringList& arguments) {
        QProcess process;
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForFinished(30'000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    };
    const struct {
        const char* name;
        uid_t user;
    } users[] = {{"the superuser", 0}, {"a user", 61010}};
    for (const auto& user : users) {
        SCOPED_TRACE(user.name);
        const QString base =
            QFileInfo(m_dir.path()).canonicalFilePath() + u'/' + QString::number(user.user);
        const QString home = base + QStringLiteral("/home/ann");
        ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/sync/config/Orsan")));
        ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/dotfiles")));
        // Everyone reaches the home folder; only its user writes in it.
        for (const QString& folder : {m_dir.path(), base, base + QStringLiteral("/home")}) {
            ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
        }
        ASSERT_EQ(::symlink("sync/config", QFile::encodeName(home + "/.config").constData()), 0);
        const QString settings = home + QStringLiteral("/.config/Orsan/com.tesvar.orsan.plist");
        const QString kept = home + QStringLiteral("/dotfiles/orsan.plist");
        run("ln", {"-sr", kept, settings});
        char text[256] = {};
        ASSERT_EQ(QByteArray(text, ::readlink(QFile::encodeName(settings).constData(), text, 255)),
                  "../../../dotfiles/orsan.plist");
        run("chown", {"-hR", QStringLiteral("%1:%1").arg(user.user), home});

        const auto stored = asUser(user.user, user.user, {}, [&] {
            UserDefaults defaults(settings);
            return defaults.set(QStringLiteral("AppLanguage"), Value("ru"));
        });
        EXPECT_TRUE(stored.has_value()) << stored.error().description().toStdString();

        EXPECT_TRUE(QFileInfo(settings).isSymLink());
        EXPECT_TRUE(QFileInfo(kept).isFile());
        const auto read = asUser(user.user, user.user, {}, [&] {
            return UserDefaults(settings).stringValue(QStringLiteral("AppLanguage"));
        });
        EXPECT_EQ(read, QStringLiteral("ru"));
        // Nothing was made where the link's text leads from the path by which it was reached.
        EXPECT_EQ(QDir(base + QStringLiteral("/home"))
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("ann")});
    }
}

// The sign of a zero is kept, alone and inside lists and dictionaries.
TEST_F(UserDefaultsTest, ANegativeZeroKeepsItsSign) {
    {
        UserDefaults defaults(path());
        ASSERT_TRUE(defaults.set(QStringLiteral("Zero"), Value(-0.0)));
        ASSERT_TRUE(defaults.set(QStringLiteral("Plain"), Value(0.0)));
        ASSERT_TRUE(defaults.set(QStringLiteral("List"),
                                 Value(UserDefaults::Array{Value(-0.0), Value(-2.0)})));
        ASSERT_TRUE(defaults.set(QStringLiteral("Text"), Value(QStringLiteral("-0.0"))));
    }
    const UserDefaults again(path());
    const auto zero = again.realValue(QStringLiteral("Zero"));
    ASSERT_TRUE(zero.has_value());
    EXPECT_EQ(*zero, 0.0);
    EXPECT_TRUE(std::signbit(*zero)) << readFile().toStdString();
    ASSERT_TRUE(again.realValue(QStringLiteral("Plain")).has_value());
    EXPECT_FALSE(std::signbit(*again.realValue(QStringLiteral("Plain"))));
    const auto list = again.value(QStringLiteral("List"));
    ASSERT_TRUE(list.has_value());
    const auto& elements = std::get<UserDefaults::Array>(list->variant());
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_TRUE(std::signbit(std::get<double>(elements[0].variant())));
    EXPECT_EQ(std::get<double>(elements[1].variant()), -2.0);
    EXPECT_EQ(again.stringValue(QStringLiteral("Text")), QStringLiteral("-0.0"));
}

TEST_F(UserDefaultsTest, ANulCharacterInATextOrAKeyMakesTheFileUnreadableAndSetAside) {
    using namespace std::string_view_literals;
    const struct {
        const char* name;
        std::string_view content;
    } cases[] = {
        // The smallest file that used to stop the program at every start.
        {"text", "<dict><key></key><string>\0</string></dict>"sv},
        {"text beside a good value",
         "<plist><dict><key>AppLanguage</key><string>ru</string>"
         "<key>TCOverlayStyle</key><string>led\0classic</string></dict></plist>"sv},
        // Read otherwise as the key "App", holding what "AppLanguage" held.
        {"key", "<plist><dict><key>App\0Language</key><string>ru</string></dict></plist>"sv},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray damaged(c.content.data(), static_cast<qsizetype>(c.content.size()));
        writeFile(damaged);
        QFile::remove(path() + QStringLiteral(".unreadable"));
        UserDefaults defaults(path());
        EXPECT_TRUE(defaults.keys().isEmpty());
        EXPECT_EQ(readFile(), damaged) << "reading alone leaves the user's file alone";

        ASSERT_TRUE(defaults.set(QStringLiteral("AlwaysOnTop"), Value(true)));
        QFile aside(path() + QStringLiteral(".unreadable"));
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), damaged);
        const UserDefaults reread(path());
        EXPECT_EQ(reread.keys(), QStringList{QStringLiteral("AlwaysOnTop")});
    }
}

TEST_F(UserDefaultsTest, AFailedWriteIsReportedAndTheValueStaysInEffect) {
    // A regular file where the folder should be: the folder cannot be made, even as root.
    QFile blocker(m_dir.filePath(QStringLiteral("Orsan")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    UserDefaults defaults(path());
    QSignalSpy spy(&defaults, &UserDefaults::changed);
    const auto result = defaults.set(QStringLiteral("AlwaysOnTop"), Value(true));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, UserDefaults::Error::Kind::writeFailed);
    EXPECT_EQ(defaults.boolValue(QStringLiteral("AlwaysOnTop")), true);
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(UserDefaultsTest, PlainReadingsConvertLikeSettingsReaders) {
    UserDefaults defaults(path());
    const struct {
        Value stored;
        bool asBool;
        int64_t asInteger;
        double asReal;
    } cases[] = {
        {Value(true), true, 1, 1.0},
        {Value(false), false, 0, 0.0},
        {Value(0), false, 0, 0.0},
        {Value(5), true, 5, 5.0},
        {Value(15.7), true, 15, 15.7},
        {Value(-0.0), false, 0, -0.0},
        {Value("YES"), true, 0, 0.0},
        {Value("true"), true, 0, 0.0},
        {Value("no"), false, 0, 0.0},
        {Value(" 0.5 "), false, 0, 0.5},
        {Value("12"), true, 12, 12.0},
        {Value("007"), true, 7, 7.0},
        {Value(QByteArray("1")), false, 0, 0.0},
        {Value(UserDefaults::Array{Value(1)}), false, 0, 0.0},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(defaults.set(QStringLiteral("Key"), c.stored));
        EXPECT_EQ(defaults.plainBool(QStringLiteral("Key")), c.asBool) << c.stored.index();
        EXPECT_EQ(defaults.plainInteger(QStringLiteral("Key")), c.asInteger) << c.stored.index();
        EXPECT_EQ(defaults.plainReal(QStringLiteral("Key")), c.asReal) << c.stored.index();
    }
    EXPECT_FALSE(defaults.plainBool(QStringLiteral("Absent")));
    EXPECT_EQ(defaults.plainInteger(QStringLiteral("Absent")), 0);
    EXPECT_EQ(defaults.plainReal(QStringLiteral("Absent")), 0.0);
}

// Qt takes the C library's locale from the environment; under a locale whose decimal
// separator is a comma, the property-list reader must still read "0.6" as 0.6.
TEST_F(UserDefaultsTest, RealsReadTheSameUnderACommaLocale) {
    std::optional<ScopedCommaLocale> russian;
    russian.emplace(m_dir.path());
    if (russian->state() == ScopedCommaLocale::State::noCompiler) {
        GTEST_SKIP() << "no locale compiler with ru_RU sources on this machine";
    }
    ASSERT_EQ(russian->state(), ScopedCommaLocale::State::active);

    {
        UserDefaults defaults(path());
        EXPECT_TRUE(defaults.set(QStringLiteral("WaveformOpacity"), Value(0.6)));
    }
    EXPECT_TRUE(readFile().contains("<real>0.59999999999999998</real>")) << readFile().constData();
    const auto reread = UserDefaults(path()).realValue(QStringLiteral("WaveformOpacity"));

    russian.reset();
    EXPECT_EQ(reread, 0.6);
}

// A burst of changes within one turn of the event loop, as a timeline stored after every
// finished inspection makes: the values and signals come at once, the file stays as it was
// until the loop runs on, and then one write holds the last value of every key.
TEST_F(UserDefaultsTest, CoalescedChangesActAtOnceAndReachTheFileInOneWriteAfterTheTurn) {
    UserDefaults defaults(path());
    ASSERT_TRUE(defaults.set(QStringLiteral("AppLanguage"), Value("en")));
    ASSERT_TRUE(defaults.set(QStringLiteral("AlwaysOnTop"), Value(true)));
    const QByteArray before = readFile();
    FileReplacementCounter writes(path());
    ASSERT_TRUE(writes.isWatching());
    QSignalSpy spy(&defaults, &UserDefaults::changed);

    constexpr int kChanges = 200;
    for (int i = 1; i <= kChanges; ++i) {
        const QByteArray timeline = "timeline " + QByteArray::number(i);
        ASSERT_TRUE(defaults.set(QStringLiteral("VideoTimeline"), Value(timeline), coalesced));
        ASSERT_EQ(defaults.dataValue(QStringLiteral("VideoTimeline")), timeline);
    }
    ASSERT_TRUE(defaults.remove(QStringLiteral("AlwaysOnTop"), coalesced));
    EXPECT_FALSE(defaults.contains(QStringLiteral("AlwaysOnTop")));
    ASSERT_EQ(spy.count(), kChanges + 1);
    EXPECT_EQ(spy.last().at(0).toString(), QStringLiteral("AlwaysOnTop"));
    EXPECT_EQ(writes.count(), 0);
    EXPECT_EQ(readFile(), before);

    QCoreApplication::processEvents();
    EXPECT_EQ(writes.count(), 1);
    {
        UserDefaults reread(path());
        EXPECT_EQ(reread.dataValue(QStringLiteral("VideoTimeline")), "timeline 200");
        EXPECT_FALSE(reread.contains(QStringLiteral("AlwaysOnTop")));
        EXPECT_EQ(reread.stringValue(QStringLiteral("AppLanguage")), QStringLiteral("en"));
    }

    // An equal value changes nothing and queues no write; the next burst has its own.
    ASSERT_TRUE(defaults.set(QStringLiteral("VideoTimeline"), Value(QByteArray("timeline 200")),
                             coalesced));
    QCoreApplication::processEvents();
    EXPECT_EQ(writes.count(), 1);
    EXPECT_EQ(spy.count(), kChanges + 1);
    ASSERT_TRUE(defaults.set(QStringLiteral("AlwaysOnTop"), Value(false), coalesced));
    ASSERT_TRUE(defaults.set(QStringLiteral("AlwaysOnTop"), Value(true), coalesced));
    EXPECT_EQ(writes.count(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(writes.count(), 2);
    EXPECT_EQ(UserDefaults(path()).boolValue(QStringLiteral("AlwaysOnTop")), true);
}

TEST_F(UserDefaultsTest, AnImmediateWriteTakesTheCoalescedChangesBeforeItAlong) {
    UserDefaults defaults(path());
    ASSERT_TRUE(defaults.set(QStringLiteral("AppLanguage"), Value("en")));
    FileReplacementCounter writes(path());
    ASSERT_TRUE(writes.isWatching());

    ASSERT_TRUE(defaults.set(QStringLiteral("VideoTimeline"), Value("timeline"), coalesced));
    ASSERT_TRUE(defaults.remove(QStringLiteral("AppLanguage"), coalesced));
    ASSERT_TRUE(defaults.set(QStringLiteral("AlwaysOnTop"), Value(true)));
    EXPECT_EQ(writes.count(), 1);
    {
        UserDefaults reread(path());
        EXPECT_EQ(reread.stringValue(QStringLiteral("VideoTimeline")), QStringLiteral("timeline"));
        EXPECT_FALSE(reread.contains(QStringLiteral("AppLanguage")));
        EXPECT_EQ(reread.boolValue(QStringLiteral("AlwaysOnTop")), true);
    }

    QCoreApplication::processEvents();
    EXPECT_EQ(writes.count(), 1) << "the queued write finds nothing left to write";
}

// A store made and dropped within one turn (a model in a test, a short-lived tool) never
// sees its event loop run again.
TEST_F(UserDefaultsTest, AStoreGoingAwayWritesItsPendingChange) {
    {
        UserDefaults defaults(path());
        ASSERT_TRUE(defaults.set(QStringLiteral("VideoTimeline"), Value("timeline"), coalesced));
        EXPECT_FALSE(QFile::exists(path()));
    }
    EXPECT_EQ(UserDefaults(path()).stringValue(QStringLiteral("VideoTimeline")),
              QStringLiteral("timeline"));
    // The write queued by the store that is gone does not run.
    QCoreApplication::processEvents();
}

// The process-wide store is never destroyed, and once the application's event loop has ended
// no queued write runs.
TEST_F(UserDefaultsTest, QuittingTheApplicationWritesAPendingChange) {
    UserDefaults defaults(path());
    QTimer::singleShot(0, &defaults, [&defaults] {
        (void)defaults.set(QStringLiteral("VideoTimeline"), Value("timeline"), coalesced);
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    EXPECT_EQ(UserDefaults(path()).stringValue(QStringLiteral("VideoTimeline")),
              QStringLiteral("timeline"));
}

TEST_F(UserDefaultsTest, CoalescedChangesFromAnotherThreadAreWrittenOnTheStoresThread) {
    UserDefaults defaults(path());
    ASSERT_TRUE(defaults.set(QStringLiteral("AppLanguage"), Value("en")));
    FileReplacementCounter writes(path());
    ASSERT_TRUE(writes.isWatching());

    // The worker has no event loop of its own.
    std::thread worker([&defaults] {
        for (int i = 1; i <= 50; ++i) {
            (void)defaults.set(QStringLiteral("VideoTimeline"), Value(int64_t{i}), coalesced);
        }
    });
    worker.join();
    EXPECT_EQ(writes.count(), 0);

    QCoreApplication::processEvents();
    EXPECT_EQ(writes.count(), 1);
    EXPECT_EQ(UserDefaults(path()).integerValue(QStringLiteral("VideoTimeline")), 50);
}

TEST_F(UserDefaultsTest, ACoalescedChangeRefusesAnUnstorableValueAtOnceAndWarnsOfAFailedWrite) {
    // A regular file where the folder should be: the folder cannot be made, even as root.
    QFile blocker(m_dir.filePath(QStringLiteral("Orsan")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    UserDefaults defaults(path());
    QSignalSpy spy(&defaults, &UserDefaults::changed);
    const auto refused = defaults.set(QStringLiteral("When"), Value(QDateTime()), coalesced);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, UserDefaults::Error::Kind::unrepresentable);
    EXPECT_FALSE(defaults.contains(QStringLiteral("When")));
    EXPECT_EQ(spy.count(), 0);

    EXPECT_TRUE(defaults.set(QStringLiteral("AlwaysOnTop"), Value(true), coalesced))
        << "the write comes later";
    EXPECT_EQ(defaults.boolValue(QStringLiteral("AlwaysOnTop")), true);
    EXPECT_EQ(spy.count(), 1);

    WarningCapture::warnings().clear();
    {
        WarningCapture capture;
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(WarningCapture::warnings().size(), 1)
        << WarningCapture::warnings().join('\n').toStdString();
    EXPECT_TRUE(
        WarningCapture::warnings().front().contains(QStringLiteral("settings file not written")))
        << WarningCapture::warnings().front().toStdString();
    EXPECT_EQ(defaults.boolValue(QStringLiteral("AlwaysOnTop")), true);
}

} // namespace
