/*
 * Checks how OrsanProject::decode turns the bytes of a project file into a project or an
 * OrsanProjectError, and what it keeps of keys it does not understand. The refusal tests mostly
 * build a whole JSON document with the helpers below, spoil one value and pass the text through
 * read. Failures fall into two groups: a bad format version or session value refuses the file,
 * while an unreadable project name, date or identity is replaced and the file still opens. The
 * residue tests set the file against understoodTree, the tree the program writes, and expect
 * exactly what that tree lacks.
 */
#include "Project/OrsanProject.h"
#include "Project/JSONResidue.h"
#include "ProjectTestSupport.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace ProjectTestSupport;
using json = nlohmann::json;

namespace {

// The rate comes out complete and readable, so when a test erases or changes one key, that key
// alone is the cause of the error.
json frameRateJson() {
    json rate;
    to_json(rate, FrameRate::fps25());
    return rate;
}

// One slot with one version, its dates in ISO 8601 form. Separate calls have to give separate slot
// ids: the test with repeated slots looks up two of these slots by id and expects different
// contents under each.
json slotJson() {
    return slot("01:00:00:00", {version("a.mov")}).toJson(JsonDateForm::iso8601);
}

// Decodes without a file path, so an unreadable project id comes out random here; a test that
// needs a stable one has to call decode with a path. The text is copied by its length, so a NUL
// inside it reaches the decoder instead of ending the input.
std::expected<OrsanProject, OrsanProjectError> read(const std::string& text) {
    return OrsanProject::decode(QByteArray::fromStdString(text));
}

} // namespace

