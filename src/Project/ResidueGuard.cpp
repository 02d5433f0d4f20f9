#include "Project/ResidueGuard.h"

#include <array>
#include <string_view>

namespace {

using KeyPath = std::vector<std::string_view>;

// An object of the session that the writer writes only when it has a value, with the cases of
// its "exactly one of" form (none when it has no such form).
struct OptionalObject {
    KeyPath path;
    std::vector<std::string_view> cases;
};

const std::array<OptionalObject, 3>& optionalObjects() {
    static const std::array<OptionalObject, 3> objects{{
        {{"session", "overlay", "imageWatermark", "source"}, {}},
        {{"session", "overlay", "textWatermark", "fontSource"}, {"system", "file"}},
        {{"session", "overlay", "timecode", "custom", "fontSource"}, {"system", "file"}},
    }};
    return objects;
}

const JSONValue* memberAt(const JSONValue& tree, const KeyPath& path) {
    const JSONValue* at = &tree;
    for (const std::string_view key : path) {
        at = at->member(key);
        if (at == nullptr) {
            return nullptr;
        }
    }
    return at;
}

QString dotted(const KeyPath& path, std::string_view key) {
    QString text;
    for (const std::string_view part : path) {
        text += QString::fromUtf8(part.data(), static_cast<qsizetype>(part.size()));
        text += u'.';
    }
    return text + QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

// Erases every member spelled as key (canonically equal spellings included) from the object at
// parent in the residue, then the groups that this leaves empty on the way up. Adds the dotted
// path of each key given up to removed: of the erased object's own keys, or of the key itself
// when it held no object.
void erase(JSONValue& residue, const KeyPath& parent, std::string_view key,
           std::vector<QString>& removed) {
    std::vector<JSONValue::Object*> chain;
    JSONValue* at = &residue;
    for (const std::string_view part : parent) {
        JSONValue::Object* members = at->objectValue();
        if (members == nullptr) {
            return;
        }
        chain.push_back(members);
        const auto found = JSONValue::find(*members, part);
        if (found == members->end()) {
            return;
        }
        at = &found->second;
    }
    JSONValue::Object* members = at->objectValue();
    if (members == nullptr) {
        return;
    }
    for (auto found = JSONValue::find(*members, key); found != members->end();
         found = JSONValue::find(*members, key)) {
        const JSONValue::Object* leftovers = found->second.objectValue();
        if (leftovers != nullptr && !leftovers->empty()) {
            KeyPath path = parent;
            path.push_back(key);
            for (const auto& [leftover, value] : *leftovers) {
                removed.push_back(dotted(path, leftover));
            }
        } else {
            removed.push_back(dotted(parent, key));
        }
        members->erase(found);
    }
    // Walk back up, removing each group that holds nothing any more.
    for (size_t depth = parent.size(); depth > 0 && members->empty(); --depth) {
        JSONValue::Object* above = chain[depth - 1];
        for (auto found = JSONValue::find(*above, parent[depth - 1]); found != above->end();
             found = JSONValue::find(*above, parent[depth - 1])) {
            above->erase(found);
        }
        members = above;
    }
}

} // namespace

std::vector<QString> ResidueGuard::trim(std::optional<JSONValue>& residue, const JSONValue& tree) {
    std::vector<QString> removed;
    if (!residue) {
        return removed;
    }
    for (const OptionalObject& object : optionalObjects()) {
        const KeyPath parent(object.path.begin(), object.path.end() - 1);
        const std::string_view key = object.path.back();
        const JSONValue* written = memberAt(tree, object.path);
        if (written == nullptr) {
            erase(*residue, parent, key, removed);
            continue;
        }
        for (const std::string_view other : object.cases) {
            if (written->member(other) == nullptr) {
                erase(*residue, object.path, other, removed);
            }
        }
    }
    if (const JSONValue::Object* top = residue->objectValue(); top != nullptr && top->empty()) {
        residue.reset();
    }
    return removed;
}
