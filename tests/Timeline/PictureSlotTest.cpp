/*
 * A slot holds a list of versions and refers to two of them by ID: the active one and an optional
 * one to compare with. The tests follow those two pointers through construction, adding, removing,
 * replacing and choosing versions, and through JSON in both directions. The rule behind most of
 * them is that the active ID names a listed version and the compare ID is either empty or names a
 * different listed version. The JSON tests add an older form with a single video on the slot
 * itself, and the strict reading of IDs, dates and Base64. Slots come from a fixture that goes
 * through the normal factory, so its repairs are in force from the start.
 */
#include "Timeline/PictureSlot.h"

#include "Platform/JsonDecodeError.h"
#include "Platform/UuidText.h"
#include "TimelineTestSupport.h"
#include "support/Base64Cases.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace TimelineTestSupport;

namespace {

// Gives a test three versions with distinct IDs. Slots receive copies, so a field of a version
// must be changed before the slot is built if the slot is to show it.
struct Fixture {
    PictureVersion a = version(QStringLiteral("A"));
    PictureVersion b = version(QStringLiteral("B"));
    PictureVersion c = version(QStringLiteral("C"));

    // Passes both pointers on unchecked, which lets a test hand in missing, unknown or clashing
    // IDs and see what the factory makes of them.
    PictureSlot slotOf(std::vector<PictureVersion> versions, std::optional<QUuid> active,
                       std::optional<QUuid> compare) const {
        return PictureSlot::make(std::nullopt, std::nullopt, QStringLiteral("01:00:00:00"), true,
                                 false, false, std::move(versions), active, compare);
    }
};

std::vector<QUuid> ids(const PictureSlot& slot) {
    return slot.versionIDsInOrder();
}

} // namespace

TEST(PictureSlotTest, ConstructionRepairsVersionPointers) {
    Fixture f;
    // With no active ID given, the first version of the list becomes active.
    const auto firstActive = f.slotOf({f.a, f.b}, std::nullopt, std::nullopt);
    EXPECT_EQ(firstActive.activeVersionID, f.a.id);

    // An unknown active ID falls back to the first version too, and the valid compare ID survives
    // that repair.
    const auto unknownActive = f.slotOf({f.a, f.b}, QUuid::createUuid(), f.b.id);
    EXPECT_EQ(unknownActive.activeVersionID, f.a.id);
    EXPECT_EQ(unknownActive.compareVersionID, f.b.id);

    // The compare ID is cleared, not redirected, when it equals the active one or names no listed
    // version.
    EXPECT_FALSE(f.slotOf({f.a, f.b}, f.a.id, f.a.id).compareVersionID.has_value());
    EXPECT_FALSE(f.slotOf({f.a, f.b}, f.a.id, QUuid::createUuid()).compareVersionID.has_value());

    // The factory accepts an empty list and still sets an ID that is not null. That ID names
    // nothing, so callers must test the active version for null; reading from JSON is stricter and
    // rejects such a slot.
    const auto noVersions = f.slotOf({}, std::nullopt, std::nullopt);
    EXPECT_FALSE(noVersions.activeVersionID.isNull());
    EXPECT_EQ(noVersions.activeVersion(), nullptr);
}

TEST(PictureSlotTest, ActiveAndCompareViews) {
    Fixture f;
    auto slot = f.slotOf({f.a, f.b}, f.b.id, f.a.id);
    EXPECT_EQ(slot.activeVersion()->id, f.b.id);
    EXPECT_EQ(slot.compareVersion()->id, f.a.id);
    EXPECT_TRUE(slot.isCompareArmed());

    // A damaged pointer still plays the first version and arms nothing.
    slot.activeVersionID = QUuid::createUuid();
    // Writing to the fields goes round the repair done at construction, so the accessors have to
    // cope with unknown IDs by themselves.
    slot.compareVersionID = QUuid::createUuid();
    EXPECT_EQ(slot.activeVersion()->id, f.a.id);
    EXPECT_EQ(slot.compareVersion(), nullptr);
    EXPECT_FALSE(slot.isCompareArmed());
}