// The format version is judged before the session is looked for: {"formatVersion": 2} with no
// session still gives the newer-version message. Inside the session, an absent key is reported as
// "missing" and its bare name, while a key that is present with a bad value is reported by its
// dotted path.
TEST(OrsanProject, RefusesFilesThatAreNotVersionedProjectsWithTheRightError) {
    // A session may leave out its timeline, but a timeline that is present must have a frameRate.
    // The empty list is spelled json::array() because bare braces would not give an empty array.
    const json timelineWithoutRate = {{"formatVersion", 1},
                                      {"session", {{"timeline", {{"items", json::array()}}}}}};
    json numeratorAsText = {
        {"formatVersion", 1},
        {"session", {{"timeline", {{"items", json::array()}, {"frameRate", frameRateJson()}}}}}};
    numeratorAsText["session"]["timeline"]["frameRate"]["numerator"] = "25";
    // Each call starts from a fresh good rate, so the change made for one case cannot leak into
    // the next.
    const auto withRate = [](auto change) {
        json rate = frameRateJson();
        change(rate);
        return json{{"formatVersion", 1},
                    {"session", {{"timeline", {{"items", json::array()}, {"frameRate", rate}}}}}};
    };
    // The slot is complete except that its version list is emptied afterwards. An empty array has
    // the right type, so the refusal comes from the rule on slots and carries that rule's sentence
    // instead of a path.
    json emptyVersions = {
        {"formatVersion", 1},
        {"session",
         {{"timeline", {{"items", json::array({slotJson()})}, {"frameRate", frameRateJson()}}}}}};
    emptyVersions["session"]["timeline"]["items"][0]["versions"] = json::array();
    // Only the frame around the slot is reused. The copied slot has no version to hold a bookmark,
    // so a fresh one takes its place before the bookmark is spoiled.
    json badBookmark = emptyVersions;
    badBookmark["session"]["timeline"]["items"][0] = slotJson();
    badBookmark["session"]["timeline"]["items"][0]["versions"][0]["bookmark"] = 12;

    // Values of the wrong kind inside nested groups of the overlay settings: the path names
    // every key from the session down, not only the group's own key.
    const auto withTimecode = [](auto change) {
        // Starting from the full standard settings leaves the changed key as the only thing wrong,
        // however deep it lies.
        json timecode = TimecodeOverlaySettings::standard();
        change(timecode);
        return json{{"formatVersion", 1}, {"session", {{"overlay", {{"timecode", timecode}}}}}};
    };
    // The bad value sits inside a group of a group, so the expected path has to pass through color
    // on its way to red.
    json redAsText = {
        {"formatVersion", 1},
        {"session", {{"overlay", {{"textWatermark", TextWatermarkSettings::standard()}}}}}};
    redAsText["session"]["overlay"]["textWatermark"]["color"]["red"] = "x";

    struct Case {
        std::string text;
        OrsanProjectError error;
    };
    // Fractions are cut off before the version is compared, so 0.9 is reported as version 0. A
    // value that is no number, or 1e300, which fits no integer type, counts as no version at all.
    // A null is not the same as an absent key: countingMode set to null gives its path,
    // countingMode erased gives "missing countingMode". Where the session itself has the wrong
    // kind, the path is empty, since paths start below the session.
    const Case cases[] = {
        {"", OrsanProjectError::notJSON()},
        {"formatVersion: 1", OrsanProjectError::notJSON()},
        {"[{\"formatVersion\": 1}]", OrsanProjectError::notJSON()},
        {"\"project\"", OrsanProjectError::notJSON()},
        {"{\"formatVersion\": 1", OrsanProjectError::notJSON()},
        {"{}", OrsanProjectError::missingFormatVersion()},
        {R"({"formatVersion": "1", "session": {}})", OrsanProjectError::missingFormatVersion()},
        {R"({"formatVersion": null, "session": {}})", OrsanProjectError::missingFormatVersion()},
        {R"({"formatVersion": true, "session": {}})", OrsanProjectError::missingFormatVersion()},
        {R"({"formatVersion": 1e300, "session": {}})", OrsanProjectError::missingFormatVersion()},
        {R"({"formatVersion": 2, "session": {}})", OrsanProjectError::createdByNewerVersion(2)},
        {R"({"formatVersion": 0, "session": {}})",
         OrsanProjectError::malformed("no way to read format version 0")},
        {R"({"formatVersion": -3, "session": {}})",
         OrsanProjectError::malformed("no way to read format version -3")},
        {R"({"formatVersion": 0.9, "session": {}})",
         OrsanProjectError::malformed("no way to read format version 0")},
        {R"({"formatVersion": 1})", OrsanProjectError::malformed("no session")},
        {R"({"formatVersion": 1, "session": "all"})", OrsanProjectError::malformed("")},
        {R"({"formatVersion": 1, "session": null})", OrsanProjectError::malformed("")},
        {timelineWithoutRate.dump(), OrsanProjectError::malformed("missing frameRate")},
        {numeratorAsText.dump(), OrsanProjectError::malformed("timeline.frameRate.numerator")},
        {withRate([](json& rate) { rate.erase("countingMode"); }).dump(),
         OrsanProjectError::malformed("missing countingMode")},
        {withRate([](json& rate) { rate["countingMode"] = nullptr; }).dump(),
         OrsanProjectError::malformed("timeline.frameRate.countingMode")},
        {withRate([](json& rate) { rate["countingMode"] = 1; }).dump(),
         OrsanProjectError::malformed("timeline.frameRate.countingMode")},
        {emptyVersions.dump(),
         OrsanProjectError::malformed("A slot must hold at least one version.")},
        {badBookmark.dump(), OrsanProjectError::malformed("timeline.items.0.versions.0.bookmark")},
        {R"({"formatVersion": 1, "session": {"audio": 5}})", OrsanProjectError::malformed("audio")},
        {R"({"formatVersion": 1, "session": {"audio": {"isEnabled": true}}})",
         OrsanProjectError::malformed("missing isMuted")},
        {R"({"formatVersion": 1, "session": {"overlay": {"textWatermark": {"isEnabled": 1}}}})",
         OrsanProjectError::malformed("overlay.textWatermark.isEnabled")},
        {redAsText.dump(), OrsanProjectError::malformed("overlay.textWatermark.color.red")},
        {withTimecode([](json& t) { t["custom"]["textColor"]["alpha"] = nullptr; }).dump(),
         OrsanProjectError::malformed("overlay.timecode.custom.textColor.alpha")},
        {withTimecode([](json& t) { t["led"] = 3; }).dump(),
         OrsanProjectError::malformed("overlay.timecode.led")},
        {withTimecode([](json& t) { t["position"] = 3; }).dump(),
         OrsanProjectError::malformed("overlay.timecode.position")},
        // No double holds it: the parser refuses the text.
        {R"({"formatVersion": 1, "session": {}, "x": 1e999})", OrsanProjectError::notJSON()},
        // A raw NUL is no JSON, wherever it stands.
        {std::string(R"({"formatVersion": 1, "session": {}})") + '\0' + "x",
         OrsanProjectError::notJSON()},
    };
    for (const auto& c : cases) {
        const auto result = read(c.text);
        // Reading error() from a result that holds a project is undefined, so the test has to stop
        // here if the file was accepted. The text is printed because the loop gives no other sign
        // of which case failed.
        ASSERT_FALSE(result.has_value()) << c.text;
        EXPECT_EQ(result.error(), c.error)
            << c.text << " → " << result.error().description().toStdString();
    }
    // The version that is too new is not shown to the user.
    EXPECT_EQ(read(R"({"formatVersion": 2})").error().message(AppLanguage::english),
              "Project was created by a newer version of Orsan");
    // For a malformed file the reason becomes part of the user's message, after the colon and
    // before the full stop, so rewording a reason changes what the user sees.
    EXPECT_EQ(read(R"({"formatVersion": 0, "session": {}})").error().message(AppLanguage::english),
              "The project file could not be read: no way to read format version 0.");
    // A snap step the navigator does not know makes the whole project unreadable.
    const auto snap = read(R"({"formatVersion": 1, "session": {"navigatorSnap": "weekly"}})");
    // Only the kind of error is fixed below, so the wording of the reason for an unknown snap step
    // may change without breaking this test.
    ASSERT_FALSE(snap.has_value());
    EXPECT_EQ(snap.error().kind, OrsanProjectError::Kind::malformed);
}

