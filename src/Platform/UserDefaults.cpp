#include "Platform/UserDefaults.h"

#include "Platform/AtomicFile.h"

#include <QFile>
#include <QMutexLocker>
#include <QStandardPaths>

#include <plist/plist.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <memory>

namespace {

// Property-list dates count seconds from 2001-01-01T00:00:00Z in a signed 32-bit field.
constexpr int64_t kPlistEpochUnixSeconds = 978'307'200;

// libplist reads and writes reals with the C library's number conversions, which
// follow the locale; Qt sets the locale from the environment, and a Russian locale
// would read "0.6" as 0. The C locale is switched in for the calling thread only.
class CNumericLocaleScope {
public:
    CNumericLocaleScope() {
        m_cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        if (m_cLocale != static_cast<locale_t>(nullptr)) {
            m_previous = uselocale(m_cLocale);
        }
    }
    ~CNumericLocaleScope() {
        if (m_cLocale != static_cast<locale_t>(nullptr)) {
            uselocale(m_previous);
            freelocale(m_cLocale);
        }
    }
    CNumericLocaleScope(const CNumericLocaleScope&) = delete;
    CNumericLocaleScope& operator=(const CNumericLocaleScope&) = delete;

private:
    locale_t m_cLocale = static_cast<locale_t>(nullptr);
    locale_t m_previous = static_cast<locale_t>(nullptr);
};

struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

struct MallocDeleter {
    void operator()(void* memory) const { std::free(memory); }
};
using MallocPtr = std::unique_ptr<char, MallocDeleter>;

std::optional<UserDefaults::Value> fromPlist(plist_t node) {
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t flag = 0;
        plist_get_bool_val(node, &flag);
        return UserDefaults::Value(flag != 0);
    }
    case PLIST_UINT: {
        // The file's <integer> is signed; libplist hands it over as its 64-bit pattern.
        uint64_t bits = 0;
        plist_get_uint_val(node, &bits);
        return UserDefaults::Value(static_cast<int64_t>(bits));
    }
    case PLIST_REAL: {
        double number = 0;
        plist_get_real_val(node, &number);
        return UserDefaults::Value(number);
    }
    case PLIST_STRING: {
        char* raw = nullptr;
        plist_get_string_val(node, &raw);
        MallocPtr text(raw);
        return UserDefaults::Value(QString::fromUtf8(text ? text.get() : ""));
    }
    case PLIST_DATA: {
        char* raw = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &raw, &length);
        MallocPtr bytes(raw);
        return UserDefaults::Value(QByteArray(bytes.get(), static_cast<qsizetype>(length)));
    }
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        return UserDefaults::Value(
            QDateTime::fromSecsSinceEpoch(kPlistEpochUnixSeconds + seconds, Qt::UTC));
    }
    case PLIST_ARRAY: {
        UserDefaults::Array array;
        const uint32_t count = plist_array_get_size(node);
        array.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            // An element of a type the store does not know is left out.
            if (auto element = fromPlist(plist_array_get_item(node, i))) {
                array.push_back(std::move(*element));
            }
        }
        return UserDefaults::Value(std::move(array));
    }
    case PLIST_DICT: {
        UserDefaults::Dictionary dictionary;
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        MallocPtr iteratorOwner(static_cast<char*>(static_cast<void*>(iterator)));
        for (;;) {
            char* rawKey = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, iterator, &rawKey, &item);
            MallocPtr key(rawKey);
            if (item == nullptr) {
                break;
            }
            if (auto element = fromPlist(item)) {
                dictionary.insert_or_assign(QString::fromUtf8(key ? key.get() : ""),
                                            std::move(*element));
            }
        }
        return UserDefaults::Value(std::move(dictionary));
    }
    default:
        return std::nullopt;
    }
}