TEST(PictureSlotTest, AddingAVersionArmsTheCutItReplaces) {
    Fixture f;
    auto slot = f.slotOf({f.a}, std::nullopt, std::nullopt);
    // No comparison was set, so the version that was active until now, A, takes that place.
    slot.addVersion(f.b);
    EXPECT_EQ(slot.activeVersionID, f.b.id);
    EXPECT_EQ(slot.compareVersionID, f.a.id);
    // The comparison is already set and stays on A. It does not move to B, although B is the
    // version being replaced as active this time.
    slot.addVersion(f.c);
    EXPECT_EQ(slot.activeVersionID, f.c.id);
    EXPECT_EQ(slot.compareVersionID, f.a.id);
    EXPECT_EQ(ids(slot), (std::vector<QUuid>{f.a.id, f.b.id, f.c.id}));
}

TEST(PictureSlotTest, RemovingVersions) {
    Fixture f;
    auto only = f.slotOf({f.a}, std::nullopt, std::nullopt);
    // The last version cannot be removed: the call returns false and the list keeps its one entry.
    EXPECT_FALSE(only.removeVersion(f.a.id));
    EXPECT_EQ(only.versions.size(), 1U);

    struct Case {
        const char* name;
        bool removeActive;
        QUuid expectedActive;
    };
    // Removing either half of the pair ends the comparison. If active A goes, B becomes active and
    // cannot also be compared with itself; if B goes, A stays active and has no partner left.
    for (const Case& c : {Case{"active", true, f.b.id}, Case{"compare", false, f.a.id}}) {
        auto slot = f.slotOf({f.a, f.b}, f.a.id, f.b.id);
        EXPECT_TRUE(slot.removeVersion(c.removeActive ? f.a.id : f.b.id)) << c.name;
        EXPECT_EQ(slot.activeVersionID, c.expectedActive) << c.name;
        EXPECT_FALSE(slot.compareVersionID.has_value()) << c.name;
    }

    auto slot = f.slotOf({f.a, f.b}, f.a.id, f.b.id);
    // A full copy taken beforehand shows that a refused removal changes no field at all, beyond
    // returning false.
    const auto before = slot;
    EXPECT_FALSE(slot.removeVersion(QUuid::createUuid()));
    EXPECT_EQ(slot, before);
}

TEST(PictureSlotTest, ChoosingTheActiveVersion) {
    Fixture f;
    auto swapped = f.slotOf({f.a, f.b, f.c}, f.a.id, f.b.id);
    // Choosing the version under comparison swaps the two roles, so the pair is kept: B active
    // against A.
    swapped.setActiveVersion(f.b.id);
    EXPECT_EQ(swapped.activeVersionID, f.b.id);
    EXPECT_EQ(swapped.compareVersionID, f.a.id);

    auto other = f.slotOf({f.a, f.b, f.c}, f.a.id, f.b.id);
    // C had no role before, so it only displaces A as active, and B remains the one to compare
    // with.
    other.setActiveVersion(f.c.id);
    EXPECT_EQ(other.activeVersionID, f.c.id);
    EXPECT_EQ(other.compareVersionID, f.b.id);

    auto unchanged = f.slotOf({f.a, f.b, f.c}, f.a.id, f.b.id);
    const auto before = unchanged;
    // An unknown ID and the ID that is already active are both ignored. Treating the second as a
    // real change could disturb the comparison.
    unchanged.setActiveVersion(QUuid::createUuid());
    unchanged.setActiveVersion(f.a.id);
    EXPECT_EQ(unchanged, before);
}

