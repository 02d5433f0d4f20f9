#pragma once

#include <QRawFont>
#include <QString>
#include <optional>

// Font files this process has made available to Qt. QFontDatabase::addApplicationFont registers
// a file anew on every call, so each file (by its canonical path) is registered once and a later
// call is answered as already registered, like a font manager that refuses a duplicate.
// Registrations are never undone. Main thread only.
struct ApplicationFontRegistry {
    enum class Outcome { registered, alreadyRegistered, failed };

    static Outcome registerFile(const QString& path);

    // The families Qt found in a registered file, in the file's order; empty when the file is
    // not registered or Qt found none.
    static QStringList families(const QString& path);

    // The file's first face (the first of a collection) at this pixel size, unhinted; none when
    // the file is not registered or the face cannot be loaded. Kept from the registration on.
    static std::optional<QRawFont> firstFace(const QString& path, double pixelSize);
};
