#include "Project/JSONResidue.h"

#include "Platform/CanonicalText.h"
#include "Platform/UuidText.h"

#include <QUuid>

#include <cstring>
#include <string_view>

namespace {

// The program's own trees and the library's answer the same few questions, so that a residue
// can be taken against either.
const JSONValue::Object* objectOf(const JSONValue& tree) {
    return tree.objectValue();
}

const JSONValue::Array* arrayOf(const JSONValue& tree) {
    return tree.arrayValue();
}

const std::string* textOf(const JSONValue& tree) {
    return tree.stringValue();
}

const nlohmann::json::object_t* objectOf(const nlohmann::json& tree) {
    return tree.get_ptr<const nlohmann::json::object_t*>();
}

const nlohmann::json::array_t* arrayOf(const nlohmann::json& tree) {
    return tree.get_ptr<const nlohmann::json::array_t*>();
}

const std::string* textOf(const nlohmann::json& tree) {
    return tree.get_ptr<const nlohmann::json::string_t*>();
}

template <class Tree>
const std::string* idOf(const Tree& element) {
    const auto* members = objectOf(element);
    if (members == nullptr) {
        return nullptr;
    }
    const auto id = CanonicalText::findKey(*members, "id");
    return id == members->end() ? nullptr : textOf(id->second);
}

// An element's "id" as elements are matched by it: an identifier whatever the case of its
// letters (the program writes upper case, a script's UUID library often lower case), any other
// text exactly as it stands.
struct ElementID {
    std::optional<QUuid> uuid;
    std::string_view text;

    explicit ElementID(std::string_view id)
        : uuid(uuidFromText(id))
        , text(id) {}

    bool operator==(const ElementID& other) const {
        return uuid || other.uuid ? uuid == other.uuid : text == other.text;
    }
};

struct UuidHash {
    size_t operator()(const QUuid& id) const {
        uint64_t high = 0;
        uint64_t low = 0;
        static_assert(sizeof(QUuid) == 2 * sizeof(uint64_t));
        std::memcpy(&high, &id, sizeof high);
        std::memcpy(&low, reinterpret_cast<const char*>(&id) + sizeof high, sizeof low);
        return std::hash<uint64_t>()(high ^ (low * 0x9E3779B97F4A7C15ULL));
    }
};

// The elements of an understood array by their ids, the last of equal ids winning. Versions come
// a few to a slot, and looking along so short a list costs less than building a map for it.
template <class Tree>
class Twins {
public:
    explicit Twins(const std::vector<Tree>& elements)
        : m_elements(elements) {
        if (elements.size() > shortList) {
            m_byID.emplace();
            m_byID->byUuid.reserve(elements.size());
            for (const Tree& element : elements) {
                if (const std::string* id = idOf(element)) {
                    const ElementID key(*id);
                    if (key.uuid) {
                        m_byID->byUuid[*key.uuid] = &element;
                    } else {
                        m_byID->byText[key.text] = &element;
                    }
                }
            }
        }
    }