// Each case spoils one value of a timeline that otherwise reads. List positions appear in the path
// as numbers from zero, so the first version of the first slot is timeline.items.0.versions.0. A
// string that has the right type but cannot be read, such as the id "xyz" or the date "yesterday",
// is reported by the same path as a value of the wrong type.
TEST(OrsanProject, ATimelineValueThatDoesNotReadIsNamedByItsPath) {
    const json base = {
        {"formatVersion", 1},
        {"session",
         {{"timeline", {{"items", json::array({slotJson()})}, {"frameRate", frameRateJson()}}}}}};
    struct Case {
        // The lambdas in the table each have their own type; std::function lets them share one
        // field. The change works on the timeline in place, through the reference.
        std::function<void(json& timeline)> change;
        const char* reason;
    };
    const Case cases[] = {
        {[](json& t) { t["items"] = nullptr; }, "timeline.items"},
        {[](json& t) { t["items"] = "x"; }, "timeline.items"},
        {[](json& t) { t["frameRate"] = nullptr; }, "timeline.frameRate"},
        {[](json& t) { t["isFrameRateEstablished"] = "yes"; }, "timeline.isFrameRateEstablished"},
        {[](json& t) { t["items"][0]["id"] = nullptr; }, "timeline.items.0.id"},
        {[](json& t) { t["items"][0]["id"] = 5; }, "timeline.items.0.id"},
        {[](json& t) { t["items"][0]["id"] = "xyz"; }, "timeline.items.0.id"},
        {[](json& t) { t["items"][0].erase("id"); }, "missing id"},
        {[](json& t) { t["items"][0]["isEnabled"] = nullptr; }, "timeline.items.0.isEnabled"},
        {[](json& t) { t["items"][0]["isEnabled"] = "yes"; }, "timeline.items.0.isEnabled"},
        {[](json& t) { t["items"][0]["name"] = 3; }, "timeline.items.0.name"},
        {[](json& t) { t["items"][0]["startTimecode"] = nullptr; },
         "timeline.items.0.startTimecode"},
        {[](json& t) { t["items"][0]["isStartTimecodeAutomatic"] = "no"; },
         "timeline.items.0.isStartTimecodeAutomatic"},
        {[](json& t) { t["items"][0]["activeVersionID"] = "xyz"; },
         "timeline.items.0.activeVersionID"},
        {[](json& t) { t["items"][0]["compareVersionID"] = 1; },
         "timeline.items.0.compareVersionID"},
        {[](json& t) { t["items"][0]["versions"][0]["id"] = "xyz"; },
         "timeline.items.0.versions.0.id"},
        {[](json& t) { t["items"][0]["versions"][0]["bookmark"] = nullptr; },
         "timeline.items.0.versions.0.bookmark"},
        {[](json& t) { t["items"][0]["versions"][0]["bookmark"] = "QQ"; },
         "timeline.items.0.versions.0.bookmark"},
        {[](json& t) { t["items"][0]["versions"][0].erase("bookmarkUsesSecurityScope"); },
         "missing bookmarkUsesSecurityScope"},
        {[](json& t) { t["items"][0]["versions"][0]["displayName"] = 1; },
         "timeline.items.0.versions.0.displayName"},
        {[](json& t) { t["items"][0]["versions"][0]["label"] = 1; },
         "timeline.items.0.versions.0.label"},
        {[](json& t) { t["items"][0]["versions"][0]["importedAt"] = 1; },
         "timeline.items.0.versions.0.importedAt"},
        {[](json& t) { t["items"][0]["versions"][0]["importedAt"] = "yesterday"; },
         "timeline.items.0.versions.0.importedAt"},
        {[](json& t) { t["items"][0]["versions"][0]["storedDurationSeconds"] = "1"; },
         "timeline.items.0.versions.0.storedDurationSeconds"},
        {[](json& t) { t["items"][0]["versions"][0] = 1; }, "timeline.items.0.versions.0"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case: without it the first change, which sets items to null, would
        // spoil all the cases after it.
        json file = base;
        c.change(file["session"]["timeline"]);
        const auto result = read(file.dump());
        ASSERT_FALSE(result.has_value()) << c.reason;
        EXPECT_EQ(result.error(), OrsanProjectError::malformed(QString::fromUtf8(c.reason)))
            << result.error().description().toStdString();
    }
}

// An empty session stands for the standard one, and version 1.9 is cut to 1 and accepted. The
// top-level values that cannot be read do not refuse the file, unlike values inside the session.
TEST(OrsanProject, ReadsAMinimalFileAsTheStandardSessionAtTheCurrentVersion) {
    // One second of slack lets a reading time cut to whole seconds still pass: if now is 10.7 s,
    // the bound is 9.7 s and a stored 10.0 s is not before it.
    const auto before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const auto project = read(R"({"formatVersion": 1.9, "session": {},
        "createdAt": "2024-03-05T14:07:09.500Z", "modifiedAt": 17, "projectName": 5})");
    ASSERT_TRUE(project.has_value()) << project.error().description().toStdString();
    EXPECT_EQ(project->formatVersion, 1);
    EXPECT_EQ(project->session, ProjectSession::standard());
    // The number 5 is no name, so the name falls back to empty.
    EXPECT_EQ(project->projectName, "");
    // The file has no projectID at all, and the project must still get a usable one.
    EXPECT_FALSE(project->projectID.isNull());
    // Fractional seconds and a number are not dates: both read as the time of reading.
    EXPECT_GE(project->createdAt, before);
    EXPECT_GE(project->modifiedAt, before);
    // Only the keys the program does not write are left over; the name of the wrong type is
    // not carried back over the name the program writes.
    EXPECT_EQ(project->residue, std::nullopt);
}

