// A feature of 1000 slots with residue is read when it is opened and written on every save;
// the recovery copy is written on the main thread's 50 ms tick, where it must not stall the
// picture for long.
#include "Project/OrsanProjectFile.h"
#include "Project/ProjectRecoveryStore.h"
#include "support/LargeProject.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <unistd.h>

namespace {

struct Fixture {
    QTemporaryDir dir;
    OrsanProject project = LargeProject::make(1000, dir.filePath("Media"));
    QString target = dir.filePath("feature.orsan");
    QByteArray bytes;

    Fixture() {
        const auto written = OrsanProjectFile::write(project, target);
        if (!written) {
            return;
        }
        QFile file(target);
        if (file.open(QIODevice::ReadOnly)) {
            bytes = file.readAll();
        }
    }
};

Fixture& fixture() {
    static Fixture shared;
    return shared;
}

void readProject(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        auto project = OrsanProject::decode(f.bytes, f.target);
        if (!project || !project->residue) {
            state.SkipWithError("the project did not read back with its residue");
            break;
        }
        benchmark::DoNotOptimize(project);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * f.bytes.size());
    state.counters["file_bytes"] = static_cast<double>(f.bytes.size());
}
BENCHMARK(readProject)->Unit(benchmark::kMillisecond);

void writeProject(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        auto written = OrsanProjectFile::write(f.project, f.target);
        if (!written) {
            state.SkipWithError(written.error().description.toStdString().c_str());
            break;
        }
        benchmark::DoNotOptimize(written);
    }
}
BENCHMARK(writeProject)->Unit(benchmark::kMillisecond)->UseRealTime();

// A project of about 2 MB saved over itself, as a save replaces it (a new file renamed over the
// old one) and as a save writes it in place (the file has a second name, a hard link, which a
// new file would not keep). In place, each save follows one of a longer project, so that the
// file grows and shrinks by turns as a user's edits make it.
void saveTwoMegabytes(benchmark::State& state) {
    const bool inPlace = state.range(0) != 0;
    QTemporaryDir dir;
    const QString target = dir.filePath("feature.orsan");
    const OrsanProject project = LargeProject::make(1250, dir.filePath("Media"));
    OrsanProject longer = project;
    longer.projectName = QString(4096, QLatin1Char('L'));
    if (!OrsanProjectFile::write(project, target)) {
        state.SkipWithError("the project could not be written");
        return;
    }
    if (inPlace &&
        ::link(QFile::encodeName(target).constData(),
               QFile::encodeName(dir.filePath("feature (other name).orsan")).constData()) != 0) {
        state.SkipWithError("no second name");
        return;
    }
    for (auto _ : state) {
        if (inPlace) {
            state.PauseTiming();
            (void)OrsanProjectFile::write(longer, target);
            state.ResumeTiming();
        }
        auto written = OrsanProjectFile::write(project, target);
        if (!written) {
            state.SkipWithError(written.error().description.toStdString().c_str());
            break;
        }
        benchmark::DoNotOptimize(written);
    }
    state.counters["file_bytes"] = static_cast<double>(QFile(target).size());
}
BENCHMARK(saveTwoMegabytes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the tick pays when a recovery write falls due: the same write plus the owner record.
void writeRecovery(benchmark::State& state) {
    Fixture& f = fixture();
    const QString folder = f.dir.filePath("Recovery");
    for (auto _ : state) {
        auto written = ProjectRecoveryStore::write(f.project, folder, f.target);
        if (!written) {
            state.SkipWithError(written.error().description.toStdString().c_str());
            break;
        }
    }
}
BENCHMARK(writeRecovery)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
