#include "Project/RefusedProjectFile.h"

#include "Platform/DurableWrite.h"
#include "Platform/JSONValue.h"
#include "Platform/NoReplaceRename.h"
#include "Platform/RegularFile.h"
#include "Platform/SystemErrorText.h"
#include "Platform/UuidText.h"
#include "Project/OrsanProject.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The identity the text states after one occurrence of "projectID" at index: a colon and a
// quoted UUID, with white space between as JSON allows.
std::optional<QUuid> identityStatedAfter(const QByteArray& bytes, qsizetype index) {
    const auto skipSpace = [&](qsizetype at) {
        while (at < bytes.size() &&
               (bytes[at] == ' ' || bytes[at] == '\t' || bytes[at] == '\n' || bytes[at] == '\r')) {
            ++at;
        }
        return at;
    };
    qsizetype at = skipSpace(index);
    if (at >= bytes.size() || bytes[at] != ':') {
        return std::nullopt;
    }
    at = skipSpace(at + 1);
    constexpr qsizetype uuidLength = 36;
    if (at + uuidLength + 2 > bytes.size() || bytes[at] != '"' ||
        bytes[at + uuidLength + 1] != '"') {
        return std::nullopt;
    }
    return uuidFromText(std::string_view(bytes.constData() + at + 1, uuidLength));
}

bool keptNameIsTaken(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Whether what has the name is a regular file that holds exactly these bytes.
bool keptFileHolds(const QString& path, const QByteArray& bytes) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size != bytes.size()) {
        return false;
    }
    const auto held = RegularFile::read(path, bytes.size());
    return held && *held == bytes;
}

} // namespace

RefusedProjectFile::RefusedProjectFile(QString path, QByteArray bytes, OrsanProjectError refusal)
    : m_path(std::move(path))
    , m_bytes(std::move(bytes))
    , m_refusal(std::move(refusal)) {}

std::optional<QUuid> RefusedProjectFile::statedIdentity() const {
    if (auto parsed = JSONValue::parse(m_bytes)) {
        if (const JSONValue::Object* object = parsed->objectValue()) {
            if (const auto member = JSONValue::find(*object, "projectID");
                member != object->end()) {
                if (const std::string* text = member->second.stringValue()) {
                    if (const auto identity = uuidFromText(std::string_view(*text))) {
                        return identity;
                    }
                }
            }
            return OrsanProject::identityForPath(m_path);
        }
    }
    static const QByteArray key = QByteArrayLiteral("\"projectID\"");
    for (qsizetype index = m_bytes.indexOf(key); index >= 0;
         index = m_bytes.indexOf(key, index + key.size())) {
        if (const auto identity = identityStatedAfter(m_bytes, index + key.size())) {
            return identity;
        }
    }
    return std::nullopt;
}

std::expected<QString, QString> RefusedProjectFile::keep() const {
    const QFileInfo refused(m_path);
    const QString folder = refused.absolutePath();
    const QString reason =
        isOfANewerVersion() ? QStringLiteral("newer-version") : QStringLiteral("unreadable");
    const QString first = refused.absoluteFilePath() + QLatin1Char('.') + reason;
    // Whoever may read the refused file may read what is kept of it.
    struct stat original {};
    const mode_t mode = ::stat(QFile::encodeName(m_path).constData(), &original) == 0
                            ? static_cast<mode_t>((original.st_mode & 0666) | S_IRUSR | S_IWUSR)
                            : static_cast<mode_t>(0600);
    QByteArray temporary = QFile::encodeName(folder + QStringLiteral("/.") + refused.fileName() +
                                             QLatin1Char('.') + reason) +
                           ".XXXXXX";
    std::optional<QString> staged;
    for (int number = 1;; ++number) {
        const QString candidate =
            number == 1 ? first : first + QLatin1Char('-') + QString::number(number);
        if (keptFileHolds(candidate, m_bytes)) {
            if (staged) {
                ::unlink(temporary.constData());
            }
            return candidate;
        }
        if (keptNameIsTaken(candidate)) {
            continue;
        }
        if (!staged) {
            // Made new (O_EXCL) and complete on the disk before it takes a name.
            const int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
            if (descriptor < 0) {
                return std::unexpected(SystemErrorText::english(errno));
            }
            (void)::fchmod(descriptor, mode);
            if (const int error = DurableWrite::fillAndClose(descriptor, m_bytes, /*synced=*/true);
                error != 0) {
                ::unlink(temporary.constData());
                return std::unexpected(SystemErrorText::english(error));
            }
            staged = QFile::decodeName(temporary);
        }
        if (NoReplaceRename::rename(*staged, candidate)) {
            DurableWrite::syncFolder(folder);
            return candidate;
        }
        if (errno != EEXIST) {
            const int error = errno;
            ::unlink(temporary.constData());
            return std::unexpected(SystemErrorText::english(error));
        }
        // Another file took the name meanwhile: it is looked at again.
        --number;
    }
}
