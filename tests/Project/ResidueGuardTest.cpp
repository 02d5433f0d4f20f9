/*
 * Checks what becomes of unknown keys in a project file, its residue, when the project is opened,
 * edited and saved. A table pairs a place for a hand-added key with an edit and the expected
 * outcome, and one round-trip routine runs each row through write, decode, edit, write and decode.
 * The table serves twice: on a project built here with an exact log check, and on the readable
 * fuzzer seeds with a looser one. A separate test calls the trimming step directly on small JSON
 * trees.
 */
#include "Project/ResidueGuard.h"
#include "Project/OrsanProjectFile.h"
#include "ProjectTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace ProjectTestSupport;
using json = nlohmann::json;

namespace {

using Edit = std::function<void(ProjectSession&)>;

// A project whose three optional objects all hold a value: an image source, a system font for
// the text watermark and a font file for the custom burn-in style.
OrsanProject projectWithEveryOptionalObject() {
    // Two versions and a set compare version are needed by the timeline cases, which add a key to
    // versions/1, clear the compare version and make the second version active.
    PictureVersion first = version("a.mov");
    PictureVersion second = version("b.mov");
    PictureSlot reel = slot("01:00:00:00", {first, second});
    reel.compareVersionID = second.id;
    OrsanProject result = project({reel});
    WatermarkImageSource source;
    source.displayName = QStringLiteral("logo.png");
    source.path = QStringLiteral("/images/logo.png");
    result.session.overlay.imageWatermark.source = source;
    result.session.overlay.textWatermark.fontSource =
        OverlayFontSource::system(QStringLiteral("DejaVuSans"));
    result.session.overlay.timecode.custom.fontSource =
        OverlayFontSource::file(QByteArray("font bookmark"));
    return result;
}

// One row of the table. The name also becomes the gtest parameter name, so it must be unique and
// hold only letters, digits and underscores.
struct LeftoverCase {
    const char* name;
    // Where the hand-added key goes, as a JSON pointer below the file's root.
    const char* leftoverAt;
    Edit edit;
    // Whether the key is in the saved file afterwards.
    bool kept;
    // The line the save logs ("" for none).
    const char* logged;
};

WatermarkImageSource otherImage() {
    WatermarkImageSource source;
    source.displayName = QStringLiteral("other.png");
    return source;
}

// A key stays as long as the object that holds it is still written, whatever else in that object
// changed. When the object goes, the logged path ends one key below it: switching from system to
// file logs fontSource.system.weight, while removing the whole font source logs fontSource.system.
const std::vector<LeftoverCase>& leftoverCases() {
    static const std::vector<LeftoverCase> cases = {
        {"ImageSourceRemoved", "/session/overlay/imageWatermark/source/hash",
         [](ProjectSession& s) { s.overlay.imageWatermark.source.reset(); }, false,
         "project residue dropped keys=session.overlay.imageWatermark.source.hash"},
        {"ImageSourceReplaced", "/session/overlay/imageWatermark/source/hash",
         [](ProjectSession& s) { s.overlay.imageWatermark.source = otherImage(); }, true, ""},
        {"TextFontSystemToFile", "/session/overlay/textWatermark/fontSource/system/weight",
         [](ProjectSession& s) {
             s.overlay.textWatermark.fontSource = OverlayFontSource::file(QByteArray("x"));
         },
         false,
         "project residue dropped keys=session.overlay.textWatermark.fontSource.system.weight"},
        {"TextFontSystemRenamed", "/session/overlay/textWatermark/fontSource/system/weight",
         [](ProjectSession& s) {
             // Only the name inside the system object changes; the object itself is still written,
             // so the weight beside the name stays.
             s.overlay.textWatermark.fontSource = OverlayFontSource::system(QStringLiteral("X"));
         },
         true, ""},
        {"TextFontRemoved", "/session/overlay/textWatermark/fontSource/system/weight",
         [](ProjectSession& s) { s.overlay.textWatermark.fontSource.reset(); }, false,
         "project residue dropped keys=session.overlay.textWatermark.fontSource.system"},
        {"TextFontNoteBesideTheCaseSwitched", "/session/overlay/textWatermark/fontSource/note",
         [](ProjectSession& s) {
             // The note lies in fontSource itself, not in its system object, so it outlives the
             // switch that would take a key inside system.
             s.overlay.textWatermark.fontSource = OverlayFontSource::file(QByteArray("x"));
         },
         true, ""},
        {"TextFontNoteBesideTheCaseRemoved", "/session/overlay/textWatermark/fontSource/note",
         [](ProjectSession& s) { s.overlay.textWatermark.fontSource.reset(); }, false,
         "project residue dropped keys=session.overlay.textWatermark.fontSource.note"},
        {"CustomFontFileToSystem", "/session/overlay/timecode/custom/fontSource/file/origin",
         [](ProjectSession& s) {
             s.overlay.timecode.custom.fontSource =
                 OverlayFontSource::system(QStringLiteral("DejaVuSans"));
         },
         false,
         "project residue dropped keys=session.overlay.timecode.custom.fontSource.file.origin"},
        {"CustomFontRemoved", "/session/overlay/timecode/custom/fontSource/file/origin",
         [](ProjectSession& s) { s.overlay.timecode.custom.fontSource.reset(); }, false,
         "project residue dropped keys=session.overlay.timecode.custom.fontSource.file"},
        {"CustomFontKept", "/session/overlay/timecode/custom/fontSource/file/origin",
         [](ProjectSession&) {}, true, ""},
        {"CompareVersionCleared", "/session/timeline/items/0/tint",
         [](ProjectSession& s) { s.timeline.items[0].compareVersionID.reset(); }, true, ""},
        {"ActiveVersionSwitched", "/session/timeline/items/0/versions/1/rating",
         [](ProjectSession& s) {
             // The rating belongs to the second entry of the versions list. Making that version
             // active changes ids on the slot only and leaves the list as it was, so the key still
             // has its place.
             PictureSlot& reel = s.timeline.items[0];
             reel.activeVersionID = reel.versions[1].id;
             reel.compareVersionID.reset();
         },
         true, ""},
    };
    return cases;
}

// Writes base, adds the case's key to the file by hand, reads it, makes the case's edit, saves
// and reads the saved file again: it must read, hold what was saved, and carry the key only
// when the rule keeps it. With exactLog the save's log is the case's line alone; a base with
// leftovers of its own may add more names to it.
void checkRoundTrip(const OrsanProject& base, const LeftoverCase& leftover, bool exactLog) {
    QTemporaryDir dir;
    const QString target = dir.filePath("Reel.orsan");
    ASSERT_TRUE(OrsanProjectFile::write(base, target).has_value());
    json document = json::parse(readFile(target).toStdString());
    const json::json_pointer at(leftover.leftoverAt);
    // Assigning through a JSON pointer creates missing parents. Without this check a mistyped path
    // would put the key into a structure the program never wrote, and the case would test nothing.
    ASSERT_TRUE(document.contains(at.parent_pointer())) << leftover.leftoverAt;
    document[at] = "hand-added";

    OrsanProject opened = decoded(document, target);
    // Shows that the reader took up the added key. Otherwise a case that expects the key to be
    // dropped could pass because it was never read.
    ASSERT_TRUE(opened.residue.has_value());
    leftover.edit(opened.session);
    std::vector<QString> lines;
    const auto saved = OrsanProjectFile::write(opened, target, {},
                                               [&](const QString& line) { lines.push_back(line); });
    ASSERT_TRUE(saved.has_value()) << saved.error().description.toStdString();

    const auto reread = OrsanProject::decode(readFile(target), target);
    ASSERT_TRUE(reread.has_value()) << reread.error().description().toStdString();
    // The comparison is with the project the save returned, so the test also holds that return
    // value to what is really on disk.
    EXPECT_EQ(reread->session, saved->session);
    // The returned project carries what the file carries.
    EXPECT_EQ(reread->residue, saved->residue);
    // The raw JSON is examined as well, so that the check on the key does not depend on the
    // project reader.
    const json file = json::parse(readFile(target).toStdString());
    // The order matters: a const JSON value must not be indexed with a pointer to a missing key,
    // so contains comes first. A key that is present with another value counts as lost.
    EXPECT_EQ(file.contains(at) && file[at] == "hand-added", leftover.kept);
    if (!exactLog) {
        // However many keys a save drops, it logs them in one line, so more than one line is wrong
        // even when the names are not known beforehand.
        EXPECT_LE(lines.size(), 1U);
    } else if (*leftover.logged == '\0') {
        // The message after the check is evaluated only when the check fails, and then the list
        // has a first line to show.
        EXPECT_TRUE(lines.empty()) << lines.front().toStdString();
    } else {
        EXPECT_EQ(lines, std::vector<QString>{QString::fromUtf8(leftover.logged)});
    }
}

class ResidueGuardTest : public ::testing::TestWithParam<LeftoverCase> {};

} // namespace