// The id is written in lower case and compared with its upper-case spelling: the value counts, not
// the letters.
TEST(OrsanProject, ReadsIdentityNameAndDatesAsWritten) {
    const auto project = read(R"({"formatVersion": 1, "session": {},
        "projectID": "3f2504e0-4f89-11d3-9a0c-0305e82c3301", "projectName": "Reel 1",
        "createdAt": "2024-03-05T14:07:09Z", "modifiedAt": "2024-03-05T16:07:09+02:00"})");
    ASSERT_TRUE(project.has_value());
    EXPECT_EQ(project->projectID, QUuid("3F2504E0-4F89-11D3-9A0C-0305E82C3301"));
    EXPECT_EQ(project->projectName, "Reel 1");
    // Both dates name this moment: 16:07:09 at two hours ahead of UTC is 14:07:09 UTC. QDateTime
    // compares moments, so the offset in the file does not matter.
    const QDateTime expected(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::UTC);
    EXPECT_EQ(project->createdAt, expected);
    EXPECT_EQ(project->modifiedAt, expected);
}

TEST(OrsanProject, AnIdentityOrDateWithTextAfterItIsUnreadable) {
    const auto before = QDateTime::currentDateTimeUtc().addSecs(-1);
    // In a raw string the \n stays a backslash and an n, which is the JSON escape for a line
    // break. The document is therefore valid JSON, and the line break lands inside the value,
    // after a complete id or date.
    const auto project = read(R"({"formatVersion": 1, "session": {},
        "projectID": "3F2504E0-4F89-11D3-9A0C-0305E82C3301\n",
        "createdAt": "2024-03-05T14:07:09Z\n", "modifiedAt": "2024-03-05T14:07:09Z x"})");
    ASSERT_TRUE(project.has_value()) << project.error().description().toStdString();
    // Both checks are needed: the readable front part must not be taken as the id, and the
    // replacement must not be null.
    EXPECT_NE(project->projectID, QUuid("3F2504E0-4F89-11D3-9A0C-0305E82C3301"));
    EXPECT_FALSE(project->projectID.isNull());
    EXPECT_GE(project->createdAt, before);
    EXPECT_GE(project->modifiedAt, before);
}

