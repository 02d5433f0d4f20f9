/*
 * Exercises the preset store on a temporary folder: listing, loading, saving, importing, renaming
 * and removing presets, and the names they are stored under. An entry with a path is a user file,
 * and one without is a built-in that can be loaded but not changed. Names pass through sanitising
 * before they reach the disk, so the tests compare both the cleaned name and the resulting file.
 * Failures come back as error values, and saves and unreadable imports also leave a line in the
 * diagnostic log. The fixture points the user data folder at the temporary folder before the store
 * is used.
 */
#include "Overlay/OverlayPresetStore.h"
#include "support/NonRegularFiles.h"
#include "support/ScopedEnvironmentVariable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class OverlayPresetStoreTest : public ::testing::Test {
protected:
    // Has to be the first member: the data folder variable and the preset folder are built from
    // its path, and members are destroyed in reverse order, so the variable is put back before the
    // folder disappears.
    QTemporaryDir home;
    // The Trash of these tests lives in the temporary folder, not in the user's.
    ScopedEnvironmentVariable dataHome{"XDG_DATA_HOME", QFile::encodeName(home.filePath("data"))};
    // Only the path is set here; the folder itself does not exist until write() or a save creates
    // it.
    QString folder = home.filePath("presets");
    OverlayPresetStore store{folder};
    QStringList log;

    void SetUp() override {
        store.setDiagnosticLog([this](const QString& line) { log << line; });
    }

    // Puts a file into the preset folder without going through the store, so tests can plant names
    // and contents that saving would not produce. An existing file is overwritten.
    void write(const QString& fileName, const QByteArray& bytes) {
        QDir().mkpath(folder);
        QFile file(folder + "/" + fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QStringList names() const {
        QStringList result;
        for (const OverlayPresetEntry& entry : store.listing()) {
            // The star marks an entry without a path, which is how a built-in shows in the
            // expected lists.
            result << entry.name + (entry.url ? "" : "*");
        }
        return result;
    }

    static OverlayPreset preset() {
        return OverlayPreset::make(
                   OverlayPresetStore::payload(OverlayPresetStore::BuiltIn::standard))
            .value();
    }
};

TEST_F(OverlayPresetStoreTest, ListsTheBuiltInsThenTheFilesInFileManagerOrder) {
    EXPECT_EQ(names(), QStringList({"Default*", "No Overlay*"}));
    // Listing must not create the folder as a side effect.
    EXPECT_FALSE(QFileInfo::exists(folder));
    for (const char* name :
         {"preset10.orsanoverlay", "preset9.orsanoverlay", "Alpha.orsanoverlay",
          "beta.ORSANOVERLAY", ".hidden.orsanoverlay", "notes.txt", "broken.orsanoverlay"}) {
        write(name, "{}");
    }
    // The hidden file and the text file are left out, and the upper-case extension is accepted.
    // Numbers sort by value, so preset9 comes before preset10, and letter case does not count.
    EXPECT_EQ(names(), QStringList({"Default*", "No Overlay*", "Alpha", "beta", "broken", "preset9",
                                    "preset10"}));
    // A user file with the name of a built-in takes its place: the starred Default goes, and the
    // file is sorted in among the others, after "broken".
    write("Default.orsanoverlay", R"({"schemaVersion":3})");
    EXPECT_EQ(names(), QStringList({"No Overlay*", "Alpha", "beta", "broken", "Default", "preset9",
                                    "preset10"}));
    const auto entries = store.listing();
    const auto standard = std::find_if(entries.begin(), entries.end(),
                                       [](const auto& entry) { return entry.name == "Default"; });
    EXPECT_EQ(standard->url, folder + "/Default.orsanoverlay");
    // The version 3 comes from the file just written, which shows that the entry's path decides
    // what is loaded.
    EXPECT_EQ(store.load(*standard).value().schemaVersion, 3);
}

TEST_F(OverlayPresetStoreTest, BuiltInsLoadTheirPayloads) {
    const auto standard = store.load(OverlayPresetEntry{"Default", std::nullopt});
    ASSERT_TRUE(standard.has_value());
    EXPECT_EQ(standard->sections.size(), 3u);
    // This preset carries a timecode that is switched off, and does not merely leave it out; the
    // image watermark is at its standard and the waveform is absent.
    const OverlayPresetPayload none = store.load(OverlayPresetEntry{"No Overlay", std::nullopt})
                                          .value()
                                          .payload(OverlayPresetPayload{});
    ASSERT_TRUE(none.timecode.has_value());
    EXPECT_FALSE(none.timecode->isEnabled);
    EXPECT_EQ(none.imageWatermark, ImageWatermarkSettings::standard());
    EXPECT_FALSE(none.waveform.has_value());
    // Built-ins are looked up by exact spelling, so the lower-case name is unknown.
    EXPECT_EQ(store.load(OverlayPresetEntry{"default", std::nullopt}).error().description(),
              "The preset could not be read: unknown built-in.");
}

TEST_F(OverlayPresetStoreTest, SavesUnderTheSanitisedNameAndLogsIt) {
    // Slash and colon each become a space, which gives "a b c" as file name and as the name in the
    // log.
    const auto saved = store.save(preset(), "a/b:c");
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(*saved, folder + "/a b c.orsanoverlay");
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0],
              QString("overlay preset saved name=a b c bytes=%1").arg(QFileInfo(*saved).size()));
    EXPECT_EQ(store.load(*saved).value(), preset());

    // The cleaned name leads to the file saved above, and saving replaces it without an error. The
    // empty section list read back proves the overwrite.
    ASSERT_TRUE(store.save(OverlayPreset{}, "a b c").has_value());
    EXPECT_TRUE(store.load(*saved).value().sections.empty());
    // Nothing is left of these names once spaces and leading full stops are stripped and slashes
    // replaced, so saving is refused.
    for (const char* empty : {"   ", "...", ". . ", "//"}) {
        EXPECT_EQ(store.save(preset(), empty).error().presetError, OverlayPresetError::nameEmpty())
            << empty;
    }
    // A leading full stop would hide the file; the preset is saved visible and listed.
    EXPECT_EQ(store.save(preset(), ".look").value(), folder + "/look.orsanoverlay");
    EXPECT_TRUE(names().contains("look"));
}

