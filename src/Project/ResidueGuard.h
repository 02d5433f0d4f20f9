#pragma once

#include "Platform/JSONValue.h"

#include <QString>
#include <optional>
#include <vector>

// Keeps a project's residue from making the object it is merged into unreadable.
//
// The residue of a key that the program writes carries only what the file held beyond the
// program's own keys; laid into an object the program no longer writes, it would stand alone
// without the keys the reader requires (an image source without "displayName"), and laid
// beside the case of an "exactly one of" object that the program now writes, it would add a
// second case. Such leftovers are taken out before merging.
struct ResidueGuard {
    // Removes from the residue the leftovers of every object the program writes only when it
    // has one and that the tree does not hold, and those of the cases of an "exactly one of"
    // object other than the case the tree holds. Empty groups left behind are removed too, and
    // a residue left empty becomes none. Returns the dotted paths of the removed keys, in
    // order.
    static std::vector<QString> trim(std::optional<JSONValue>& residue, const JSONValue& tree);
};
