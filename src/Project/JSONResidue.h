#pragma once

#include "Platform/JSONValue.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

// What a project file holds beyond what the program writes for it, kept so that a file passes
// through the program without losing data.
//
// A residue follows the raw JSON along the paths that lead to something not understood: an
// object keeps the keys the understood tree lacks whole and the residues of shared keys; an
// array becomes an object keyed by the "id" texts of its elements, each holding the residue
// of the element with that id, so that extra keys of a slot or version stay with it wherever
// it moves in its list. Values the program writes always win on merging.
struct JSONResidue {
    // What raw holds beyond understood; none when nothing is left over.
    static std::optional<JSONValue> subtracting(const JSONValue& understood, const JSONValue& raw);
    // The same against the library's form of the understood tree, which the program's writers
    // make first: converting it to a tree of ours only to subtract it costs as much again.
    static std::optional<JSONValue> subtracting(const nlohmann::json& understood,
                                                const JSONValue& raw);
    // The tree with the residue laid back in: keys the tree lacks are added, objects are
    // merged key by key, arrays element by element through their ids. Never replaces a value
    // of the tree.
    static JSONValue merging(const std::optional<JSONValue>& residue, const JSONValue& tree);
    // The same on a tree the caller gives up, without copying it.
    static JSONValue merging(const std::optional<JSONValue>& residue, JSONValue&& tree);
    // The objects of an array by the keys of their text "id" (idKey); a later element with an
    // equal id replaces an earlier one. Elements without a text "id" are skipped. The pointers
    // point into elements.
    static std::unordered_map<std::string, const JSONValue*>
    identified(const JSONValue::Array& elements);
    // The key an array element's leftovers are filed under: an id that reads as a UUID, in
    // either letter case, in the writer's upper-case form; any other id as it stands. Ids are
    // compared as UUIDs, so a file whose ids a script wrote in lower case keeps what its slots
    // and versions hold beyond the program's keys.
    static std::string idKey(std::string_view id);

private:
    static void mergeInPlace(const JSONValue& residue, JSONValue& tree);
};
