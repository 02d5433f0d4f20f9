// Saves one project file over and over with the program's writer, for the tests that run two of
// these at once (as the users they are) with a reader beside them:
//
//   project_saver TARGET LABEL COUNT COMMITS
//
// Reads the project TARGET holds, then saves it COUNT times under the project names
// "LABEL N <padding>" for N = 1 … COUNT, the padding's length changing from save to save so that
// a save in place grows and shrinks the file. Answers each save with "saved N" or
// "failed N TEXT"; a save that said saved after which TARGET, read at once as the program opens a
// project, holds no whole project adds "unreadable N". At the moment a save's content takes the
// file's place (the rename, or the write in place), it appends "LABEL N" as a line to the file
// COMMITS, so that the order in which the saves of every process reached the file can be read
// there. Exit status 2 when the project cannot be read, 3 on a usage error.
#include "Platform/AtomicFile.h"
#include "Platform/FileLock.h"
#include "Project/OrsanProjectFile.h"

#include <QFile>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::atomic<long long> saveNumber{0};

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: project_saver TARGET LABEL COUNT COMMITS\n");
        return 3;
    }
    const QString target = QString::fromLocal8Bit(argv[1]);
    const QString label = QString::fromLocal8Bit(argv[2]);
    const long long count = std::atoll(argv[3]);
    const int commits = ::open(argv[4], O_WRONLY | O_APPEND | O_CLOEXEC);
    if (commits < 0) {
        std::perror(argv[4]);
        return 2;
    }
    QFile file(target);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    // Read as the program opens a project: once the other saver's write in place has ended.
    if (!FileLock::waitToRead(file.handle(), AtomicFile::writerPatience)) {
        std::fprintf(stderr, "another save of %s has not ended\n", argv[1]);
        return 2;
    }
    auto opened = OrsanProject::decode(file.readAll(), target);
    file.close();
    if (!opened) {
        std::fprintf(stderr, "%s\n", opened.error().description().toLocal8Bit().constData());
        return 2;
    }
    OrsanProject project = *std::move(opened);
    AtomicFile::setMomentObserver([&](AtomicFile::Moment moment, const QString& at) {
        if (at == target && (moment == AtomicFile::Moment::renamed ||
                             moment == AtomicFile::Moment::targetWritten)) {
            const QByteArray line =
                QStringLiteral("%1 %2\n").arg(label).arg(saveNumber.load()).toUtf8();
            (void)!::write(commits, line.constData(), static_cast<size_t>(line.size()));
        }
    });
    for (long long n = 1; n <= count; ++n) {
        saveNumber = n;
        static constexpr int paddings[] = {0, 3000, 700};
        project.projectName =
            QStringLiteral("%1 %2 ").arg(label).arg(n) + QString(paddings[n % 3], QLatin1Char('x'));
        const auto written = OrsanProjectFile::write(project, target);
        if (written) {
            std::printf("saved %lld\n", n);
            QFile after(target);
            const bool whole = after.open(QIODevice::ReadOnly) &&
                               FileLock::waitToRead(after.handle(), AtomicFile::writerPatience) &&
                               OrsanProject::decode(after.readAll(), target).has_value();
            if (!whole) {
                std::printf("unreadable %lld\n", n);
            }
        } else {
            std::printf("failed %lld %s\n", n,
                        written.error().description.toLocal8Bit().constData());
        }
        std::fflush(stdout);
    }
    return 0;
}