TEST_F(OverlayPresetStoreTest, SanitisesAndProposesUniqueNames) {
    // Each forbidden sign turns into a space and inner spaces are not merged, so "a//b" keeps two.
    // Spaces at the ends and leading full stops are removed, but a trailing full stop stays.
    const struct {
        const char* typed;
        const char* clean;
    } cases[] = {{"a//b", "a  b"}, {"  x\ty  ", "x y"}, {"end.", "end."},
                 {"..x.", "x."},   {"q?\"<>|*\\", "q"}, {"", ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(OverlayPresetStore::sanitized(c.typed), c.clean) << c.typed;
    }
    EXPECT_EQ(OverlayPresetStore::uniqueName("", {}), "Preset");
    // Numbering starts at 2 and takes the first free number, so with "Look" and "Look 2" taken the
    // next is "Look 3".
    EXPECT_EQ(OverlayPresetStore::uniqueName("Preset", {"Preset"}), "Preset 2");
    EXPECT_EQ(OverlayPresetStore::uniqueName("Look", {"Look", "Look 2"}), "Look 3");
    // Names are compared with letter case, so "look" counts as free beside "Look".
    EXPECT_EQ(OverlayPresetStore::uniqueName("look", {"Look"}), "look");
}

TEST_F(OverlayPresetStoreTest, ImportsUnderAFreeNameAndRefusesWhatIsNoPreset) {
    QTemporaryDir elsewhere;
    const QString look = elsewhere.filePath("Look.orsanoverlay");
    {
        QFile file(look);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"schemaVersion":1,"extra":"x"})");
    }
    ASSERT_TRUE(store.save(preset(), "Look").has_value());
    ASSERT_TRUE(store.save(preset(), "Look 2").has_value());
    const auto imported = store.importPreset(look);
    ASSERT_TRUE(imported.has_value());
    // "Look" and "Look 2" are taken by the two saves above, so the import gets the next number.
    EXPECT_EQ(*imported, (OverlayPresetEntry{"Look 3", folder + "/Look 3.orsanoverlay"}));
    // A section the program does not know must survive the import unchanged in name.
    EXPECT_TRUE(store.load(*imported).value().sections.contains("extra"));
    // Importing copies; the file it came from stays where it is.
    EXPECT_TRUE(QFileInfo::exists(look));

    const QString bad = elsewhere.filePath("bad.orsanoverlay");
    {
        QFile file(bad);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Valid JSON, but an array and not an object, so it fails as a preset and not as a parse
        // error.
        file.write("[1]");
    }
    // The saves and the import above may have written lines of their own, and only those of the
    // refused import are to be counted.
    log.clear();
    const QStringList before = QDir(folder).entryList(QDir::Files);
    const auto refused = store.importPreset(bad);
    ASSERT_FALSE(refused.has_value());
    // The returned error names the file, while the log line below adds the reason.
    EXPECT_EQ(refused.error().description(), "The preset could not be read: bad.orsanoverlay.");
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0], "overlay preset unreadable file=bad.orsanoverlay error=The preset could not "
                      "be read: not a JSON object.");
    // A refused import must not leave a partial or stray file in the preset folder.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), before);
}

