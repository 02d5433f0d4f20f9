#include "Platform/UserDefaults.h"

#include "Platform/AtomicFile.h"
#include "Platform/FileLock.h"
#include "Platform/RegularFile.h"
#include "Platform/SetAsideFile.h"
#include "Platform/SystemErrorText.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QThread>
#include <QTimerEvent>
#include <QUuid>

#include <plist/plist.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <memory>
#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;

// How long a write waits for another writer of the settings folder to let go. The main thread
// draws the window and answers launches, so it does not wait at all and leaves the change to a
// later try; another thread may wait, holding nothing the main thread needs meanwhile. The last
// try, as the store goes away or the application quits, waits longer still.
constexpr std::chrono::milliseconds kWaitElsewhere = 5s;
constexpr std::chrono::milliseconds kLastWait = 3s;
// How often a change put off for another writer is tried again.
constexpr std::chrono::milliseconds kRetryInterval = 100ms;

// A settings file is small; a value of a few MiB (an embedded watermark image) is the largest.
constexpr int64_t kMaximumSettingsBytes = int64_t{256} * 1024 * 1024;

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

// libplist keeps no text of an <integer> or a <date>, and reads both in ways a hand edit
// does not expect: an integer in the base its first characters suggest ("040" is 32,
// "0x10" is 16) and wrapped past 64 bits into the other sign; a date into the file's 32-bit
// count of seconds, where one outside that range turns into another date that the next
// write would keep. So before libplist parses the file, every such element is replaced by
// an <integer> holding the index of its original text here, and fromPlist reads the text.
struct ScalarText {
    bool isDate = false;
    QByteArray text;
};
using ScalarTexts = std::vector<ScalarText>;

bool isXmlBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Markup whose content holds no elements, with its end marker.
struct OpaqueMarkup {
    QByteArrayView start;
    QByteArrayView end;
};
constexpr OpaqueMarkup kOpaqueMarkup[] = {
    {"<!--", "-->"},
    {"<![CDATA[", "]]>"},
    {"<?", "?>"},
};

QByteArray takeOutScalarTexts(const QByteArray& xml, ScalarTexts& texts) {
    const QByteArrayView all(xml);
    QByteArray result;
    result.reserve(xml.size());
    qsizetype at = 0;
    while (at < all.size()) {
        const qsizetype open = all.indexOf('<', at);
        if (open < 0) {
            break;
        }
        result += all.sliced(at, open - at);
        at = open;
        const QByteArrayView rest = all.sliced(open);
        const auto opaque = std::ranges::find_if(kOpaqueMarkup, [&](const OpaqueMarkup& markup) {
            return rest.startsWith(markup.start);
        });
        if (opaque != std::end(kOpaqueMarkup)) {
            const qsizetype close = all.indexOf(opaque->end, open + opaque->start.size());
            if (close < 0) {
                break;
            }
            at = close + opaque->end.size();
            result += all.sliced(open, at - open);
            continue;
        }

        // The tag's name ends, as libplist reads it, at a blank, '<' or '>'.
        qsizetype nameEnd = open + 1;
        while (nameEnd < all.size() && !isXmlBlank(all[nameEnd]) && all[nameEnd] != '<' &&
               all[nameEnd] != '>') {
            ++nameEnd;
        }
        QByteArrayView name = all.sliced(open + 1, nameEnd - open - 1);
        if (name.endsWith('/')) {
            name.chop(1);
        }
        qsizetype tagEnd = nameEnd;
        while (tagEnd < all.size() && all[tagEnd] != '<' && all[tagEnd] != '>') {
            ++tagEnd;
        }
        if ((name != "integer" && name != "date") || tagEnd == all.size() || all[tagEnd] != '>') {
            result += '<';
            at = open + 1;
            continue;
        }
        QByteArrayView text;
        qsizetype elementEnd = tagEnd + 1;
        if (all[tagEnd - 1] != '/') {
            // Only a well-formed closing tag ends the element; anything else is left for
            // libplist to refuse as before.
            const QByteArray closing = "</" + name.toByteArray();
            const qsizetype close = all.indexOf(closing, tagEnd + 1);
            qsizetype closeEnd = close < 0 ? -1 : close + closing.size();
            while (closeEnd >= 0 && closeEnd < all.size() && isXmlBlank(all[closeEnd])) {
                ++closeEnd;
            }
            if (closeEnd < 0 || closeEnd >= all.size() || all[closeEnd] != '>') {
                result += '<';
                at = open + 1;
                continue;
            }
            text = all.sliced(tagEnd + 1, close - tagEnd - 1);
            elementEnd = closeEnd + 1;
        }
        result +=
            "<integer>" + QByteArray::number(static_cast<qulonglong>(texts.size())) + "</integer>";
        texts.push_back({name == "date", text.toByteArray()});
        at = elementEnd;
    }
    result += all.sliced(at);
    return result;
}

