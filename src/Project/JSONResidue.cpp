#include "Project/JSONResidue.h"

namespace {

const std::string* idOf(const JSONValue& element) {
    if (const JSONValue* id = element.member("id")) {
        return id->stringValue();
    }
    return nullptr;
}

} // namespace

std::unordered_map<std::string, const JSONValue*>
JSONResidue::identified(const JSONValue::Array& elements) {
    std::unordered_map<std::string, const JSONValue*> byID;
    byID.reserve(elements.size());
    for (const JSONValue& element : elements) {
        if (const std::string* id = idOf(element)) {
            byID[*id] = &element;
        }
    }
    return byID;
}

std::optional<JSONValue> JSONResidue::subtracting(const JSONValue& understood,
                                                  const JSONValue& raw) {
    if (const JSONValue::Object* rawObject = raw.objectValue()) {
        const JSONValue::Object* understoodObject = understood.objectValue();
        if (understoodObject == nullptr) {
            return std::nullopt;
        }
        JSONValue::Object result;
        for (const auto& [key, rawValue] : *rawObject) {
            const auto twin = JSONValue::find(*understoodObject, key);
            if (twin == understoodObject->end()) {
                result.emplace(key, rawValue);
            } else if (auto rest = subtracting(twin->second, rawValue)) {
                result.emplace(key, *std::move(rest));
            }
        }
        if (result.empty()) {
            return std::nullopt;
        }
        return JSONValue::object(std::move(result));
    }
    if (const JSONValue::Array* rawArray = raw.arrayValue()) {
        const JSONValue::Array* understoodArray = understood.arrayValue();
        if (understoodArray == nullptr) {
            return std::nullopt;
        }
        const auto twins = identified(*understoodArray);
        JSONValue::Object result;
        for (const JSONValue& element : *rawArray) {
            const std::string* id = idOf(element);
            if (id == nullptr) {
                continue;
            }
            const auto twin = twins.find(*id);
            if (twin == twins.end()) {
                continue;
            }
            if (auto rest = subtracting(*twin->second, element)) {
                result.insert_or_assign(*id, *std::move(rest));
            }
        }
        if (result.empty()) {
            return std::nullopt;
        }
        return JSONValue::object(std::move(result));
    }
    return std::nullopt;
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
            const auto entry = residueObject->find(*id);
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