plist_t toPlist(const UserDefaults::Value& value) {
    return std::visit(
        [](const auto& content) -> plist_t {
            using T = std::decay_t<decltype(content)>;
            if constexpr (std::is_same_v<T, bool>) {
                return plist_new_bool(content ? 1 : 0);
            } else if constexpr (std::is_same_v<T, int64_t>) {
                return plist_new_uint(static_cast<uint64_t>(content));
            } else if constexpr (std::is_same_v<T, double>) {
                return plist_new_real(content);
            } else if constexpr (std::is_same_v<T, QString>) {
                return plist_new_string(content.toUtf8().constData());
            } else if constexpr (std::is_same_v<T, QByteArray>) {
                return plist_new_data(content.constData(), static_cast<uint64_t>(content.size()));
            } else if constexpr (std::is_same_v<T, QDateTime>) {
                const int64_t seconds = content.toSecsSinceEpoch() - kPlistEpochUnixSeconds;
                return plist_new_date(static_cast<int32_t>(seconds), 0);
            } else if constexpr (std::is_same_v<T, UserDefaults::Array>) {
                plist_t array = plist_new_array();
                for (const auto& element : content) {
                    plist_array_append_item(array, toPlist(element));
                }
                return array;
            } else {
                plist_t dictionary = plist_new_dict();
                for (const auto& [key, element] : content) {
                    plist_dict_set_item(dictionary, key.toUtf8().constData(), toPlist(element));
                }
                return dictionary;
            }
        },
        value.variant());
}

// XML 1.0 cannot hold most control characters; libplist would drop them silently.
bool representableText(const QString& text) {
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') {
            return false;
        }
        if (u == 0xFFFE || u == 0xFFFF) {
            return false;
        }
    }
    return true;
}

// Brings a value into the form the file keeps (dates in whole seconds, UTC), or says
// why it cannot be kept.
std::expected<UserDefaults::Value, QString> normalizedForStorage(const UserDefaults::Value& value) {
    return std::visit(
        [](const auto& content) -> std::expected<UserDefaults::Value, QString> {
            using T = std::decay_t<decltype(content)>;
            if constexpr (std::is_same_v<T, QString>) {
                if (!representableText(content)) {
                    return std::unexpected(QStringLiteral("text holds control characters"));
                }
                return UserDefaults::Value(content);
            } else if constexpr (std::is_same_v<T, QDateTime>) {
                if (!content.isValid()) {
                    return std::unexpected(QStringLiteral("invalid date"));
                }
                const int64_t milliseconds = content.toMSecsSinceEpoch();
                const int64_t seconds =
                    milliseconds >= 0 ? milliseconds / 1000 : -((-milliseconds + 999) / 1000);
                const int64_t offset = seconds - kPlistEpochUnixSeconds;
                if (offset < std::numeric_limits<int32_t>::min() ||
                    offset > std::numeric_limits<int32_t>::max()) {
                    return std::unexpected(QStringLiteral("date out of range"));
                }
                return UserDefaults::Value(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC));
            } else if constexpr (std::is_same_v<T, UserDefaults::Array>) {
                UserDefaults::Array array;
                array.reserve(content.size());
                for (const auto& element : content) {
                    auto normalized = normalizedForStorage(element);
                    if (!normalized) {
                        return std::unexpected(normalized.error());
                    }
                    array.push_back(std::move(*normalized));
                }
                return UserDefaults::Value(std::move(array));
            } else if constexpr (std::is_same_v<T, UserDefaults::Dictionary>) {
                UserDefaults::Dictionary dictionary;
                for (const auto& [key, element] : content) {
                    if (!representableText(key)) {
                        return std::unexpected(QStringLiteral("key holds control characters"));
                    }
                    auto normalized = normalizedForStorage(element);
                    if (!normalized) {
                        return std::unexpected(normalized.error());
                    }
                    dictionary.emplace(key, std::move(*normalized));
                }
                return UserDefaults::Value(std::move(dictionary));
            } else {
                return UserDefaults::Value(content);
            }
        },
        value.variant());
}

template <typename T>
std::optional<T> alternative(const std::optional<UserDefaults::Value>& value) {
    if (value && std::holds_alternative<T>(value->variant())) {
        return std::get<T>(value->variant());
    }
    return std::nullopt;
}

bool textIsTrue(const QString& text) {
    // Leading blanks, one sign and leading zeros are skipped; then Y, T or a non-zero
    // digit means true ("YES", "true", "1", "007").
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace()) {
        ++i;
    }
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-')) {
        ++i;
    }
    while (i < text.size() && text.at(i) == u'0') {
        ++i;
    }
    if (i >= text.size()) {
        return false;
    }
    const QChar c = text.at(i);
    return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

std::optional<int64_t> integerOfReal(double number) {
    // 2^63 as a double; everything below it in magnitude truncates into int64_t.
    constexpr double kLimit = 9223372036854775808.0;
    if (!std::isfinite(number) || number >= kLimit || number < -kLimit) {
        return std::nullopt;
    }
    return static_cast<int64_t>(number);
}

} // namespace