// All the calls decode the same bytes, so any difference or likeness between the ids comes from
// the path argument alone.
TEST(OrsanProject, AnUnreadableIdentityIsStableForOneFileAndRandomWithoutOne) {
    const QByteArray bytes = R"({"formatVersion": 1, "session": {}, "projectID": "abc"})";
    const auto first = OrsanProject::decode(bytes);
    const auto second = OrsanProject::decode(bytes);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->projectID, second->projectID);

    QTemporaryDir dir;
    writeFile(dir.filePath("cut.orsan"), bytes);
    const auto opened = OrsanProject::decode(bytes, dir.filePath("cut.orsan"));
    // The same file reached through "." steps is the same project.
    const auto again = OrsanProject::decode(bytes, dir.path() + "/./cut.orsan");
    // No file is written under this name. The path given to decode is enough to set the id apart
    // from that of cut.orsan.
    const auto copy = OrsanProject::decode(bytes, dir.filePath("copy.orsan"));
    ASSERT_TRUE(opened && again && copy);
    EXPECT_EQ(opened->projectID, again->projectID);
    EXPECT_NE(opened->projectID, copy->projectID);
    // Sha1 marks a name-based UUID, where the same name gives the same id each time; a random id
    // would carry another version.
    EXPECT_EQ(opened->projectID.version(), QUuid::Sha1);
}

// In the residue the items and versions are objects keyed by id, not arrays. The colour added to
// items[0] is expected under session.timeline.items, then the slot's id, then colour, so a
// leftover key stays with its slot even if the order changes. An unknown key whose value is null
// is kept as well.
TEST(OrsanProject, KeepsUnknownKeysAtTheTopAndInsideSlotsAndVersionsAsResidue) {
    json document = {
        {"formatVersion", 1},
        {"session",
         {{"timeline", {{"items", json::array({slotJson()})}, {"frameRate", frameRateJson()}}},
          {"futureSection", {{"on", true}}}}},
        {"comment", nullptr},
        {"tags", json::array({"a", "b"})}};
    document["session"]["timeline"]["items"][0]["colour"] = "red";
    document["session"]["timeline"]["items"][0]["versions"][0]["rating"] = 4;
    const std::string slotID = document["session"]["timeline"]["items"][0]["id"];
    const std::string versionID = document["session"]["timeline"]["items"][0]["versions"][0]["id"];

    const OrsanProject project = decoded(document);
    // If there is no residue, value_or supplies an empty value, so the comparison below fails with
    // a readable message instead of the test reading an empty optional.
    const json residue = project.residue.value_or(JSONValue()).toJson();
    const json expected = {
        {"comment", nullptr},
        {"tags", json::array({"a", "b"})},
        {"session",
         {{"futureSection", {{"on", true}}},
          {"timeline",
           {{"items",
             {{slotID, {{"colour", "red"}, {"versions", {{versionID, {{"rating", 4}}}}}}}}}}}}}};
    EXPECT_EQ(residue, expected) << residue.dump(2);
    EXPECT_EQ(project.session.timeline.items.size(), 1U);
}

