#pragma once

#include <QString>

// rename(2) that never replaces what has the new name meanwhile. On a file system that cannot
// promise that (renameat2 refused), a check just before the plain rename has to do.
struct NoReplaceRename {
    // Whether the file now has the new name; when not, errno says why (EEXIST: the name is taken).
    static bool rename(const QString& from, const QString& to);
};
