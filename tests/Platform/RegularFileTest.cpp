/*
 * Checks that reading a path gives either the file's whole content or an error whose text names
 * the file, in English or Russian. The tests build their paths in a temporary folder, read them,
 * and hand the error back to the description together with the same path. What is not a regular
 * file must be refused without blocking. The permission case goes through a helper thread, since a
 * process running as root would otherwise be let in.
 */
#include "Platform/RegularFile.h"
#include "support/NonRegularFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>

TEST(RegularFileTest, APipeAFolderOrADeviceFailsAtOnceAsNotARegularFile) {
    for (const NonRegularFiles::Kind kind : NonRegularFiles::all()) {
        SCOPED_TRACE(NonRegularFiles::name(kind));
        QTemporaryDir folder;
        const QString path = folder.filePath("thing");
        NonRegularFiles::make(kind, path);
        // Set up before the read, because a read that blocked on a pipe would never reach a check
        // made after it; released() staying false shows that the read came back unaided.
        const NonRegularFiles::PipeRelease release(path);
        const auto bytes = RegularFile::read(path, 1024);
        EXPECT_FALSE(release.released()) << "the read waited on the pipe";
        ASSERT_FALSE(bytes.has_value());
        EXPECT_EQ(bytes.error(), RegularFile::Error::notRegularFile);
        EXPECT_EQ(RegularFile::description(bytes.error(), path),
                  QStringLiteral("\u201Cthing\u201D is not a regular file."));
    }
}

TEST(RegularFileTest, ARegularFileReadsWholeWithinItsBound) {
    QTemporaryDir folder;
    const QString path = folder.filePath("data");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("twelve bytes");
    }
    // The bound is inclusive: 12 bytes pass with a bound of 12, while a bound of 11 gives tooLarge
    // and not the first 11 bytes.
    EXPECT_EQ(RegularFile::read(path, 12), QByteArray("twelve bytes"));
    EXPECT_EQ(RegularFile::read(path, 11).error(), RegularFile::Error::tooLarge);
    const auto opened = RegularFile::open(path);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->size(), 12);
}

namespace {

// Runs on a thread of its own whose file access is checked as for another user ("nobody"), so
// that a file this user may not read is refused even when the tests run as root: the file
// system user of a thread is its own.
template <class Read>
auto readAsAnotherUser(Read read) {
    // This first call has the caller's own rights and only gives the result its type and a
    // starting value; the thread overwrites it, so the read runs twice.
    decltype(read()) result = read();
    // On Linux, changing the file system user from root to another also takes from this thread the
    // capabilities that override file permissions. Without root the change has no effect, but a
    // file with no permission bits is refused to its owner too.
    std::thread reader([&] {
        (void)::setfsgid(65534);
        (void)::setfsuid(65534);
        result = read();
    });
    reader.join();
    return result;
}

// A listening socket at path, as a running program leaves one.
int bindSocket(const QString& path) {
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Zeroed, so that the path ends in a null: the copy below leaves at least the last byte of
    // sun_path alone.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    std::copy_n(encoded.constData(), std::min<size_t>(encoded.size(), sizeof address.sun_path - 1),
                address.sun_path);
    EXPECT_EQ(::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    return descriptor;
}

} // namespace

TEST(RegularFileTest, EveryRefusalSaysWhatHappenedInBothLanguages) {
    QTemporaryDir folder;
    const QString secret = folder.filePath("secret");
    {
        QFile file(secret);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("hidden");
    }
    ASSERT_TRUE(QFile::setPermissions(secret, QFileDevice::Permissions()));
    // An existing file used below as if it were a folder: the system reports ENOTDIR for such a
    // path, not ENOENT, and both must come out as missing.
    const QString plain = folder.filePath("plain");
    {
        QFile file(plain);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const int socket = bindSocket(folder.filePath("socket"));
    ASSERT_TRUE(QDir(folder.path()).mkdir("folder"));
    NonRegularFiles::make(NonRegularFiles::Kind::endlessDevice, folder.filePath("device"));

    using Error = RegularFile::Error;
    const struct {
        const char* name;
        QString path;
        bool asAnotherUser;
        Error error;
        const char* english;
        const char* russian;
    } cases[] = {
        {"missing", folder.filePath("Look.orsanoverlay"), false, Error::missing,
         "\u201CLook.orsanoverlay\u201D does not exist.", "Файл «Look.orsanoverlay» не найден."},
        {"below a file", plain + "/Look.orsanoverlay", false, Error::missing,
         "\u201CLook.orsanoverlay\u201D does not exist.", "Файл «Look.orsanoverlay» не найден."},
        {"folder", folder.filePath("folder"), false, Error::notRegularFile,
         "\u201Cfolder\u201D is not a regular file.", "«folder» — не обычный файл."},
        {"device", folder.filePath("device"), false, Error::notRegularFile,
         "\u201Cdevice\u201D is not a regular file.", "«device» — не обычный файл."},
        {"socket", folder.filePath("socket"), false, Error::notRegularFile,
         "\u201Csocket\u201D is not a regular file.", "«socket» — не обычный файл."},
        {"unreadable", secret, true, Error::permissionDenied,
         "You don\u2019t have permission to read \u201Csecret\u201D.",
         "Нет прав на чтение файла «secret»."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = [&] { return RegularFile::read(c.path, 1024); };
        const auto bytes = c.asAnotherUser ? readAsAnotherUser(read) : read();
        ASSERT_FALSE(bytes.has_value());
        EXPECT_EQ(bytes.error(), c.error);
        EXPECT_EQ(RegularFile::description(bytes.error(), c.path, AppLanguage::english),
                  QString::fromUtf8(c.english));
        // With no language given, the text is the English one.
        EXPECT_EQ(RegularFile::description(bytes.error(), c.path), QString::fromUtf8(c.english));
        EXPECT_EQ(RegularFile::description(bytes.error(), c.path, AppLanguage::russian),
                  QString::fromUtf8(c.russian));
    }
    ::close(socket);
}