// Slots that repeat an id, slots whose id no written slot bears and keys of the wrong kind leave
// exactly what the file holds beyond the tree the program writes for what it read: a repeated
// id takes the last slot with it, whatever stands before.
TEST(OrsanProject, TheResidueIsWhatTheFileHoldsBeyondTheWrittenTreeWhereverSlotsRepeat) {
    json first = slotJson();
    first["colour"] = "red";
    first["versions"][0]["rating"] = 4;
    // Shares the id of the first slot but keeps its own version id. As the later of the two it
    // decides what is left under that id: its tag and its rating of 5 remain, while the first
    // slot's colour and rating of 4 do not.
    json repeated = slotJson();
    repeated["id"] = first["id"];
    repeated["name"] = "Repeated";
    repeated["tag"] = json::array({1, 2});
    repeated["versions"][0]["rating"] = 5;
    // The id is the same UUID in other letters. It reads, but the program writes ids in upper
    // case, so the key in the file matches no written slot and the colour is not kept.
    json lowerCase = slotJson();
    lowerCase["id"] =
        QString::fromStdString(lowerCase["id"].get<std::string>()).toLower().toStdString();
    lowerCase["colour"] = "blue";
    // A null name or label is accepted, whereas a number in either place refuses the file, as the
    // path test shows.
    json nullName = slotJson();
    nullName["name"] = nullptr;
    nullName["versions"][0]["label"] = nullptr;
    nullName["versions"][0]["future"] = {{"a", 1}};
    const json document = {
        {"formatVersion", 1},
        {"comment", "kept"},
        {"session",
         {{"timeline",
           {{"items", json::array({first, slotJson(), repeated, lowerCase, nullName})},
            {"frameRate", frameRateJson()},
            {"zoom", 2}}},
          {"futureSection", {{"on", true}}}}}};
    const std::string text = document.dump();

    const auto project = read(text);
    ASSERT_TRUE(project.has_value()) << project.error().description().toStdString();
    // A repeated id does not merge or drop slots: all five stay in the timeline, and only the
    // residue, being keyed by id, holds one entry for the pair.
    ASSERT_EQ(project->session.timeline.items.size(), 5U);
    const auto written = project->understoodTree();
    const auto raw = JSONValue::parse(text);
    ASSERT_TRUE(written && raw);
    // The written tree goes first and the file's tree second; the result is what the second holds
    // beyond the first. The checks further down spell out single entries by hand, so they do not
    // depend on this function being right.
    const auto expected = JSONResidue::subtracting(*written, *raw);
    ASSERT_TRUE(expected.has_value());
    ASSERT_TRUE(project->residue.has_value());
    EXPECT_EQ(project->residue->toJson(), expected->toJson()) << project->residue->toJson().dump(2);

    // This copy is const, and operator[] on a const json requires the key to exist. That is why
    // the slot expected to be absent is looked up with contains.
    const json items = project->residue->toJson()["session"]["timeline"]["items"];
    // The repeated slot's own name is written for the last slot with the id, so only its tag
    // is left; the slot spelled in lower case has no written twin.
    EXPECT_EQ(items[first["id"].get<std::string>()],
              (json{{"tag", json::array({1, 2})},
                    {"versions",
                     {{repeated["versions"][0]["id"].get<std::string>(), {{"rating", 5}}}}}}));
    EXPECT_FALSE(items.contains(lowerCase["id"].get<std::string>()));
    EXPECT_EQ(items[nullName["id"].get<std::string>()]["name"], nullptr);
}

TEST(OrsanProject, TheUnderstoodTreeHasExactlyTheSixKeysTheProgramWrites) {
    OrsanProject project = ProjectTestSupport::project();
    // A version other than the current one, to show that the written tree takes its version from
    // the program and not from this field: 7 goes in, 1 comes out.
    project.formatVersion = 7;
    // The residue must stay out of the understood tree. If "extra" appeared there, subtracting
    // that tree from a file would remove the very keys the residue is meant to keep.
    project.residue = JSONValue::object({{"extra", JSONValue::integer(1)}});
    const auto tree = project.understoodTree();
    ASSERT_TRUE(tree.has_value());
    const json written = tree->toJson();
    std::vector<std::string> keys;
    // A json object iterates its keys in sorted order, so the expected list is alphabetical and
    // does not show the order in which the keys were set.
    for (const auto& [key, value] : written.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"createdAt", "formatVersion", "modifiedAt",
                                              "projectID", "projectName", "session"}));
    EXPECT_EQ(written["formatVersion"], 1);
    EXPECT_EQ(written["createdAt"], "2024-03-05T14:07:09Z");
    EXPECT_EQ(written["projectID"],
              project.projectID.toString(QUuid::WithoutBraces).toUpper().toStdString());
}

// The name has to end in exactly ".orsan". Longer endings such as ".orsan-recovery" do not count,
// nor does a file simply called "orsan", which has no dot.
TEST(OrsanProject, OnlyTheLowerCaseExtensionMarksAProjectFile) {
    EXPECT_TRUE(OrsanProject::hasProjectExtension("/films/Reel 1.orsan"));
    EXPECT_FALSE(OrsanProject::hasProjectExtension("/films/Reel 1.ORSAN"));
    EXPECT_FALSE(OrsanProject::hasProjectExtension("/films/Reel 1.orsan-recovery"));
    EXPECT_FALSE(OrsanProject::hasProjectExtension("/films/orsan"));
}
