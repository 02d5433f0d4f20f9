#include "Project/OrsanProject.h"

#include "Platform/CanonicalText.h"
#include "Platform/JsonDecodeError.h"
#include "Platform/UuidText.h"
#include "Project/JSONResidue.h"
#include "Project/OrsanProjectCoding.h"
#include "Project/OrsanProjectMigration.h"
#include "Timeline/TimelineJson.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

using Path = std::vector<std::string>;

template <class Decode>
bool fails(Decode&& decode) {
    try {
        decode();
        return false;
    } catch (const std::exception&) {
        return true;
    }
}

// Where inside a timeline object the decoding failed: the path of the object whose reader
// refused, below the timeline. Walks the same readers again, level by level.
Path locateInTimeline(const nlohmann::json& timeline) {
    if (!timeline.is_object()) {
        return {};
    }
    if (const auto rate = timeline.find("frameRate"); rate != timeline.end()) {
        if (fails([&] { (void)rate->get<FrameRate>(); })) {
            return {"frameRate"};
        }
    }
    const auto items = timeline.find("items");
    if (items == timeline.end() || !items->is_array()) {
        return {};
    }
    for (size_t i = 0; i < items->size(); ++i) {
        const auto& slot = (*items)[i];
        if (!fails([&] { (void)PictureSlot::fromJson(slot, JsonDateForm::iso8601); })) {
            continue;
        }
        if (slot.is_object()) {
            if (const auto versions = slot.find("versions");
                versions != slot.end() && versions->is_array()) {
                for (size_t j = 0; j < versions->size(); ++j) {
                    if (fails([&] {
                            (void)PictureVersion::fromJson((*versions)[j], JsonDateForm::iso8601);
                        })) {
                        return {"items", std::to_string(i), "versions", std::to_string(j)};
                    }
                }
            }
        }
        return {"items", std::to_string(i)};
    }
    return {};
}

bool sameKind(const nlohmann::json& written, const nlohmann::json& raw) {
    return (written.is_number() && raw.is_number()) || written.type() == raw.type();
}

// Where inside a settings object its reader met a value of the wrong kind: the keys down to
// the first raw value whose kind differs from what the program writes there, named `key` when
// the reader's message names one. Nested groups (a colour inside a watermark, a style's
// parameters) report only their own key, so the path above it is found here.
std::optional<Path> wrongKindPath(const nlohmann::json& written, const nlohmann::json& raw,
                                  const std::optional<std::string>& key) {
    if (!written.is_object() || !raw.is_object()) {
        return std::nullopt;
    }
    for (const auto& [name, value] : raw.items()) {
        const auto twin = written.find(name);
        if (twin == written.end()) {
            continue;
        }
        if (!sameKind(*twin, value)) {
            if (!key || *key == name) {
                return Path{name};
            }
            continue;
        }
        if (auto inner = wrongKindPath(*twin, value, key)) {
            inner->insert(inner->begin(), name);
            return inner;
        }
    }
    return std::nullopt;
}

// The path of a settings member below its parent, reaching into it as far as the wrong value.
template <class T>
Path settingsPath(Path path, const nlohmann::json& raw, const std::optional<std::string>& key) {
    const nlohmann::json written = T::standard();
    if (auto inner = wrongKindPath(written, raw, key)) {
        path.insert(path.end(), inner->begin(), inner->end());
    }
    return path;
}

template <class T>
bool memberFails(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return false;
    }
    return fails([&] {
        T value{};
        from_json(*found, value);
    });
}