// Decimal digits with an optional sign, nothing else; past the 64-bit range the value is
// clamped. Empty reads 0, as libplist reads <integer/>.
std::optional<int64_t> integerOfText(const QByteArray& written) {
    const QByteArray text = written.trimmed();
    if (text.isEmpty()) {
        return 0;
    }
    const bool negative = text.front() == '-';
    const qsizetype first = (negative || text.front() == '+') ? 1 : 0;
    if (first == text.size()) {
        return std::nullopt;
    }
    // Accumulated towards the sign's end of the range, so that the minimum needs no
    // special case.
    int64_t value = 0;
    bool clamped = false;
    for (qsizetype i = first; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const int digit = c - '0';
        if (clamped) {
            continue;
        }
        if (negative) {
            if (value < (std::numeric_limits<int64_t>::min() + digit) / 10) {
                clamped = true;
                value = std::numeric_limits<int64_t>::min();
                continue;
            }
            value = value * 10 - digit;
        } else {
            if (value > (std::numeric_limits<int64_t>::max() - digit) / 10) {
                clamped = true;
                value = std::numeric_limits<int64_t>::max();
                continue;
            }
            value = value * 10 + digit;
        }
    }
    return value;
}

// The property-list date form, "YYYY-MM-DDTHH:MM:SSZ" in UTC, within the range the file's
// seconds field holds; any other text is no date.
std::optional<QDateTime> dateOfText(const QByteArray& written) {
    const QByteArray text = written.trimmed();
    constexpr QByteArrayView shape = "dddd-dd-ddTdd:dd:ddZ";
    if (text.size() != shape.size()) {
        return std::nullopt;
    }
    for (qsizetype i = 0; i < shape.size(); ++i) {
        const bool matches =
            shape[i] == 'd' ? (text[i] >= '0' && text[i] <= '9') : text[i] == shape[i];
        if (!matches) {
            return std::nullopt;
        }
    }
    const auto number = [&text](qsizetype from, qsizetype length) {
        return text.mid(from, length).toInt();
    };
    const QDate day(number(0, 4), number(5, 2), number(8, 2));
    const QTime time(number(11, 2), number(14, 2), number(17, 2));
    if (!day.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    const QDateTime date(day, time, Qt::UTC);
    const int64_t offset = date.toSecsSinceEpoch() - kPlistEpochUnixSeconds;
    if (offset < std::numeric_limits<int32_t>::min() ||
        offset > std::numeric_limits<int32_t>::max()) {
        return std::nullopt;
    }
    return date;
}

// What the reading of a file met besides its values.
struct PlistReading {
    const ScalarTexts& texts;
    // A text held a NUL character: the program could never have written it, and no value of
    // such a file can be trusted to mean what it says, so the file is unreadable input.
    bool holdsNul = false;
};

std::optional<UserDefaults::Value> fromPlist(plist_t node, PlistReading& reading) {
    const ScalarTexts& texts = reading.texts;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t flag = 0;
        plist_get_bool_val(node, &flag);
        return UserDefaults::Value(flag != 0);
    }
    case PLIST_UINT: {
        // Every <integer> and <date> of the file, by the index of its text.
        uint64_t index = 0;
        plist_get_uint_val(node, &index);
        if (index >= texts.size()) {
            return std::nullopt;
        }
        const ScalarText& scalar = texts[index];
        if (scalar.isDate) {
            if (auto date = dateOfText(scalar.text)) {
                return UserDefaults::Value(*date);
            }
            return std::nullopt;
        }
        if (auto integer = integerOfText(scalar.text)) {
            return UserDefaults::Value(*integer);
        }
        return std::nullopt;
    }
    case PLIST_REAL: {
        double number = 0;
        plist_get_real_val(node, &number);
        return UserDefaults::Value(number);
    }
    case PLIST_STRING: {
        // Read with its length: libplist keeps a text's whole length, NUL characters
        // included, and its copying reader stops the program when the two disagree.
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        if (text == nullptr) {
            return UserDefaults::Value(QString());
        }
        if (std::memchr(text, '\0', static_cast<size_t>(length)) != nullptr) {
            reading.holdsNul = true;
            return std::nullopt;
        }
        return UserDefaults::Value(QString::fromUtf8(text, static_cast<qsizetype>(length)));
    }
    case PLIST_DATA: {
        char* raw = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &raw, &length);
        MallocPtr bytes(raw);
        return UserDefaults::Value(QByteArray(bytes.get(), static_cast<qsizetype>(length)));
    }
    case PLIST_ARRAY: {
        UserDefaults::Array array;
        const uint32_t count = plist_array_get_size(node);
        array.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            // An element of a type the store does not know is left out.
            if (auto element = fromPlist(plist_array_get_item(node, i), reading)) {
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
            if (auto element = fromPlist(item, reading)) {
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

// libplist writes every integral real by its integer, so a negative zero would come back as
// zero. Each one goes in as a text holding `negativeZeroMark`, a mark no stored text holds, and
// the written file gets the real back in its place.
plist_t toPlist(const UserDefaults::Value& value, const QByteArray& negativeZeroMark) {
    return std::visit(
        [&negativeZeroMark](const auto& content) -> plist_t {
            using T = std::decay_t<decltype(content)>;
            if constexpr (std::is_same_v<T, bool>) {
                return plist_new_bool(content ? 1 : 0);
            } else if constexpr (std::is_same_v<T, int64_t>) {
                return plist_new_uint(static_cast<uint64_t>(content));
            } else if constexpr (std::is_same_v<T, double>) {
                if (content == 0 && std::signbit(content)) {
                    return plist_new_string(negativeZeroMark.constData());
                }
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
                    plist_array_append_item(array, toPlist(element, negativeZeroMark));
                }
                return array;
            } else {
                plist_t dictionary = plist_new_dict();
                for (const auto& [key, element] : content) {
                    plist_dict_set_item(dictionary, key.toUtf8().constData(),
                                        toPlist(element, negativeZeroMark));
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

// The settings file as it is now on disk.
struct SettingsFile {
    enum class State {
        missing,
        // A folder, a pipe, a device or anything else that is not a regular file (reached
        // through links): left alone, the settings living for the run; problem says what.
        notAFile,
        // Not a property list of settings this store can keep whole; problem says why.
        unreadable,
        read,
    };
    State state = State::missing;
    UserDefaults::Dictionary values;
    QString problem;

    std::optional<UserDefaults::Dictionary> valuesWhenRead() const {
        return state == State::read ? std::optional(values) : std::nullopt;
    }
};

SettingsFile unreadable(QString problem) {
    return {SettingsFile::State::unreadable, {}, std::move(problem)};
}

SettingsFile readSettingsFile(const QString& path) {
    // Read as the program's other readers read: a regular file only, never waiting on a pipe or
    // a device. A link that leads nowhere is a file not there yet.
    auto read = RegularFile::read(path, kMaximumSettingsBytes);
    if (!read) {
        switch (read.error()) {
        case RegularFile::Error::missing:
            return {};
        case RegularFile::Error::notRegularFile:
            return {
                SettingsFile::State::notAFile, {}, path + QStringLiteral(" is not a regular file")};
        default:
            return unreadable(QStringLiteral("cannot read %1: %2")
                                  .arg(path, RegularFile::description(read.error(), path)));
        }
    }
    const QByteArray content = *std::move(read);
    // XML holds no NUL character anywhere; libplist would cut a key short at one and keep a
    // text with one whole, so the file is taken as unreadable before it gets that far.
    if (content.contains('\0')) {
        return unreadable(path + QStringLiteral(" holds a NUL character"));
    }
    ScalarTexts scalarTexts;
    const QByteArray bytes = takeOutScalarTexts(content, scalarTexts);
    plist_t root = nullptr;
    {
        CNumericLocaleScope cLocale;
        if (!bytes.isEmpty()) {
            plist_from_xml(bytes.constData(), static_cast<uint32_t>(bytes.size()), &root);
        }
    }
    PlistPtr rootOwner(root);
    if (root == nullptr || plist_get_node_type(root) != PLIST_DICT) {
        return unreadable(path + QStringLiteral(" is not a property list of settings"));
    }
    PlistReading reading{scalarTexts};
    auto values = fromPlist(root, reading);
    if (reading.holdsNul) {
        return unreadable(path + QStringLiteral(" holds a text with a NUL character"));
    }
    SettingsFile result{SettingsFile::State::read, {}, {}};
    if (values) {
        result.values = std::get<UserDefaults::Dictionary>(values->variant());
    }
    return result;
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
    SettingsFile file = readSettingsFile(m_filePath);
    if (file.state == SettingsFile::State::unreadable) {
        // Left in place until the first change sets it aside.
        qWarning("UserDefaults: %s; starting empty", qPrintable(file.problem));
    } else if (file.state == SettingsFile::State::notAFile) {
        qWarning("UserDefaults: %s; the settings last for this run only", qPrintable(file.problem));
    }
    m_values = std::move(file.values);
}

UserDefaults::~UserDefaults() {
    // No signal from an object going away.
    writePendingChange(/*endsQueuedWrite=*/false, Attempt::last, /*signalsTakenIn=*/false);
}

UserDefaults& UserDefaults::standard() {
    // Never destroyed: other long-lived objects may still read settings while the
    // process exits.
    static UserDefaults* const instance = [] {
        auto* const made = new UserDefaults(standardFilePath());
        // Its coalesced writes run on the main thread's event loop, whichever thread
        // happened to ask first; a worker thread may end long before the application.
        if (QCoreApplication* const application = QCoreApplication::instance()) {
            made->moveToThread(application->thread());
        }
        return made;
    }();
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

UserDefaults::Result UserDefaults::set(const QString& key, const Value& value, FileWrite write) {
    if (!representableText(key)) {
        return std::unexpected(
            Error{Error::Kind::unrepresentable, QStringLiteral("key holds control characters")});
    }
    auto storable = normalizedForStorage(value);
    if (!storable) {
        return std::unexpected(Error{Error::Kind::unrepresentable, storable.error()});
    }
    return store(
        key, [whole = *std::move(storable)](const std::optional<Value>&) { return whole; },
        Change::whole, write);
}

UserDefaults::Result UserDefaults::remove(const QString& key, FileWrite write) {
    return store(
        key, [](const std::optional<Value>&) { return std::optional<Value>(); }, Change::whole,
        write);
}

UserDefaults::Result UserDefaults::update(const QString& key, Edit edit, FileWrite write) {
    if (!representableText(key)) {
        return std::unexpected(
            Error{Error::Kind::unrepresentable, QStringLiteral("key holds control characters")});
    }
    // Every making of the edit gives a value the file can hold, or none at all.
    return store(
        key,
        [edit = std::move(edit)](const std::optional<Value>& current) -> std::optional<Value> {
            const std::optional<Value> edited = edit(current);
            if (!edited) {
                return std::nullopt;
            }
            auto storable = normalizedForStorage(*edited);
            return storable ? std::optional<Value>(*std::move(storable)) : current;
        },
        Change::edit, write);
}

UserDefaults::Result UserDefaults::store(const QString& key, const Edit& edit, Change change,
                                         FileWrite write) {
    bool queuesWrite = false;
    bool changes = true;
    std::optional<std::chrono::milliseconds> writesNow;
    QStringList changedElsewhere;
    {
        QMutexLocker locker(&m_mutex);
        if (write == FileWrite::now) {
            // Compared with what the file holds now: a value this instance still believes in may
            // have been replaced there by another one since.
            changedElsewhere = takeInLocked(readSettingsFile(m_filePath).valuesWhenRead());
        }
        const auto found = m_values.find(key);
        const std::optional<Value> current =
            found == m_values.end() ? std::nullopt : std::optional<Value>(found->second);
        const std::optional<Value> edited = edit(current);
        if (edited == current) {
            changes = false;
        } else if (edited) {
            m_values.insert_or_assign(key, *edited);
        } else {
            m_values.erase(found);
        }
        if (changes) {
            std::vector<Edit>& edits = m_unwritten[key];
            if (change == Change::whole) {
                edits.clear();
            }
            edits.push_back(edit);
            m_changePending = true;
            if (write == FileWrite::now) {
                // Earlier coalesced changes go with this write. While a try is already put off
                // for another writer, the next one is not waited for either: each change of a
                // burst would wait again.
                writesNow = m_waitsForWriter ? 0ms : patienceOf(Attempt::asCalled);
            } else {
                queuesWrite = !m_writeQueued;
                m_writeQueued = true;
            }
        }
    }
    Result result;
    if (writesNow) {
        const WriteOutcome outcome = writeUnwritten(changedElsewhere, *writesNow);
        result = outcome.result;
        if (outcome.putOff) {
            retryWhenTheWriterLetsGo();
        }
    }
    if (queuesWrite) {
        queueCoalescedWrite();
    }
    if (!result) {
        qWarning("UserDefaults: %s", qPrintable(result.error().description()));
    }
    signalChanges(changedElsewhere);
    if (changes) {
        emit changed(key);
    }
    return result;
}

void UserDefaults::refresh() {
    QStringList changedElsewhere;
    {
        QMutexLocker locker(&m_mutex);
        changedElsewhere = takeInLocked(readSettingsFile(m_filePath).valuesWhenRead());
    }
    signalChanges(changedElsewhere);
}

void UserDefaults::signalChanges(const QStringList& keys) {
    for (const QString& key : keys) {
        emit changed(key);
    }
}

bool UserDefaults::watchQuit() {
    QCoreApplication* const application = QCoreApplication::instance();
    if (application == nullptr) {
        return false;
    }
    bool watchesQuit = false;
    {
        QMutexLocker locker(&m_mutex);
        watchesQuit = m_quitWatchedApplication != application;
        m_quitWatchedApplication = application;
    }
    if (watchesQuit) {
        // The process-wide store is never destroyed, and the event loop that would run a
        // queued write or a later try is over once the application quits. Direct: the store's
        // own thread may have no event loop left by then.
        connect(
            application, &QCoreApplication::aboutToQuit, this,
            [this] { writePendingChange(/*endsQueuedWrite=*/false, Attempt::last); },
            Qt::DirectConnection);
    }
    return true;
}

void UserDefaults::queueCoalescedWrite() {
    if (!watchQuit()) {
        // Without an application no event loop runs to write later.
        writePendingChange(/*endsQueuedWrite=*/true, Attempt::asCalled);
        return;
    }
    // Posted to the store's thread, whichever thread made the change; changes made before
    // it runs share its write.
    QMetaObject::invokeMethod(
        this, [this] { writePendingChange(/*endsQueuedWrite=*/true, Attempt::asCalled); },
        Qt::QueuedConnection);
}

void UserDefaults::retryWhenTheWriterLetsGo() {
    // The quit writes what is still put off then; without an application, a later change or the
    // store's going away does.
    if (!watchQuit() || QAbstractEventDispatcher::instance(thread()) == nullptr) {
        return;
    }
    // The timer belongs to the store's thread, whichever thread made the change.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_retryTimer.isActive()) {
                m_retryTimer.start(static_cast<int>(kRetryInterval.count()), this);
            }
        },
        Qt::QueuedConnection);
}

void UserDefaults::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_retryTimer.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    writePendingChange(/*endsQueuedWrite=*/false, Attempt::retry);
    QMutexLocker locker(&m_mutex);
    if (!m_waitsForWriter) {
        m_retryTimer.stop();
    }
}

std::chrono::milliseconds UserDefaults::patienceOf(Attempt attempt) {
    switch (attempt) {
    case Attempt::asCalled: {
        const QCoreApplication* const application = QCoreApplication::instance();
        return application != nullptr && QThread::currentThread() == application->thread()
                   ? 0ms
                   : kWaitElsewhere;
    }
    case Attempt::retry:
        return 0ms;
    case Attempt::last:
        return kLastWait;
    }
    return 0ms;
}

void UserDefaults::writePendingChange(bool endsQueuedWrite, Attempt attempt, bool signalsTakenIn) {
    {
        QMutexLocker locker(&m_mutex);
        if (endsQueuedWrite) {
            m_writeQueued = false;
        }
        if (!m_changePending) {
            return;
        }
    }
    QStringList changedElsewhere;
    const WriteOutcome outcome = writeUnwritten(changedElsewhere, patienceOf(attempt));
    const Result& result = outcome.result;
    const bool waitsForWriter = outcome.putOff;
    QStringList unwritten;
    if (waitsForWriter && attempt == Attempt::last) {
        QMutexLocker locker(&m_mutex);
        for (const auto& entry : m_unwritten) {
            unwritten << entry.first;
        }
    }
    if (!result) {
        qWarning("UserDefaults: %s", qPrintable(result.error().description()));
    }
    if (!unwritten.isEmpty()) {
        // Written unlocked, the file would be replaced by what the other writer renames over it
        // once it goes on, and that writer's keys by this version if it went on first.
        qWarning("UserDefaults: settings file not written: another writer held it for %lld ms; "
                 "not kept: %s",
                 static_cast<long long>(kLastWait.count()), qPrintable(unwritten.join(u',')));
    } else if (waitsForWriter && attempt == Attempt::asCalled) {
        retryWhenTheWriterLetsGo();
    }
    if (signalsTakenIn) {
        signalChanges(changedElsewhere);
    }
}

QStringList UserDefaults::takeInLocked(const std::optional<Dictionary>& file) {
    if (!file) {
        // Nothing to take in: a file gone or damaged since is written anew from what this
        // instance holds.
        return {};
    }
    Dictionary taken = *file;
    for (const auto& [key, edits] : m_unwritten) {
        const auto found = taken.find(key);
        std::optional<Value> value =
            found == taken.end() ? std::nullopt : std::optional<Value>(found->second);
        for (const Edit& edit : edits) {
            value = edit(value);
        }
        if (value) {
            taken.insert_or_assign(key, *std::move(value));
        } else {
            taken.erase(key);
        }
    }
    QStringList changedKeys;
    for (const auto& [key, value] : m_values) {
        const auto now = taken.find(key);
        if (now == taken.end() || !(now->second == value)) {
            changedKeys.append(key);
        }
    }
    for (const auto& entry : taken) {
        if (!m_values.contains(entry.first)) {
            changedKeys.append(entry.first);
        }
    }
    m_values = std::move(taken);
    return changedKeys;
}

UserDefaults::WriteOutcome UserDefaults::writeUnwritten(QStringList& changedElsewhere,
                                                        std::chrono::milliseconds patience) {
    // The file a link leads to is the one read, set aside and replaced; the link stays. A link
    // whose file is not there yet (a dotfiles link) gets that file.
    const auto target =
        AtomicFile::finalTarget(m_filePath, AtomicFile::LinkToNothing::makeTheNamedFile);
    if (!target) {
        QMutexLocker locker(&m_mutex);
        m_changePending = false;
        return {std::unexpected(
            Error{Error::Kind::writeFailed,
                  QStringLiteral("cannot follow the link %1: %2")
                      .arg(m_filePath, SystemErrorText::english(target.error().error))})};
    }
    const QString& path = *target;
    const QString folder = QFileInfo(path).absolutePath();
    QDir().mkpath(folder);
    // Another instance on the same file reads, changes and replaces it under the same lock, so
    // that neither replaces what the other wrote after its reading. While another holds it (it
    // may be stopped inside its write) the change is not written: what that writer renames over
    // the file later would undo it, or it would undo that writer's. It stays unwritten for a
    // later try. A file system that keeps no locks does not keep the change from the file. The
    // wait holds no lock of this store, so that the main thread reads and changes settings
    // meanwhile; a change it makes then goes with this write.
    const auto folderLock = FileLock::waitForFolder(folder, patience);
    QMutexLocker locker(&m_mutex);
    m_waitsForWriter = !folderLock && folderLock.error() == FileLock::FolderRefusal::held;
    if (m_waitsForWriter) {
        m_changePending = !m_unwritten.empty();
        return {{}, /*putOff=*/true};
    }
    m_changePending = false;
    if (m_unwritten.empty()) {
        // Another thread wrote the changes meanwhile.
        return {};
    }

    const SettingsFile file = readSettingsFile(path);
    changedElsewhere += takeInLocked(file.valuesWhenRead());
    if (file.state == SettingsFile::State::notAFile) {
        // Not the store's to take apart or replace; the settings live for the run, as they do
        // in a folder that cannot be written.
        return {std::unexpected(Error{Error::Kind::writeFailed, file.problem})};
    }
    if (file.state == SettingsFile::State::unreadable) {
        // Keep what the user had, beside any file set aside before; it may be a hand edit with
        // one typo.
        const std::optional<QString> aside = SetAsideFile::moveAside(path);
        struct stat info {};
        if (!aside && ::lstat(QFile::encodeName(path).constData(), &info) == 0) {
            return {
                std::unexpected(Error{Error::Kind::writeFailed,
                                      QStringLiteral("cannot move the unreadable file aside")})};
        }
        if (aside) {
            qWarning("UserDefaults: %s; set aside as %s", qPrintable(file.problem),
                     qPrintable(*aside));
        }
    }

    const QByteArray negativeZeroMark =
        QByteArrayLiteral("orsan-negative-zero-") + QUuid::createUuid().toByteArray(QUuid::Id128);
    PlistPtr root(toPlist(Value(m_values), negativeZeroMark));
    char* xml = nullptr;
    uint32_t length = 0;
    {
        CNumericLocaleScope cLocale;
        plist_to_xml(static_cast<plist_t>(root.get()), &xml, &length);
    }
    if (xml == nullptr) {
        return {std::unexpected(Error{Error::Kind::writeFailed,
                                      QStringLiteral("the property list could not be built")})};
    }
    QByteArray bytes(xml, static_cast<qsizetype>(length));
    plist_to_xml_free(xml);
    bytes.replace("<string>" + negativeZeroMark + "</string>", "<real>-0.0</real>");

    auto written = AtomicFile::write(path, bytes);
    if (!written) {
        return {std::unexpected(Error{Error::Kind::writeFailed, written.error()})};
    }
    m_unwritten.clear();
    return {};
}