TEST_F(OverlayPresetStoreTest, APresetThatIsAPipeAFolderOrADeviceFailsAtOnce) {
    for (const NonRegularFiles::Kind kind : NonRegularFiles::all()) {
        SCOPED_TRACE(NonRegularFiles::name(kind));
        QTemporaryDir elsewhere;
        const QString path = elsewhere.filePath("Look.orsanoverlay");
        NonRegularFiles::make(kind, path);
        // In place before the import starts, so that an attempt to read the pipe can be noticed
        // instead of blocking the test.
        const NonRegularFiles::PipeRelease release(path);
        const auto refused = store.importPreset(path);
        EXPECT_FALSE(release.released()) << "the preset was read from the pipe";
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().description(),
                  QStringLiteral("\u201CLook.orsanoverlay\u201D is not a regular file."));
        EXPECT_FALSE(QFileInfo::exists(folder + "/Look.orsanoverlay"));
    }
}

TEST_F(OverlayPresetStoreTest, RenamesAndTrashesOnlyUserPresets) {
    const OverlayPresetEntry builtIn{"Default", std::nullopt};
    EXPECT_EQ(store.rename(builtIn, "X").error().description(),
              "\u201CDefault\u201D is a built-in preset and cannot be changed.");
    EXPECT_EQ(store.remove(builtIn).error().presetError,
              OverlayPresetError::builtInIsReadOnly("Default"));

    const OverlayPresetEntry a{"A", store.save(preset(), "A").value()};
    ASSERT_TRUE(store.save(preset(), "B").has_value());
    // A rename to the preset's own name succeeds and must not be taken for a clash with itself.
    EXPECT_TRUE(store.rename(a, "A").has_value());
    // The check for a clash uses the cleaned name: "B:" becomes "B", which exists, and the error
    // carries that form.
    EXPECT_EQ(store.rename(a, "B:").error().presetError, OverlayPresetError::alreadyExists("B"));
    EXPECT_EQ(store.rename(a, "B").error().presetError, OverlayPresetError::alreadyExists("B"));
    EXPECT_EQ(store.rename(a, " ").error().presetError, OverlayPresetError::nameEmpty());
    ASSERT_TRUE(store.rename(a, "C/D").has_value());
    EXPECT_EQ(names(), QStringList({"Default*", "No Overlay*", "B", "C D"}));

    // The entry a still holds the old path after the rename, so a new one is built for the file's
    // current name.
    const OverlayPresetEntry cd{"C D", folder + "/C D.orsanoverlay"};
    ASSERT_TRUE(store.remove(cd).has_value());
    EXPECT_EQ(names(), QStringList({"Default*", "No Overlay*", "B"}));
    // Removing moves the file to the Trash, which lies under the redirected data folder, so it can
    // be recovered.
    EXPECT_EQ(QDir(home.filePath("data/Trash/files")).entryList(QDir::Files),
              QStringList({"C D.orsanoverlay"}));
}

// Stands outside the fixture, since it needs only the redirected variable and no store.
TEST(OverlayPresetStoreFolderTest, LivesInTheDataFolder) {
    QTemporaryDir dir;
    ScopedEnvironmentVariable dataHome{"XDG_DATA_HOME", QFile::encodeName(dir.path())};
    EXPECT_EQ(OverlayPresetStore::defaultDirectory(), dir.filePath("Orsan/Overlay Presets"));
}

} // namespace
