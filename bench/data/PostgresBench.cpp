// The site database on a PostgreSQL server started for the run (ordinary server settings):
//  - a "База изделий" of 100,000 sites opened to its first screen and re-sorted by an indexed
//    column, with the process's peak memory (the images must not count);
//  - one image read by its record key;
//  - two workstations storing 1,000 images each at the same time into the same 200 records:
//    refusals, lost updates (must be 0) and the total time.
//   bench_postgres [--records=N] [--image=BYTES] [benchmark options]

#include "GridBenchmarks.h"
#include "data/BrowseDataSet.h"
#include "data/RecordConflict.h"
#include "data/Schema.h"
#include "data/SiteConnection.h"
#include "data/SiteEngine.h"
#include "data/Workspace.h"
#include "support/PostgresServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>

using namespace tkm;
using tkm::test::PostgresServer;

namespace {

int records = 100000;
int imageSize = 8192;
constexpr int SharedRecords = 200;
constexpr int StoresPerWorkstation = 1000;

struct Sites {
    QTemporaryDir folder;
    QString udl;
    SiteConnection module;

    Sites() {
        auto& server = PostgresServer::shared(false);
        if (!server.isRunning()) {
            std::fprintf(stderr, "no PostgreSQL server: %s\n", qPrintable(server.error()));
            std::exit(1);
        }
        udl = folder.filePath("ZemkoARM.udl");
        server.writeDataLink(udl, server.createDatabase());
        module.open(udl);
        SiteEngine& engine = module.engine();
        createSiteTables(engine);
        const QByteArray image(imageSize, char(0x3C));
        const QString insert =
            QStringLiteral("INSERT INTO \"База изделий\" (\"Дата\", \"КФ\", \"Улица\", \"Дом\", "
                           "\"Модель\", \"Монтажник\") VALUES (?, ?, ?, ?, ?, ?)");
        engine.begin(true);
        for (int i = 0; i < records; ++i)
            // Street names in an order unrelated to the key, so sorting has work to do.
            engine.execute(
                insert,
                {QStringLiteral("2024-01-01"), imageSize > 0 ? QVariant(image) : QVariant(),
                 QStringLiteral("Улица %1").arg((i * 7919) % records, 6, 10, QLatin1Char('0')),
                 QString::number(i % 300), QStringLiteral("MK610"),
                 QStringLiteral("Монтажник %1").arg((i * 104729) % records)});
        engine.commit();
        engine.execute(QStringLiteral("ANALYZE \"База изделий\""));
    }
};

Sites& sites() {
    static Sites instance;
    return instance;
}

void BM_OpenTable(benchmark::State& state) {
    bench::openTable(state, sites().module);
}

void BM_SortByText(benchmark::State& state) {
    bench::sortByText(state, sites().module);
}

void BM_ReadAllRows(benchmark::State& state) {
    bench::readAllRows(state, sites().module);
}

void BM_ReadImage(benchmark::State& state) {
    auto& module = sites().module;
    std::mt19937 random(7);
    std::uniform_int_distribution<qint64> key(1, records);
    for (auto _ : state)
        benchmark::DoNotOptimize(module.readBlob(ProductBaseTable, "КФ", key(random)));
}

// The image's first eight bytes count the stores into the record.
qint64 storesIn(const QByteArray& image) {
    qint64 count = 0;
    if (image.size() >= 8)
        std::memcpy(&count, image.constData(), sizeof count);
    return count;
}

void BM_TwoWorkstationsStoring(benchmark::State& state) {
    const QString udl = sites().udl;
    for (auto _ : state) {
        std::atomic<int> refusals{0};
        std::map<qint64, int> stored[2];
        QElapsedTimer clock;
        clock.start();
        auto workstation = [&](int number) {
            SiteConnection connection;
            connection.open(udl);
            std::mt19937 random(number + 1);
            std::uniform_int_distribution<qint64> key(1, SharedRecords);
            for (int done = 0; done < StoresPerWorkstation;) {
                const qint64 record = key(random);
                // Read, change and store, as the dispatcher does: a refusal means the record
                // is read again and the store tried anew.
                const QVariant original = connection.readStored(ProductBaseTable, "КФ", record);
                QByteArray image = original.toByteArray();
                image.resize(std::max<qsizetype>(image.size(), 8192));
                const qint64 count = storesIn(original.toByteArray()) + 1;
                std::memcpy(image.data(), &count, sizeof count);
                image[8] = char(number);
                try {
                    connection.writeBlob(ProductBaseTable, "КФ", record, image, original);
                    ++stored[number][record];
                    ++done;
                } catch (const RecordConflict&) {
                    ++refusals;
                }
            }
        };
        // The counters start from zero in the shared records.
        sites().module.executeSql(
            QStringLiteral("UPDATE \"База изделий\" SET \"КФ\" = ? WHERE \"№\" <= %1")
                .arg(SharedRecords),
            {}, {QByteArray(8192, '\0')});
        std::thread first(workstation, 0), second(workstation, 1);
        first.join();
        second.join();
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        int lost = 0;
        for (qint64 record = 1; record <= SharedRecords; ++record) {
            const qint64 expected = stored[0][record] + stored[1][record];
            lost +=
                int(expected - storesIn(sites().module.readBlob(ProductBaseTable, "КФ", record)));
        }
        state.counters["refusals"] = refusals.load();
        state.counters["lost_updates"] = lost;
        state.counters["total_s"] = seconds;
    }
}

} // namespace

BENCHMARK(BM_OpenTable)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SortByText)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ReadImage)->Unit(benchmark::kMicrosecond)->Iterations(1000);
BENCHMARK(BM_ReadAllRows)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_TwoWorkstationsStoring)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--records=", 10) == 0)
            records = std::stoi(argv[i] + 10);
        else if (std::strncmp(argv[i], "--image=", 8) == 0)
            imageSize = std::stoi(argv[i] + 8);
    }
    benchmark::Initialize(&argc, argv);
    QElapsedTimer filling;
    filling.start();
    sites();
    std::printf("table ready: %d records, %d-byte images, filled in %.1f s, peak %ld MiB\n",
                records, imageSize, double(filling.elapsed()) / 1000.0,
                bench::peakMemoryKiB() / 1024);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