TEST_P(ResidueGuardTest, ASavedProjectOpensAgainAndKeepsOnlyTheLeftoversThatFit) {
    checkRoundTrip(projectWithEveryOptionalObject(), GetParam(), /*exactLog=*/true);
}

INSTANTIATE_TEST_SUITE_P(OptionalObjects, ResidueGuardTest, ::testing::ValuesIn(leftoverCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ResidueGuard, KeepsKeysTheProgramNeverWritesAndLeavesNoEmptyGroups) {
    // The residue has two branches: one under a root key that the saved tree lacks altogether, and
    // one inside an image source that the saved tree no longer has.
    std::optional<JSONValue> residue = JSONValue::fromJson(
        json{{"future", {{"source", {{"a", 1}}}}},
             {"session", {{"overlay", {{"imageWatermark", {{"source", {{"hash", "abc"}}}}}}}}}});
    const JSONValue tree = JSONValue::fromJson(
        json{{"session", {{"overlay", {{"imageWatermark", {{"isEnabled", false}}}}}}}});
    // The call edits the residue in place and returns the dotted paths of what it dropped. The
    // "future" branch is not among them, although the tree has no such key either.
    EXPECT_EQ(ResidueGuard::trim(residue, tree),
              std::vector<QString>{"session.overlay.imageWatermark.source.hash"});
    // With the hash gone, source, imageWatermark, overlay and session would each be an empty
    // object; all four are removed with it.
    EXPECT_EQ(residue, JSONValue::fromJson(json{{"future", {{"source", {{"a", 1}}}}}}));

    std::optional<JSONValue> onlyThat = JSONValue::fromJson(
        json{{"session", {{"overlay", {{"imageWatermark", {{"source", {{"hash", "abc"}}}}}}}}}});
    // When nothing is left, the optional itself is reset instead of holding an empty object.
    ResidueGuard::trim(onlyThat, tree);
    EXPECT_FALSE(onlyThat.has_value());
}

// Every project the reader accepts among the fuzzer's seeds, given each optional object and a
// hand-added key in it, edited, saved and read again.
TEST(ResidueGuard, EveryReadableSeedSurvivesEditsOfEachOptionalObject) {
    QDirIterator files(QStringLiteral(ORSAN_FUZZ_CORPUS_DIR "/project_reader"), QDir::Files);
    const OrsanProject filled = projectWithEveryOptionalObject();
    int readable = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        auto seed = OrsanProject::decode(readFile(path));
        // The seeds include files the reader refuses; these have no project to edit and are passed
        // over.
        if (!seed) {
            continue;
        }
        ++readable;
        // The overlay is replaced so that each optional object is there to take a key. The seed
        // keeps its own timeline and residue, and that residue may lose keys in the same save,
        // hence the looser log check.
        seed->session.overlay = filled.session.overlay;
        const auto& items = seed->session.timeline.items;
        const bool hasTwoVersions = !items.empty() && items[0].versions.size() >= 2;
        for (const LeftoverCase& leftover : leftoverCases()) {
            // Timeline cases point at items/0 and versions/1 and index the same entries in their
            // edits, so a seed with fewer than two versions in its first slot would be read out of
            // range.
            if (std::string_view(leftover.leftoverAt).starts_with("/session/timeline") &&
                !hasTwoVersions) {
                continue;
            }
            SCOPED_TRACE(path.toStdString() + " " + leftover.name);
            checkRoundTrip(*seed, leftover, /*exactLog=*/false);
        }
    }
    // Keeps the test from passing without checking anything, as it would if the folder were empty
    // or the reader refused every seed.
    EXPECT_GE(readable, 4);
}
