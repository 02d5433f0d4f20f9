// Saves one project file over and over as the release before saves took turns did, for the tests
// that run it beside this version's saves on a shared folder:
//
//   previous_release_saver TARGET LABEL COUNT
//
// Reads the project TARGET holds, then saves it COUNT times under the project names
// "LABEL N <padding>" for N = 1 … COUNT. Each save clears ".<name>.orsan-writing" beside TARGET
// (whatever stands there), makes it anew and holds it while it fills it, syncs it and renames it
// over TARGET: it neither holds TARGET nor waits for anyone who does. Answers each save with
// "saved N" or "failed N TEXT". Exit status 2 when the project cannot be read, 3 on a usage error.
#include "Project/OrsanProject.h"
#include "Project/OrsanProjectFile.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// One save as that release made it; the errno of the step that failed, or 0.
int saveAsBefore(const QByteArray& target, const QByteArray& temporary, const QByteArray& bytes) {
    ::unlink(temporary.constData());
    const int descriptor =
        ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        return errno;
    }
    // That release held its own temporary file while it filled it, on a descriptor of its own.
    const int held = ::open(temporary.constData(), O_RDONLY | O_CLOEXEC);
    if (held >= 0) {
        (void)::flock(held, LOCK_EX | LOCK_NB);
    }
    int error = 0;
    for (qsizetype at = 0; at < bytes.size() && error == 0;) {
        const ssize_t written =
            ::write(descriptor, bytes.constData() + at, static_cast<size_t>(bytes.size() - at));
        if (written < 0 && errno != EINTR) {
            error = errno;
        } else if (written > 0) {
            at += written;
        }
    }
    if (error == 0 && ::fsync(descriptor) != 0) {
        error = errno;
    }
    ::close(descriptor);
    if (error == 0 && ::rename(temporary.constData(), target.constData()) != 0) {
        error = errno;
    }
    if (held >= 0) {
        ::close(held);
    }
    return error;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: previous_release_saver TARGET LABEL COUNT\n");
        return 3;
    }
    const QString target = QString::fromLocal8Bit(argv[1]);
    const QString label = QString::fromLocal8Bit(argv[2]);
    const long long count = std::atoll(argv[3]);
    QFile file(target);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    auto opened = OrsanProject::decode(file.readAll(), target);
    file.close();
    if (!opened) {
        std::fprintf(stderr, "%s\n", opened.error().description().toLocal8Bit().constData());
        return 2;
    }
    OrsanProject project = *std::move(opened);
    const QByteArray encodedTarget = QFile::encodeName(target);
    const QByteArray temporary = QFile::encodeName(OrsanProjectFile::temporaryPath(target));
    for (long long n = 1; n <= count; ++n) {
        static constexpr int paddings[] = {0, 3000, 700};
        project.projectName =
            QStringLiteral("%1 %2 ").arg(label).arg(n) + QString(paddings[n % 3], QLatin1Char('x'));
        project.modifiedAt = QDateTime::currentDateTimeUtc();
        const auto bytes = OrsanProjectFile::encode(project);
        const int error = bytes ? saveAsBefore(encodedTarget, temporary, *bytes) : EINVAL;
        if (error == 0) {
            std::printf("saved %lld\n", n);
        } else {
            std::printf("failed %lld %s\n", n, std::strerror(error));
        }
        std::fflush(stdout);
    }
    return 0;
}
