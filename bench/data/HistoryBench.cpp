// The image history of one site with 1,000 versions of a full 8192-byte image: listing the
// versions as the history window and armctl site history do, reading one version's image, and
// one change stored with its entry.
//   bench_history [--versions=N] [benchmark options]

#include "data/ImageHistory.h"
#include "data/Schema.h"
#include "data/SiteConnection.h"
#include "data/SiteEngine.h"
#include "data/SiteImages.h"
#include "data/Workspace.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

using namespace tkm;

namespace {

int versions = 1000;

QByteArray imageNumber(int n) {
    QByteArray image(8192, char(0xFF));
    for (int i = 0; i < image.size(); i += 64)
        image[i] = char((n + i) & 0xFF);
    return image;
}

// A workspace with a second site beside, whose history is just as long, so the listing must
// pick its record's entries out of the table.
struct HistoryTable {
    QTemporaryDir folder;
    SiteConnection module;

    HistoryTable() {
        const auto files = createWorkspace(folder.path(), false);
        module.open(files.udlPath);
        runStatement(module.database(), "INSERT INTO \"База изделий\" (\"КФ\") VALUES (?)",
                     {imageNumber(0)});
        runStatement(module.database(), "INSERT INTO \"База изделий\" (\"КФ\") VALUES (?)",
                     {imageNumber(0)});
        const ChangeStamp stamp = ChangeStamp::now();
        SiteEngine& engine = module.engine();
        ensureImageHistoryTable(engine);
        engine.begin(true);
        for (int n = 0; n < versions; ++n)
            for (const qint64 record : {1, 2})
                addImageVersion(engine, siteImageLocation(record), imageNumber(n),
                                {QStringLiteral("Прочитать"), QStringLiteral("DS1996"),
                                 QStringLiteral("B20000001996010C")},
                                stamp);
        engine.commit();
    }
};

HistoryTable& table() {
    static HistoryTable instance;
    return instance;
}

void BM_ListHistory(benchmark::State& state) {
    auto& module = table().module;
    qsizetype listed = 0;
    for (auto _ : state) {
        const auto entries = imageHistory(module, siteImageLocation(1));
        listed = entries.size();
        benchmark::DoNotOptimize(entries.constData());
    }
    state.counters["versions"] = double(listed);
}

void BM_ReadOneVersion(benchmark::State& state) {
    auto& module = table().module;
    const qint64 version = imageHistory(module, siteImageLocation(1)).value(versions / 2).version;
    for (auto _ : state) {
        const QByteArray image = imageOfVersion(module, version);
        benchmark::DoNotOptimize(image.constData());
    }
}

// One change with its entry, each a transaction of its own as in the window.
void BM_StoreWithHistory(benchmark::State& state) {
    auto& module = table().module;
    int n = 0;
    for (auto _ : state)
        storeImageWithHistory(module, siteImageLocation(2), imageNumber(++n),
                              {QStringLiteral("Редактировать"), {}, {}});
}

} // namespace

BENCHMARK(BM_ListHistory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadOneVersion)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StoreWithHistory)->Unit(benchmark::kMillisecond)->Iterations(50);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--versions=", 11) == 0)
            versions = std::stoi(argv[i] + 11);
    benchmark::Initialize(&argc, argv);
    table();
    std::printf("history ready: %d versions of each of two sites\n", versions);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