TEST(PictureSlotTest, ReplacingAVersionKeepsItsPlaceAndRole) {
    Fixture f;
    const auto replacement = version(QStringLiteral("new"));
    auto slot = f.slotOf({f.a, f.b, f.c}, f.a.id, f.b.id);
    // The call returns the version that was taken out, hence the old ID. The replacement brings
    // its own ID, so the active pointer has to be moved along with it or it would name nothing.
    EXPECT_EQ(slot.replaceVersion(f.a.id, replacement)->id, f.a.id);
    EXPECT_EQ(slot.activeVersionID, replacement.id);
    EXPECT_EQ(ids(slot), (std::vector<QUuid>{replacement.id, f.b.id, f.c.id}));

    const auto second = version(QStringLiteral("second"));
    // The same holds for the comparison: its pointer follows to the new ID, and the list position
    // stays 1.
    EXPECT_EQ(slot.replaceVersion(f.b.id, second)->id, f.b.id);
    EXPECT_EQ(slot.compareVersionID, second.id);
    EXPECT_EQ(slot.versions[1].id, second.id);

    const auto before = slot;
    // With an unknown ID nothing is returned, and the new version is not appended either.
    EXPECT_FALSE(slot.replaceVersion(QUuid::createUuid(), version(QStringLiteral("x"))));
    EXPECT_EQ(slot, before);
}

TEST(PictureSlotTest, ChoosingTheCompareVersion) {
    Fixture f;
    auto slot = f.slotOf({f.a, f.b}, f.a.id, std::nullopt);
    slot.setCompareVersion(f.b.id);
    EXPECT_EQ(slot.compareVersionID, f.b.id);
    for (const auto& refused : {std::optional<QUuid>(f.a.id), std::optional(QUuid::createUuid()),
                                std::optional<QUuid>()}) {
        // Set again in each round, so that the empty result proves the refused choice clears an
        // existing comparison and does not merely fail to set one. The active ID, an unknown ID
        // and no ID all act this way.
        slot.setCompareVersion(f.b.id);
        slot.setCompareVersion(refused);
        EXPECT_FALSE(slot.compareVersionID.has_value());
    }
}

// Whitespace, line breaks included, is removed at both ends while inner spaces stay. A label that
// is empty after this counts as no label, so callers can fall back on one test.
TEST(PictureSlotTest, DisplayLabelIsTheTrimmedLabel) {
    auto v = version(QStringLiteral("A"));
    const std::pair<std::optional<QString>, std::optional<QString>> cases[] = {
        {std::nullopt, std::nullopt},
        {QStringLiteral(""), std::nullopt},
        {QStringLiteral(" \n\t \r\n"), std::nullopt},
        {QStringLiteral("  final mix \n"), QStringLiteral("final mix")},
    };
    for (const auto& [label, expected] : cases) {
        v.label = label;
        EXPECT_EQ(v.displayLabel(), expected);
    }
}

TEST(PictureSlotTest, CurrentJsonFormRoundTripsWithUpperCaseIds) {
    Fixture f;
    f.a.label = QStringLiteral("v1");
    f.a.lastKnownPath = QStringLiteral("/media/reel 1.mov");
    f.a.relativePath = QStringLiteral("../media/reel 1.mov");
    // A whole second on purpose: the ISO form is read without fractions, so a date with
    // milliseconds could not pass through both forms.
    f.a.importedAt = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::UTC);
    f.a.storedDurationSeconds = 12.5;
    f.b.bookmarkUsesSecurityScope = true;
    // Built after the versions were filled in, because the slot takes copies. B is active and A is
    // compared, so the active version is not simply the first in the list.
    auto slot = f.slotOf({f.a, f.b}, f.b.id, f.a.id);
    slot.name = QStringLiteral("Reel 1");
    slot.isStartTimecodeAutomatic = true;

    for (const auto form : {JsonDateForm::iso8601, JsonDateForm::secondsSince2001}) {
        const auto json = slot.toJson(form);
        // Goes through real text and not just the JSON object, so number formatting and escaping
        // are covered as well.
        EXPECT_EQ(PictureSlot::fromJson(nlohmann::json::parse(json.dump()), form), slot);
        const auto id = QString::fromStdString(json.at("id").get<std::string>());
        EXPECT_EQ(id, id.toUpper());
        // 36 characters are 32 hex digits and 4 hyphens, which rules out the braces that Qt puts
        // round an ID by default.
        EXPECT_EQ(id.size(), 36);
        // Both places must spell the ID alike, since a reader may match them as text. Index 1 is
        // B, the active version.
        EXPECT_EQ(json.at("activeVersionID"), json.at("versions")[1].at("id"));
    }
    EXPECT_EQ(slot.toJson(JsonDateForm::iso8601)["versions"][0]["importedAt"],
              "2024-03-05T14:07:09Z");
    // 2024-03-05T14:07:09Z is 731 340 429 s after 2001-01-01T00:00:00Z.
    EXPECT_EQ(slot.toJson(JsonDateForm::secondsSince2001)["versions"][0]["importedAt"],
              731340429.0);

    // Lower-case ids read as well.
    auto lower = slot.toJson(JsonDateForm::iso8601);
    // Changes the slot ID alone; the version IDs and pointers stay in upper case, so both
    // spellings occur in one document.
    lower["id"] = QString::fromStdString(lower["id"].get<std::string>()).toLower().toStdString();
    EXPECT_EQ(PictureSlot::fromJson(lower, JsonDateForm::iso8601).id, slot.id);
}