    const Tree* find(const ElementID& id) const {
        if (m_byID) {
            if (id.uuid) {
                const auto found = m_byID->byUuid.find(*id.uuid);
                return found == m_byID->byUuid.end() ? nullptr : found->second;
            }
            const auto found = m_byID->byText.find(id.text);
            return found == m_byID->byText.end() ? nullptr : found->second;
        }
        for (auto element = m_elements.rbegin(); element != m_elements.rend(); ++element) {
            const std::string* own = idOf(*element);
            if (own != nullptr && ElementID(*own) == id) {
                return &*element;
            }
        }
        return nullptr;
    }

private:
    static constexpr size_t shortList = 8;
    struct Index {
        std::unordered_map<QUuid, const Tree*, UuidHash> byUuid;
        std::unordered_map<std::string_view, const Tree*> byText;
    };
    const std::vector<Tree>& m_elements;
    std::optional<Index> m_byID;
};

template <class Tree>
std::optional<JSONValue> subtract(const Tree& understood, const JSONValue& raw) {
    if (const JSONValue::Object* rawObject = raw.objectValue()) {
        const auto* understoodObject = objectOf(understood);
        if (understoodObject == nullptr) {
            return std::nullopt;
        }
        JSONValue::Object result;
        // Both maps keep their keys in the same order, so a twin spelled exactly as the raw key is
        // met by walking along; only the other spellings need a search.
        auto along = understoodObject->begin();
        for (const auto& [key, rawValue] : *rawObject) {
            while (along != understoodObject->end() && along->first < key) {
                ++along;
            }
            const auto twin = along != understoodObject->end() && along->first == key
                                  ? along
                                  : CanonicalText::findKey(*understoodObject, key);
            if (twin == understoodObject->end()) {
                result.emplace_hint(result.end(), key, rawValue);
            } else if (auto rest = subtract(twin->second, rawValue)) {
                result.emplace_hint(result.end(), key, *std::move(rest));
            }
        }
        if (result.empty()) {
            return std::nullopt;
        }
        return JSONValue::object(std::move(result));
    }
    if (const JSONValue::Array* rawArray = raw.arrayValue()) {
        const auto* understoodArray = arrayOf(understood);
        if (understoodArray == nullptr) {
            return std::nullopt;
        }
        const Twins<Tree> twins(*understoodArray);
        JSONValue::Object result;
        for (const JSONValue& element : *rawArray) {
            const std::string* id = idOf(element);
            if (id == nullptr) {
                continue;
            }
            const ElementID key(*id);
            const Tree* twin = twins.find(key);
            if (twin == nullptr) {
                continue;
            }
            if (auto rest = subtract(*twin, element)) {
                result.insert_or_assign(key.uuid ? uuidUtf8Text(*key.uuid) : *id, *std::move(rest));
            }
        }
        if (result.empty()) {
            return std::nullopt;
        }
        return JSONValue::object(std::move(result));
    }
    return std::nullopt;
}

} // namespace

std::string JSONResidue::idKey(std::string_view id) {
    if (const std::optional<QUuid> uuid = uuidFromText(id)) {
        return uuidUtf8Text(*uuid);
    }
    return std::string(id);
}

std::unordered_map<std::string, const JSONValue*>
JSONResidue::identified(const JSONValue::Array& elements) {
    std::unordered_map<std::string, const JSONValue*> byID;
    byID.reserve(elements.size());
    for (const JSONValue& element : elements) {
        if (const std::string* id = idOf(element)) {
            byID[idKey(*id)] = &element;
        }
    }
    return byID;
}

std::optional<JSONValue> JSONResidue::subtracting(const JSONValue& understood,
                                                  const JSONValue& raw) {
    return subtract(understood, raw);
}

std::optional<JSONValue> JSONResidue::subtracting(const nlohmann::json& understood,
                                                  const JSONValue& raw) {
    return subtract(understood, raw);
}

JSONValue JSONResidue::merging(const std::optional<JSONValue>& residue, const JSONValue& tree) {
    JSONValue merged = tree;
    if (residue) {
        mergeInPlace(*residue, merged);
    }
    return merged;
}

JSONValue JSONResidue::merging(const std::optional<JSONValue>& residue, JSONValue&& tree) {
    JSONValue merged = std::move(tree);
    if (residue) {
        mergeInPlace(*residue, merged);
    }
    return merged;
}

// In place, so that a large tree is copied once and not once per level of residue.
void JSONResidue::mergeInPlace(const JSONValue& residue, JSONValue& tree) {
    const JSONValue::Object* residueObject = residue.objectValue();
    if (residueObject == nullptr) {
        return;
    }
    if (JSONValue::Array* treeArray = tree.arrayValue()) {
        for (JSONValue& element : *treeArray) {
            if (element.objectValue() == nullptr) {
                continue;
            }
            const std::string* id = idOf(element);
            if (id == nullptr) {
                continue;
            }
            // The residue files elements under their ids in the writer's form, which is how
            // the program writes them anyway; an id in another form is looked up in that one.
            auto entry = residueObject->find(*id);
            if (entry == residueObject->end()) {
                const std::string key = idKey(*id);
                if (key != *id) {
                    entry = residueObject->find(key);
                }
            }
            if (entry != residueObject->end()) {
                mergeInPlace(entry->second, element);
            }
        }
        return;
    }
    JSONValue::Object* treeObject = tree.objectValue();
    if (treeObject == nullptr) {
        return;
    }
    for (const auto& [key, value] : *residueObject) {
        const auto existing = JSONValue::find(*treeObject, key);
        if (existing == treeObject->end()) {
            treeObject->emplace(key, value);
        } else {
            mergeInPlace(value, existing->second);
        }
    }
}
