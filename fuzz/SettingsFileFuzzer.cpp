// The settings file is the user's to edit by hand, and may be damaged on disk: whatever it holds,
// reading it never stops the program, and what it held is kept. The bytes are read as the
// settings file, one key is set (which writes the whole file), and the written file is read
// again: every value read the first time is still there, unchanged, beside the one key set.
#include "Platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <variant>

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Equal values, a NaN equal to a NaN (a number the file holds as "nan" stays one) and a zero
// only to a zero of the same sign.
bool same(const UserDefaults::Value& a, const UserDefaults::Value& b) {
    if (a.index() != b.index()) {
        return false;
    }
    if (const double* x = std::get_if<double>(&a)) {
        const double y = std::get<double>(b);
        return (std::isnan(*x) && std::isnan(y)) ||
               (*x == y && std::signbit(*x) == std::signbit(y));
    }
    if (const auto* list = std::get_if<UserDefaults::Array>(&a)) {
        const auto& other = std::get<UserDefaults::Array>(b);
        if (list->size() != other.size()) {
            return false;
        }
        for (size_t i = 0; i < list->size(); ++i) {
            if (!same((*list)[i], other[i])) {
                return false;
            }
        }
        return true;
    }
    if (const auto* map = std::get_if<UserDefaults::Dictionary>(&a)) {
        const auto& other = std::get<UserDefaults::Dictionary>(b);
        if (map->size() != other.size()) {
            return false;
        }
        for (auto left = map->begin(), right = other.begin(); left != map->end(); ++left, ++right) {
            if (left->first != right->first || !same(left->second, right->second)) {
                return false;
            }
        }
        return true;
    }
    return a == b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir folder;
    check(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("com.tesvar.orsan.plist"));
    const QDir files(folder.path());
    for (const QString& name : files.entryList(QDir::Files | QDir::Hidden)) {
        QFile::remove(files.filePath(name));
    }
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    {
        QFile file(path);
        check(file.open(QIODevice::WriteOnly));
        check(file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) ==
              static_cast<qint64>(size));
    }

    // The one key set: a launch switch a user sets by hand, whatever the file held under it.
    const QString probe = QStringLiteral("OrsanFreeRunOnLaunch");
    std::map<QString, UserDefaults::Value> first;
    {
        UserDefaults defaults(path);
        for (const QString& key : defaults.keys()) {
            const auto value = defaults.value(key);
            check(value.has_value());
            first.emplace(key, *value);
        }
        check(defaults.set(probe, UserDefaults::Value(true)).has_value());
    }
    // An unreadable file was set aside whole before the new one was written; nothing was read
    // from it that the write could have lost.
    const QString aside = path + QStringLiteral(".unreadable");
    if (QFile::exists(aside)) {
        check(first.empty());
        QFile setAside(aside);
        check(setAside.open(QIODevice::ReadOnly));
        check(setAside.readAll() == input);
        check(UserDefaults(path).keys() == QStringList{probe});
        return -1;
    }

    const UserDefaults again(path);
    for (const auto& [key, value] : first) {
        if (key == probe) {
            continue;
        }
        const auto kept = again.value(key);
        check(kept.has_value());
        check(same(*kept, value));
    }
    check(again.boolValue(probe) == true);
    check(static_cast<size_t>(again.keys().size()) ==
          first.size() + (first.contains(probe) ? 0 : 1));
    return 0;
}