TEST(PictureSlotTest, AVersionWithoutOptionalFieldsWritesFourKeys) {
    const auto json = version(QStringLiteral("plain")).toJson(JsonDateForm::iso8601);
    // The exact count shows that absent optional values are left out and not written as null.
    // Together with the loop below it fixes the complete set of keys.
    EXPECT_EQ(json.size(), 4U);
    for (const char* key : {"id", "bookmark", "bookmarkUsesSecurityScope", "displayName"}) {
        EXPECT_TRUE(json.contains(key)) << key;
    }
    EXPECT_EQ(json["bookmark"], QByteArray("bookmark of plain").toBase64().toStdString());
}

// In this form the video fields sit directly on the slot and there is no version list. Reading
// wraps them in one version, which needs an ID of its own because the old form has none for it.
TEST(PictureSlotTest, OlderSingleVideoFormReadsAsOneVersion) {
    const auto json = nlohmann::json::parse(R"({
        "id": "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0",
        "startTimecode": "01:00:00:00",
        "isEnabled": true,
        "bookmark": "Ym9va21hcms=",
        "bookmarkUsesSecurityScope": true,
        "displayName": "reel.mov",
        "lastKnownPath": "/media/reel.mov",
        "activeVersionID": "11111111-1111-1111-1111-111111111111"
    })");
    const auto slot = PictureSlot::fromJson(json, JsonDateForm::secondsSince2001);
    // Guards the access to the first element, which would be undefined on an empty list.
    ASSERT_EQ(slot.versions.size(), 1U);
    const auto& only = slot.versions.front();
    EXPECT_EQ(only.bookmark, QByteArray("bookmark"));
    EXPECT_TRUE(only.bookmarkUsesSecurityScope);
    EXPECT_EQ(only.displayName, QStringLiteral("reel.mov"));
    EXPECT_EQ(only.lastKnownPath, QStringLiteral("/media/reel.mov"));
    // The active ID in the JSON names no version that exists after the conversion, so it is
    // replaced by the ID just created.
    EXPECT_EQ(slot.activeVersionID, only.id);
    EXPECT_NE(only.id, QUuid(QStringLiteral("11111111-1111-1111-1111-111111111111")));
    EXPECT_FALSE(slot.compareVersionID.has_value());
    // The key is absent in the JSON, and absence reads as false.
    EXPECT_FALSE(slot.isStartTimecodeAutomatic);
    // A second reading gives the synthesised version a new identity.
    EXPECT_NE(PictureSlot::fromJson(json, JsonDateForm::secondsSince2001).versions[0].id, only.id);

    // Writing uses the list form, which stores the new ID. Until that has happened, a further
    // reading of the old JSON yields a different one, so IDs from it must not be kept elsewhere.
    const auto written = slot.toJson(JsonDateForm::secondsSince2001);
    EXPECT_TRUE(written.contains("versions"));
    EXPECT_TRUE(written.contains("activeVersionID"));
    for (const char* key :
         {"bookmark", "bookmarkUsesSecurityScope", "displayName", "lastKnownPath"}) {
        EXPECT_FALSE(written.contains(key)) << key;
    }
}