// The path, below the session, of the value whose reader refused; key is the name the
// reader's message gives the value, when it gives one.
Path locateInSession(const nlohmann::json& session, const std::optional<std::string>& key) {
    if (!session.is_object()) {
        return {};
    }
    if (const auto timeline = session.find("timeline");
        timeline != session.end() && !timeline->is_null() &&
        fails([&] { (void)VideoTimeline::fromJson(*timeline, JsonDateForm::iso8601); })) {
        Path path{"timeline"};
        const Path inner = locateInTimeline(*timeline);
        path.insert(path.end(), inner.begin(), inner.end());
        return path;
    }
    if (const auto overlay = session.find("overlay");
        overlay != session.end() && !overlay->is_null()) {
        if (!overlay->is_object()) {
            return {"overlay"};
        }
        if (memberFails<TimecodeOverlaySettings>(*overlay, "timecode")) {
            return settingsPath<TimecodeOverlaySettings>({"overlay", "timecode"},
                                                         overlay->at("timecode"), key);
        }
        if (memberFails<ImageWatermarkSettings>(*overlay, "imageWatermark")) {
            return settingsPath<ImageWatermarkSettings>({"overlay", "imageWatermark"},
                                                        overlay->at("imageWatermark"), key);
        }
        if (memberFails<TextWatermarkSettings>(*overlay, "textWatermark")) {
            return settingsPath<TextWatermarkSettings>({"overlay", "textWatermark"},
                                                       overlay->at("textWatermark"), key);
        }
    }
    if (memberFails<PictureAdjustments>(session, "picture")) {
        return settingsPath<PictureAdjustments>({"picture"}, session.at("picture"), key);
    }
    if (memberFails<VideoAudioSettings>(session, "audio")) {
        return settingsPath<VideoAudioSettings>({"audio"}, session.at("audio"), key);
    }
    if (memberFails<WaveformSettings>(session, "waveform")) {
        return settingsPath<WaveformSettings>({"waveform"}, session.at("waveform"), key);
    }
    if (memberFails<PictureNavigatorSnap>(session, "navigatorSnap")) {
        return {"navigatorSnap"};
    }
    return {};
}

QString joined(const Path& path) {
    QStringList parts;
    for (const std::string& part : path) {
        parts.append(QString::fromStdString(part));
    }
    return parts.join(QLatin1Char('.'));
}