QString UserDefaults::Error::description() const {
    switch (kind) {
    case Kind::unrepresentable:
        return QStringLiteral("value cannot be stored: ") + detail;
    case Kind::writeFailed:
        return QStringLiteral("settings file not written: ") + detail;
    }
    return detail;
}

UserDefaults::UserDefaults(QString filePath, QObject* parent)
    : QObject(parent)
    , m_filePath(std::move(filePath)) {
    QFile file(m_filePath);
    if (!file.exists()) {
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("UserDefaults: cannot read %s: %s", qPrintable(m_filePath),
                 qPrintable(file.errorString()));
        m_fileUnreadable = true;
        return;
    }
    const QByteArray bytes = file.readAll();
    plist_t root = nullptr;
    {
        CNumericLocaleScope cLocale;
        if (!bytes.isEmpty()) {
            plist_from_xml(bytes.constData(), static_cast<uint32_t>(bytes.size()), &root);
        }
    }
    PlistPtr rootOwner(root);
    if (root == nullptr || plist_get_node_type(root) != PLIST_DICT) {
        qWarning("UserDefaults: %s is not a property list of settings; starting empty",
                 qPrintable(m_filePath));
        m_fileUnreadable = true;
        return;
    }
    if (auto values = fromPlist(root)) {
        m_values = std::get<Dictionary>(values->variant());
    }
}

UserDefaults& UserDefaults::standard() {
    // Never destroyed: other long-lived objects may still read settings while the
    // process exits.
    static UserDefaults* const instance = new UserDefaults(standardFilePath());
    return *instance;
}

QString UserDefaults::standardFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Orsan/com.tesvar.orsan.plist");
}

bool UserDefaults::contains(const QString& key) const {
    QMutexLocker locker(&m_mutex);
    return m_values.contains(key);
}

QStringList UserDefaults::keys() const {
    QMutexLocker locker(&m_mutex);
    QStringList result;
    result.reserve(static_cast<qsizetype>(m_values.size()));
    for (const auto& entry : m_values) {
        result.append(entry.first);
    }
    return result;
}

