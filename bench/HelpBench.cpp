// The help is read on the main thread: a section's file is parsed when it is first shown, and
// the Help menu lists the sections of the UI language at start-up. A 200 KB section must parse
// in well under 20 ms and a language of 50 sections must list in under 10 ms, so that neither
// the window nor the start of the application waits for it.
#include "BenchFixtures.h"
#include "Help/HelpCatalog.h"
#include "Help/HelpLibrary.h"
#include "Help/HelpMarkdown.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// The shipped English sections one after another until the text reaches the size: real prose
// with every kind of block, bold, code and addresses.
QString helpText(qsizetype bytes) {
    benchApplication();
    const auto root = HelpCatalog::locateRoot();
    QString shipped;
    if (root) {
        for (const QString& name : QDir(*root + QStringLiteral("/en")).entryList({"*.md"})) {
            QFile file(*root + QStringLiteral("/en/") + name);
            if (file.open(QIODevice::ReadOnly)) {
                shipped += QString::fromUtf8(file.readAll()) + QLatin1Char('\n');
            }
        }
    }
    if (shipped.isEmpty()) {
        return {};
    }
    QString text;
    while (text.toUtf8().size() < bytes) {
        text += shipped;
    }
    return text;
}

void BM_ParseHelpFile(benchmark::State& state) {
    const QString text = helpText(state.range(0) * 1024);
    if (text.isEmpty()) {
        state.SkipWithError("no help texts above the program");
        return;
    }
    std::size_t blocks = 0;
    for (auto _ : state) {
        const HelpBlocks parsed = HelpMarkdown::parse(text);
        blocks = parsed.size();
        benchmark::DoNotOptimize(parsed.data());
    }
    state.counters["blocks"] = static_cast<double>(blocks);
    state.counters["budget_ms"] = 20;
}
BENCHMARK(BM_ParseHelpFile)->Arg(200)->Unit(benchmark::kMillisecond);

// Each iteration asks a new library, as the first request of a run does.
void BM_ListHelpSections(benchmark::State& state) {
    QTemporaryDir folder;
    const QString language = folder.filePath(QStringLiteral("Help/en"));
    QDir().mkpath(language);
    const QByteArray body = helpText(4 * 1024).toUtf8();
    for (int i = 0; i < state.range(0); ++i) {
        QFile file(language + QStringLiteral("/%1-section.md").arg(i, 2, 10, QLatin1Char('0')));
        if (file.open(QIODevice::WriteOnly)) {
            file.write("# Section " + QByteArray::number(i) + "\n" + body);
        }
    }
    for (auto _ : state) {
        HelpLibrary library(HelpCatalog(folder.filePath(QStringLiteral("Help"))));
        benchmark::DoNotOptimize(library.sections(QStringLiteral("en")).size());
    }
    state.counters["budget_ms"] = 10;
}
BENCHMARK(BM_ListHelpSections)->Arg(50)->Unit(benchmark::kMillisecond);

} // namespace
