// Opening and re-sorting a site table of 100,000 records, each holding an 8192-byte image.
// Reports the times and the process's peak memory; the images must not count.
//   bench_browse [--records=N] [--image=BYTES] [benchmark options]

#include "GridBenchmarks.h"
#include "data/BrowseDataSet.h"
#include "data/Schema.h"
#include "data/SiteConnection.h"
#include "data/Workspace.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

using namespace tkm;

namespace {

// Default row count, replaced by --records= in main; it must be set before table() first runs,
// because the table is built only once.
int records = 100000;
int imageSize = 8192;

// The folder member is declared before module, so it is created first (its path feeds
// createWorkspace) and removed only after the connection is gone.
struct SiteTable {
    QTemporaryDir folder;
    SiteConnection module;

    SiteTable() {
        const auto files = createWorkspace(folder.path(), false);
        module.open(files.udlPath);
        // With --image=0 no bytes are stored and the "КФ" column gets a null instead.
        const QByteArray image(imageSize, char(0x3C));
        auto db = module.database();
        // All rows go in one transaction, committed at the end of the loop.
        db.transaction();
        QSqlQuery insert(db);
        insert.prepare("INSERT INTO \"База изделий\" (\"Дата\", \"КФ\", \"Улица\", \"Дом\", "
                       "\"Модель\", \"Монтажник\") VALUES (?, ?, ?, ?, ?, ?)");
        for (int i = 0; i < records; ++i) {
            insert.addBindValue(QStringLiteral("2024-01-01"));
            insert.addBindValue(imageSize > 0 ? QVariant(image) : QVariant());
            // Street names in an order unrelated to the key, so sorting has work to do.
            insert.addBindValue(
                QStringLiteral("Улица %1").arg((i * 7919) % records, 6, 10, QLatin1Char('0')));
            insert.addBindValue(QString::number(i % 300));
            insert.addBindValue(QStringLiteral("MK610"));
            // Multiplying by 104729 scatters the installer names, e.g. with 100,000 records, i = 1
            // gives "Монтажник 4729".
            insert.addBindValue(QStringLiteral("Монтажник %1").arg((i * 104729) % records));
            insert.exec();
        }
        db.commit();
    }
};

SiteTable& table() {
    // Built on first use; main calls table() once before the benchmarks, so the filling is never
    // timed.
    static SiteTable instance;
    return instance;
}

void BM_OpenTable(benchmark::State& state) {
    bench::openTable(state, table().module);
}

void BM_SortByText(benchmark::State& state) {
    bench::sortByText(state, table().module);
}

void BM_ReadAllRows(benchmark::State& state) {
    bench::readAllRows(state, table().module);
}

} // namespace

BENCHMARK(BM_OpenTable)->Unit(benchmark::kMillisecond)->Iterations(10);
// Arg(1) sorts by the indexed "Улица", Arg(0) by the unindexed "Монтажник".
BENCHMARK(BM_SortByText)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ReadAllRows)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--records=", 10) == 0)
            records = std::stoi(argv[i] + 10);
        else if (std::strncmp(argv[i], "--image=", 8) == 0)
            imageSize = std::stoi(argv[i] + 8);
    }
    benchmark::Initialize(&argc, argv);
    table();
    // ru_maxrss is in KiB, so dividing by 1024 gives MiB; this fill-time peak is the baseline the
    // benchmarks' peak_MiB can be compared to.
    std::printf("table ready: %d records, %d-byte images, peak %ld MiB after filling\n", records,
                imageSize, bench::peakMemoryKiB() / 1024);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