// The reason of a session that did not decode: "missing <key>" for a missing required key;
// the path of keys from the session down to the value for a value of the wrong type or a
// null (empty at the session itself); the reader's own text for anything else, such as data
// that are well typed but not acceptable.
QString describe(const nlohmann::json& session, const std::exception& error) {
    const QString message = QString::fromUtf8(error.what());
    static const QRegularExpression missing(QStringLiteral(R"re(missing (?:key )?"([^"]+)")re"));
    if (const auto match = missing.match(message); match.hasMatch()) {
        return QStringLiteral("missing ") + match.captured(1);
    }
    static const QRegularExpression keyed(
        QStringLiteral(R"re((?:^|: )(?:key )?"([^"]+)":? (?:is not|is null|expected))re"));
    static const QRegularExpression unkeyed(
        QStringLiteral(R"re((?:is not an? |not an object$|expected an? ))re"));
    const auto keyedMatch = keyed.match(message);
    if (!keyedMatch.hasMatch() && !unkeyed.match(message).hasMatch()) {
        return message;
    }
    std::optional<std::string> key;
    if (keyedMatch.hasMatch()) {
        key = keyedMatch.captured(1).toStdString();
    }
    Path path = locateInSession(session, key);
    if (key && (path.empty() || path.back() != *key)) {
        path.push_back(*key);
    }
    return joined(path);
}

// A slot in the older single-video form (no "versions") is read without its
// "activeVersionID" and "compareVersionID", so those keys land in the residue; written back
// beside the version list the slot gains on saving, they would be read the next time and
// could make the saved file unreadable (a compare id that is not a UUID). They meant nothing
// in the file that was read, so they are dropped.
void dropPointersOfOlderSlots(const JSONValue::Object& raw, std::optional<JSONValue>& residue) {
    const JSONValue* session = nullptr;
    const JSONValue* timeline = nullptr;
    const JSONValue* rawItems = nullptr;
    if (const auto found = JSONValue::find(raw, "session"); found != raw.end()) {
        session = &found->second;
    }
    timeline = session != nullptr ? session->member("timeline") : nullptr;
    rawItems = timeline != nullptr ? timeline->member("items") : nullptr;
    if (!residue || rawItems == nullptr || rawItems->arrayValue() == nullptr) {
        return;
    }
    JSONValue::Object* top = residue->objectValue();
    const auto residueSession =
        top != nullptr ? JSONValue::find(*top, "session") : JSONValue::Object::iterator{};
    if (top == nullptr || residueSession == top->end()) {
        return;
    }
    JSONValue::Object* sessionObject = residueSession->second.objectValue();
    const auto residueTimeline = sessionObject != nullptr
                                     ? JSONValue::find(*sessionObject, "timeline")
                                     : JSONValue::Object::iterator{};
    if (sessionObject == nullptr || residueTimeline == sessionObject->end()) {
        return;
    }
    JSONValue::Object* timelineObject = residueTimeline->second.objectValue();
    const auto residueItems = timelineObject != nullptr ? JSONValue::find(*timelineObject, "items")
                                                        : JSONValue::Object::iterator{};
    if (timelineObject == nullptr || residueItems == timelineObject->end()) {
        return;
    }
    JSONValue::Object* items = residueItems->second.objectValue();
    if (items == nullptr) {
        return;
    }
    // The residue of an id comes from the last raw slot with that id.
    const auto rawSlots = JSONResidue::identified(*rawItems->arrayValue());
    for (auto entry = items->begin(); entry != items->end();) {
        const auto rawSlot = rawSlots.find(entry->first);
        JSONValue::Object* rest = entry->second.objectValue();
        if (rawSlot != rawSlots.end() && rawSlot->second->member("versions") == nullptr &&
            rest != nullptr) {
            for (const char* pointer : {"activeVersionID", "compareVersionID"}) {
                for (auto found = JSONValue::find(*rest, pointer); found != rest->end();
                     found = JSONValue::find(*rest, pointer)) {
                    rest->erase(found);
                }
            }
            if (rest->empty()) {
                entry = items->erase(entry);
                continue;
            }
        }
        ++entry;
    }
    // Empty containers left behind mean nothing is left over there.
    if (items->empty()) {
        timelineObject->erase(residueItems);
    }
    if (timelineObject->empty()) {
        sessionObject->erase(residueTimeline);
    }
    if (sessionObject->empty()) {
        top->erase(residueSession);
    }
    if (top->empty()) {
        residue.reset();
    }
}

// Converting a tree of the library's into one of ours refuses numbers no JSON text holds; the
// residue is taken against the library's tree itself, so this refuses them in the same way.
void refuseNumbersNoTextHolds(const nlohmann::json& tree) {
    if (tree.is_number_float() && !std::isfinite(tree.get<double>())) {
        throw JsonEncodeError("a number that is not finite cannot be written as JSON");
    }
    if (tree.is_structured()) {
        for (const nlohmann::json& element : tree) {
            refuseNumbersNoTextHolds(element);
        }
    }
}

// The object the program writes for the project, in the library's form. Throws
// JsonEncodeError.
nlohmann::json understoodJson(const OrsanProject& project) {
    nlohmann::json tree = nlohmann::json::object();
    tree["formatVersion"] = OrsanProject::currentFormatVersion;
    tree["projectID"] = uuidText(project.projectID).toStdString();
    tree["projectName"] = project.projectName.toStdString();
    tree["createdAt"] = TimelineJson::iso8601Text(project.createdAt).toStdString();
    tree["modifiedAt"] = TimelineJson::iso8601Text(project.modifiedAt).toStdString();
    to_json(tree["session"], project.session);
    return tree;
}

// The member of a written object under a key the program writes, none where there is none.
nlohmann::json* writtenMember(nlohmann::json* object, std::string_view key) {
    if (object == nullptr || !object->is_object()) {
        return nullptr;
    }
    auto& members = object->get_ref<nlohmann::json::object_t&>();
    const auto found = CanonicalText::findKey(members, key);
    return found == members.end() ? nullptr : &found->second;
}

// The residue of the file's slots by their ids, each taken against what the writer writes for
// the slot whose written "id" it bears (the last of equal ones), as the residue of the whole tree
// takes it. None when a written slot does not bear the id its identity gives: the whole tree
// settles that.
std::optional<JSONValue::Object> residueOfSlots(const std::vector<PictureSlot>& items,
                                                const JSONValue::Array& rawItems) {
    std::unordered_map<std::string, size_t> byID;
    byID.reserve(items.size());
    for (size_t index = 0; index < items.size(); ++index) {
        byID[uuidUtf8Text(items[index].id)] = index;
    }
    JSONValue::Object residue;
    for (const JSONValue& rawSlot : rawItems) {
        const JSONValue* idMember = rawSlot.member("id");
        const std::string* id = idMember != nullptr ? idMember->stringValue() : nullptr;
        if (id == nullptr) {
            continue;
        }
        // Compared as identifiers: a file may write them in lower case.
        const std::string key = JSONResidue::idKey(*id);
        const auto twin = byID.find(key);
        if (twin == byID.end()) {
            continue;
        }
        nlohmann::json written = items[twin->second].toJson(JsonDateForm::iso8601);
        refuseNumbersNoTextHolds(written);
        const nlohmann::json* writtenID = writtenMember(&written, "id");
        if (writtenID == nullptr || !writtenID->is_string() ||
            JSONResidue::idKey(writtenID->get_ref<const std::string&>()) != key) {
            return std::nullopt;
        }
        if (auto rest = JSONResidue::subtracting(written, rawSlot)) {
            residue.insert_or_assign(key, *std::move(rest));
        }
    }
    return residue;
}

// The object under key in an object of the residue, made when missing.
JSONValue::Object& residueGroup(JSONValue::Object& parent, const std::string& key) {
    JSONValue& group = parent[key];
    if (group.objectValue() == nullptr) {
        group = JSONValue::object({});
    }
    return *group.objectValue();
}

// What the file holds beyond what the program writes for the project. The written form of the
// slots, by far the most of it, is made and dropped slot by slot instead of for the whole
// timeline at once: the residue is the same as against the whole written tree, for much less
// memory made and freed at a time. Throws JsonEncodeError.
std::optional<JSONValue> residueOf(OrsanProject& project, const JSONValue& raw) {
    std::vector<PictureSlot>& items = project.session.timeline.items;
    std::vector<PictureSlot> taken;
    taken.swap(items);
    nlohmann::json understood;
    try {
        understood = understoodJson(project);
    } catch (...) {
        items.swap(taken);
        throw;
    }
    items.swap(taken);
    refuseNumbersNoTextHolds(understood);

    // The session's writer puts the slots, in their order, in the list under "timeline" and
    // "items", here left empty.
    const nlohmann::json* writtenItems =
        writtenMember(writtenMember(writtenMember(&understood, "session"), "timeline"), "items");
    const JSONValue* rawSession = raw.member("session");
    const JSONValue* rawTimeline = rawSession != nullptr ? rawSession->member("timeline") : nullptr;
    const JSONValue* rawItems = rawTimeline != nullptr ? rawTimeline->member("items") : nullptr;
    std::optional<JSONValue::Object> slotResidue = JSONValue::Object();
    if (rawItems != nullptr && rawItems->arrayValue() != nullptr) {
        slotResidue = writtenItems != nullptr && writtenItems->is_array() && writtenItems->empty()
                          ? residueOfSlots(items, *rawItems->arrayValue())
                          : std::nullopt;
    }
    if (!slotResidue) {
        understood = understoodJson(project);
        refuseNumbersNoTextHolds(understood);
        return JSONResidue::subtracting(understood, raw);
    }
    std::optional<JSONValue> residue = JSONResidue::subtracting(understood, raw);
    if (!slotResidue->empty()) {
        if (!residue) {
            residue = JSONValue::object({});
        }
        JSONValue::Object& timeline =
            residueGroup(residueGroup(*residue->objectValue(), "session"), "timeline");
        JSONValue& slotGroup = timeline["items"];
        slotGroup = JSONValue::object({});
        slotGroup.objectValue()->swap(*slotResidue);
    }
    return residue;
}

std::expected<OrsanProject, OrsanProjectError>
decodeCurrent(JSONValue::Object object, const std::optional<QString>& filePath) {
    const auto sessionMember = JSONValue::find(object, "session");
    if (sessionMember == object.end()) {
        return std::unexpected(OrsanProjectError::malformed(QStringLiteral("no session")));
    }
    OrsanProject project;
    {
        const nlohmann::json sessionJson =
            sessionMember->second.toJson(JSONValue::KeySpelling::composed);
        try {
            from_json(sessionJson, project.session);
        } catch (const JsonDecodeError& error) {
            return std::unexpected(OrsanProjectError::malformed(describe(sessionJson, error)));
        } catch (const nlohmann::json::exception& error) {
            return std::unexpected(OrsanProjectError::malformed(describe(sessionJson, error)));
        }
    }

    std::optional<QUuid> id;
    if (const auto member = JSONValue::find(object, "projectID"); member != object.end()) {
        if (const std::string* text = member->second.stringValue()) {
            id = uuidFromText(std::string_view(*text));
        }
    }
    if (!id) {
        id = filePath ? OrsanProject::identityForPath(*filePath) : QUuid::createUuid();
    }
    project.projectID = *id;

    if (const auto member = JSONValue::find(object, "projectName"); member != object.end()) {
        if (const std::string* text = member->second.stringValue()) {
            project.projectName = QString::fromStdString(*text);
        }
    }
    const auto dateOf = [&](const char* key) {
        const auto member = JSONValue::find(object, key);
        std::optional<QDateTime> date;
        if (member != object.end()) {
            date = OrsanProjectCoding::date(member->second);
        }
        return date.value_or(QDateTime::currentDateTimeUtc());
    };
    project.createdAt = dateOf("createdAt");
    project.modifiedAt = dateOf("modifiedAt");
    project.formatVersion = OrsanProject::currentFormatVersion;

    // Read whole; nothing else needs the object, so it becomes the raw tree without a copy.
    // Swapped in: building the tree from the moved map trips a false uninitialised-value
    // warning of GCC 12 inside std::variant.
    JSONValue raw = JSONValue::object({});
    raw.objectValue()->swap(object);
    try {
        project.residue = residueOf(project, raw);
    } catch (const JsonEncodeError& error) {
        return std::unexpected(OrsanProjectError::malformed(QString::fromUtf8(error.what())));
    }
    dropPointersOfOlderSlots(*raw.objectValue(), project.residue);
    return project;
}

} // namespace

const QString OrsanProject::typeIdentifier = QStringLiteral("com.tesvar.orsan.project");
const QString OrsanProject::fileExtension = QStringLiteral("orsan");
const QString OrsanProject::mimeType = QStringLiteral("application/x-orsan-project");

bool OrsanProject::hasProjectExtension(const QString& path) {
    return QFileInfo(path).suffix() == fileExtension;
}

OrsanProject OrsanProject::created(QString projectName, ProjectSession session, QDateTime now) {
    OrsanProject project;
    project.projectID = QUuid::createUuid();
    project.projectName = std::move(projectName);
    project.createdAt = now.toUTC();
    project.modifiedAt = project.createdAt;
    project.session = std::move(session);
    return project;
}

QUuid OrsanProject::identityForPath(const QString& filePath) {
    static const QUuid space(QStringLiteral("05C6AB56-108B-4C39-B1F6-01CDB2342618"));
    const QString clean = QDir::cleanPath(QFileInfo(filePath).absoluteFilePath());
    const QString canonical = QFileInfo(clean).canonicalFilePath();
    return QUuid::createUuidV5(space, canonical.isEmpty() ? clean : canonical);
}

std::expected<OrsanProject, OrsanProjectError>
OrsanProject::decode(const QByteArray& bytes, const std::optional<QString>& filePath) {
    auto parsed = JSONValue::parse(bytes);
    if (!parsed || parsed->objectValue() == nullptr) {
        return std::unexpected(OrsanProjectError::notJSON());
    }
    JSONValue::Object& object = *parsed->objectValue();

    const auto versionMember = JSONValue::find(object, "formatVersion");
    if (versionMember == object.end()) {
        return std::unexpected(OrsanProjectError::missingFormatVersion());
    }
    int64_t version = 0;
    if (const int64_t* integer = versionMember->second.intValue()) {
        version = *integer;
    } else if (const double* real = versionMember->second.doubleValue()) {
        // Truncated toward zero; a number no 64-bit integer holds is no usable version.
        const double truncated = std::trunc(*real);
        if (!(truncated >= -9223372036854775808.0 && truncated < 9223372036854775808.0)) {
            return std::unexpected(OrsanProjectError::missingFormatVersion());
        }
        version = static_cast<int64_t>(truncated);
    } else {
        return std::unexpected(OrsanProjectError::missingFormatVersion());
    }
    if (version > currentFormatVersion) {
        return std::unexpected(OrsanProjectError::createdByNewerVersion(version));
    }

    // The parsed object is not needed after this: it moves on rather than being copied.
    auto migrated =
        OrsanProjectMigration::apply(OrsanProjectMigration::steps(), std::move(object), version);
    if (!migrated) {
        return std::unexpected(migrated.error());
    }
    return decodeCurrent(*std::move(migrated), filePath);
}

std::expected<JSONValue, JsonEncodeError> OrsanProject::understoodTree() const {
    try {
        return JSONValue::fromJson(understoodJson(*this));
    } catch (const JsonEncodeError& error) {
        return std::unexpected(error);
    }
}