std::optional<UserDefaults::Value> UserDefaults::value(const QString& key) const {
    QMutexLocker locker(&m_mutex);
    const auto found = m_values.find(key);
    if (found == m_values.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::optional<bool> UserDefaults::boolValue(const QString& key) const {
    return alternative<bool>(value(key));
}

std::optional<int64_t> UserDefaults::integerValue(const QString& key) const {
    const auto stored = value(key);
    if (auto integer = alternative<int64_t>(stored)) {
        return integer;
    }
    if (auto real = alternative<double>(stored)) {
        if (auto integer = integerOfReal(*real);
            integer && static_cast<double>(*integer) == *real) {
            return integer;
        }
    }
    return std::nullopt;
}

std::optional<double> UserDefaults::realValue(const QString& key) const {
    const auto stored = value(key);
    if (auto integer = alternative<int64_t>(stored)) {
        return static_cast<double>(*integer);
    }
    return alternative<double>(stored);
}

std::optional<QString> UserDefaults::stringValue(const QString& key) const {
    return alternative<QString>(value(key));
}

std::optional<QByteArray> UserDefaults::dataValue(const QString& key) const {
    return alternative<QByteArray>(value(key));
}

std::optional<QDateTime> UserDefaults::dateValue(const QString& key) const {
    return alternative<QDateTime>(value(key));
}

std::optional<UserDefaults::Array> UserDefaults::arrayValue(const QString& key) const {
    return alternative<Array>(value(key));
}

std::optional<UserDefaults::Dictionary> UserDefaults::dictionaryValue(const QString& key) const {
    return alternative<Dictionary>(value(key));
}

bool UserDefaults::plainBool(const QString& key) const {
    const auto stored = value(key);
    if (!stored) {
        return false;
    }
    return std::visit(
        [](const auto& content) -> bool {
            using T = std::decay_t<decltype(content)>;
            if constexpr (std::is_same_v<T, bool>) {
                return content;
            } else if constexpr (std::is_same_v<T, int64_t> || std::is_same_v<T, double>) {
                return content != 0;
            } else if constexpr (std::is_same_v<T, QString>) {
                return textIsTrue(content);
            } else {
                return false;
            }
        },
        stored->variant());
}

int64_t UserDefaults::plainInteger(const QString& key) const {
    const auto stored = value(key);
    if (!stored) {
        return 0;
    }
    return std::visit(
        [](const auto& content) -> int64_t {
            using T = std::decay_t<decltype(content)>;
            if constexpr (std::is_same_v<T, bool>) {
                return content ? 1 : 0;
            } else if constexpr (std::is_same_v<T, int64_t>) {
                return content;
            } else if constexpr (std::is_same_v<T, double>) {
                return integerOfReal(content).value_or(0);
            } else if constexpr (std::is_same_v<T, QString>) {
                bool ok = false;
                const QString trimmed = content.trimmed();
                const qlonglong integer = trimmed.toLongLong(&ok);
                if (ok) {
                    return integer;
                }
                const double real = trimmed.toDouble(&ok);
                return ok ? integerOfReal(real).value_or(0) : 0;
            } else {
                return 0;
            }
        },
        stored->variant());
}

double UserDefaults::plainReal(const QString& key) const {
    const auto stored = value(key);
    if (!stored) {
        return 0;
    }
    return std::visit(
        [](const auto& content) -> double {
            using T = std::decay_t<decltype(content)>;
            if constexpr (std::is_same_v<T, bool>) {
                return content ? 1 : 0;
            } else if constexpr (std::is_same_v<T, int64_t>) {
                return static_cast<double>(content);
            } else if constexpr (std::is_same_v<T, double>) {
                return content;
            } else if constexpr (std::is_same_v<T, QString>) {
                bool ok = false;
                const double real = content.trimmed().toDouble(&ok);
                return ok ? real : 0;
            } else {
                return 0;
            }
        },
        stored->variant());
}

UserDefaults::Result UserDefaults::set(const QString& key, const Value& value) {
    return store(key, value);
}

UserDefaults::Result UserDefaults::remove(const QString& key) {
    return store(key, std::nullopt);
}

UserDefaults::Result UserDefaults::store(const QString& key, const std::optional<Value>& value) {
    std::optional<Value> normalized;
    if (value) {
        if (!representableText(key)) {
            return std::unexpected(Error{Error::Kind::unrepresentable,
                                         QStringLiteral("key holds control characters")});
        }
        auto storable = normalizedForStorage(*value);
        if (!storable) {
            return std::unexpected(Error{Error::Kind::unrepresentable, storable.error()});
        }
        normalized = std::move(*storable);
    }

    Result result;
    {
        QMutexLocker locker(&m_mutex);
        const auto found = m_values.find(key);
        if (normalized) {
            if (found != m_values.end() && found->second == *normalized) {
                return {};
            }
            m_values.insert_or_assign(key, std::move(*normalized));
        } else {
            if (found == m_values.end()) {
                return {};
            }
            m_values.erase(found);
        }
        result = writeLocked();
    }
    if (!result) {
        qWarning("UserDefaults: %s", qPrintable(result.error().description()));
    }
    emit changed(key);
    return result;
}

UserDefaults::Result UserDefaults::writeLocked() {
    if (m_fileUnreadable) {
        // Keep what the user had; it may be a hand edit with one typo.
        const QString aside = m_filePath + QStringLiteral(".unreadable");
        QFile::remove(aside);
        if (!QFile::rename(m_filePath, aside) && QFile::exists(m_filePath)) {
            return std::unexpected(Error{Error::Kind::writeFailed,
                                         QStringLiteral("cannot move the unreadable file aside")});
        }
        m_fileUnreadable = false;
    }

    PlistPtr root(toPlist(Value(m_values)));
    char* xml = nullptr;
    uint32_t length = 0;
    {
        CNumericLocaleScope cLocale;
        plist_to_xml(static_cast<plist_t>(root.get()), &xml, &length);
    }
    if (xml == nullptr) {
        return std::unexpected(Error{Error::Kind::writeFailed,
                                     QStringLiteral("the property list could not be built")});
    }
    const QByteArray bytes(xml, static_cast<qsizetype>(length));
    plist_to_xml_free(xml);

    auto written = AtomicFile::write(m_filePath, bytes);
    if (!written) {
        return std::unexpected(Error{Error::Kind::writeFailed, written.error()});
    }
    return {};
}