TEST(PictureSlotTest, ReadingRepairsPointersAndPrefersTheVersionList) {
    Fixture f;
    auto json = f.slotOf({f.a, f.b}, f.a.id, f.b.id).toJson(JsonDateForm::iso8601);
    // Adds the keys of the older form beside the list. The list wins: two versions come back and
    // the single video is ignored.
    json["bookmark"] = "b2xk";
    json["bookmarkUsesSecurityScope"] = false;
    json["displayName"] = "old.mov";
    EXPECT_EQ(PictureSlot::fromJson(json, JsonDateForm::iso8601).versions.size(), 2U);

    // From here the same JSON is damaged further step by step. Reading repairs pointers as the
    // factory does: a compare ID equal to the active one or unknown is dropped, a missing or
    // unknown active ID becomes the first version.
    json["compareVersionID"] = json["activeVersionID"];
    EXPECT_FALSE(PictureSlot::fromJson(json, JsonDateForm::iso8601).compareVersionID);
    json["compareVersionID"] = uuidText(QUuid::createUuid()).toStdString();
    EXPECT_FALSE(PictureSlot::fromJson(json, JsonDateForm::iso8601).compareVersionID);
    json.erase("activeVersionID");
    EXPECT_EQ(PictureSlot::fromJson(json, JsonDateForm::iso8601).activeVersionID, f.a.id);
    json["activeVersionID"] = uuidText(QUuid::createUuid()).toStdString();
    EXPECT_EQ(PictureSlot::fromJson(json, JsonDateForm::iso8601).activeVersionID, f.a.id);
}

TEST(PictureSlotTest, UnreadableSlotsFail) {
    Fixture f;
    const auto good = f.slotOf({f.a}, std::nullopt, std::nullopt).toJson(JsonDateForm::iso8601);

    // An empty array and an explicit null both count as a list without versions. The older keys
    // are filled in as well, to show that reading does not fall back on them once the list key is
    // present.
    for (const auto& empty : {nlohmann::json::array(), nlohmann::json()}) {
        auto json = good;
        json["versions"] = empty;
        json["bookmark"] = "b2xk";
        json["bookmarkUsesSecurityScope"] = false;
        json["displayName"] = "old.mov";
        // A plain exception assertion would not look at the message, and the message is what tells
        // this refusal from other decoding errors.
        try {
            PictureSlot::fromJson(json, JsonDateForm::iso8601);
            ADD_FAILURE() << "an empty version list was accepted";
        } catch (const JsonDecodeError& error) {
            EXPECT_STREQ(error.what(), "A slot must hold at least one version.");
        }
    }

    const std::string id = good["id"].get<std::string>();
    // The ID must be exactly the 36-character text, so braces, a line break or one extra character
    // fail. The remaining rows hold a wrong JSON type, which is refused and not converted.
    const std::vector<std::pair<const char*, nlohmann::json>> damaged = {
        {"id", "not-a-uuid"}, {"id", "{" + id + "}"}, {"id", id + "\n"},   {"id", id + "0"},
        {"isEnabled", "yes"}, {"startTimecode", 1},   {"versions", "one"},
    };
    for (const auto& [key, value] : damaged) {
        auto json = good;
        json[key] = value;
        EXPECT_THROW(PictureSlot::fromJson(json, JsonDateForm::iso8601), JsonDecodeError)
            << key << " " << value.dump();
    }
    // These keys have no default, unlike the pointers, which are repaired when missing.
    for (const char* key : {"id", "startTimecode", "isEnabled"}) {
        auto json = good;
        json.erase(key);
        EXPECT_THROW(PictureSlot::fromJson(json, JsonDateForm::iso8601), JsonDecodeError) << key;
    }
    auto badVersion = good;
    // Damage inside a nested version makes the whole slot fail; the version is not skipped.
    badVersion["versions"][0]["bookmark"] = "not base64!";
    EXPECT_THROW(PictureSlot::fromJson(badVersion, JsonDateForm::iso8601), JsonDecodeError);
    // Text after a whole ID or date, even a line break, makes it no ID and no date.
    for (const auto& [key, text] : std::vector<std::pair<const char*, std::string>>{
             {"id", good["versions"][0]["id"].get<std::string>() + "\n"},
             {"importedAt", "2024-03-05T14:07:09.500Z"},
             {"importedAt", "2024-03-05T14:07:09Z\n"},
             {"importedAt", "2024-03-05T15:07:09+01:00\n"}}) {
        // Starts from intact JSON again, so one damaged key per round is the cause of the error.
        // Fractions of a second are refused in the ISO form, too.
        badVersion = good;
        badVersion["versions"][0][key] = text;
        EXPECT_THROW(PictureSlot::fromJson(badVersion, JsonDateForm::iso8601), JsonDecodeError)
            << key << " " << text;
    }
    // Overwrites the bad date left by the last round, which had damaged nothing else. With its
    // offset, 15:07:09+01:00 is 14:07:09 UTC, so reading must convert the time and not just take
    // the digits.
    badVersion["versions"][0]["importedAt"] = "2024-03-05T15:07:09+01:00";
    EXPECT_EQ(PictureSlot::fromJson(badVersion, JsonDateForm::iso8601).versions[0].importedAt,
              QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::UTC));
}

