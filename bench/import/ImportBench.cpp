// Importing a product base of 10,000 sites (SQLite form), every image a 16384-digit text that
// converts, into a fresh workspace. Each iteration imports into a new workspace. Reports the
// site database's size afterwards and the share of it that is free pages.
//   bench_import [--sites=N] [benchmark options]   (the figures quoted are for --sites=100000)

#include "data/ProductBaseFixture.h"
#include "data/ProductBaseImport.h"
#include "data/SiteConnection.h"
#include "data/Workspace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

using namespace tkm;

namespace {

int sites = 10000;

struct Base {
    QTemporaryDir folder;
    QString path;
    Base() : path(QDir(folder.path()).filePath("base.ptr")) {
        std::vector<test::BaseSite> all(static_cast<std::size_t>(sites));
        const QString image = test::hexImageText();
        for (int i = 0; i < sites; ++i)
            all[static_cast<std::size_t>(i)] = {image, 1 + i % 3, 1 + i % 2, i};
        test::writeProductBase(path, all);
    }
};

void BM_ImportProductBase(benchmark::State& state) {
    static Base base;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        const auto files = createWorkspace(folder.path(), false);
        SiteConnection module;
        module.open(files.udlPath);
        state.ResumeTiming();
        const auto result = importProductBase(module, base.path);
        if (result.converted != sites)
            state.SkipWithError("not every image converted");
        state.counters["appended"] = static_cast<double>(result.appended);
        state.counters["converted"] = static_cast<double>(result.converted);
        state.PauseTiming();
        QSqlQuery pages(module.database());
        pages.exec("SELECT page_count, freelist_count FROM pragma_page_count, "
                   "pragma_freelist_count");
        pages.next();
        const double freePercent = 100.0 * pages.value(1).toDouble() / pages.value(0).toDouble();
        pages = QSqlQuery();
        module.close();
        state.counters["file_MiB"] =
            static_cast<double>(QFileInfo(files.databasePath).size()) / (1 << 20);
        state.counters["free_pct"] = freePercent;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ImportProductBase)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--sites=", 8) == 0)
            sites = std::stoi(argv[i] + 8);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
