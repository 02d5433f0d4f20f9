// Saves a large project to one file over and over until it is killed, for the test that
// kills it at random moments:
//
//   project_save_loop TARGET FIRST_GENERATION
//
// Prints "ready" once the project is read, then saves it with the project name
// "generation N" for N = FIRST_GENERATION, FIRST_GENERATION + 1, ..., printing
// "saved us=D" after each save, D being how long it took in microseconds. Exit status 2
// when a save fails, 3 on a usage error.
#include "../LargeProject.h"
#include "Project/OrsanProjectFile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: project_save_loop TARGET FIRST_GENERATION\n");
        return 3;
    }
    const QString target = QString::fromLocal8Bit(argv[1]);
    long long generation = std::atoll(argv[2]);
    // The project as the file holds it, so that every run saves the same project; the
    // movies' inspection results are laid back on so that the writer refreshes every path.
    QFile file(target);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    auto opened = OrsanProject::decode(file.readAll(), target);
    if (!opened) {
        std::fprintf(stderr, "%s\n", opened.error().description().toLocal8Bit().constData());
        return 2;
    }
    OrsanProject project = *std::move(opened);
    const OrsanProject inspected = LargeProject::make(1000, QFileInfo(target).path() + "/Media");
    for (size_t i = 0; i < project.session.timeline.items.size() && i < 1000; ++i) {
        auto& versions = project.session.timeline.items[i].versions;
        for (size_t v = 0; v < versions.size() && v < 2; ++v) {
            versions[v].mediaInfo = inspected.session.timeline.items[i].versions[v].mediaInfo;
        }
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        project.projectName = QStringLiteral("generation %1").arg(generation++);
        QElapsedTimer timer;
        timer.start();
        const auto written = OrsanProjectFile::write(project, target);
        if (!written) {
            std::fprintf(stderr, "%s\n", written.error().description.toLocal8Bit().constData());
            return 2;
        }
        std::printf("saved us=%lld\n", static_cast<long long>(timer.nsecsElapsed() / 1000));
        std::fflush(stdout);
    }
}