TEST(PictureSlotTest, BookmarksReadOnlyTheBase64TheEncoderWrites) {
    const auto good = version(QStringLiteral("reel")).toJson(JsonDateForm::iso8601);
    // Complete except for the bookmark, which is filled in for each case below; a refusal can then
    // come from the Base64 text alone.
    const auto older = nlohmann::json::parse(R"({
        "id": "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0", "startTimecode": "01:00:00:00",
        "isEnabled": true, "bookmarkUsesSecurityScope": false, "displayName": "reel.mov"
    })");
    for (const Base64Cases::Case& c : Base64Cases::all()) {
        SCOPED_TRACE(c.name);
        auto current = good;
        current["bookmark"] = c.text;
        // The older single-video form keeps the bookmark on the slot itself.
        auto single = older;
        single["bookmark"] = c.text;
        for (const auto form : {JsonDateForm::iso8601, JsonDateForm::secondsSince2001}) {
            // A case with bytes must decode to exactly these, one without must be refused. Both
            // places that read a bookmark are held to the same rule, and the date form must have
            // no influence on it.
            if (c.bytes) {
                EXPECT_EQ(PictureVersion::fromJson(current, form).bookmark, *c.bytes);
                EXPECT_EQ(PictureSlot::fromJson(single, form).versions.at(0).bookmark, *c.bytes);
            } else {
                EXPECT_THROW(PictureVersion::fromJson(current, form), JsonDecodeError);
                EXPECT_THROW(PictureSlot::fromJson(single, form), JsonDecodeError);
            }
        }
    }
}

// Letters go to the active and the compared version, and the one earlier in the list gets a. C is
// third in the list but still gets b, because B has no role and therefore no letter.
TEST(PictureSlotTest, VersionLettersFollowListOrder) {
    Fixture f;
    auto slot = f.slotOf({f.a, f.b, f.c}, f.a.id, f.c.id);
    EXPECT_EQ(slot.versionLetter(f.a.id), VersionLetter::a);
    EXPECT_EQ(slot.versionLetter(f.b.id), std::nullopt);
    EXPECT_EQ(slot.versionLetter(f.c.id), VersionLetter::b);
    // Exchanges the two roles without touching the list. The letters stay where they were, so a
    // label on screen does not jump when the user switches between the pair.
    std::swap(slot.activeVersionID, *slot.compareVersionID);
    EXPECT_EQ(slot.versionLetter(f.a.id), VersionLetter::a);
    EXPECT_EQ(slot.versionLetter(f.c.id), VersionLetter::b);
    EXPECT_EQ(slot.versionLetterPair(), (VersionLetterPair{f.a.id, f.c.id}));
}
