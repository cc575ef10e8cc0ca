#pragma once
// What the site database benchmarks measure the same way on every engine: the grid opening,
// re-sorting and reading the whole of "База изделий" on a connection, and the peak memory.

#include "data/BrowseDataSet.h"
#include "data/Schema.h"
#include "data/SiteConnection.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace tkm::bench {

// The process's peak resident memory so far.
inline long peakMemoryKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

inline void countPeakMemory(benchmark::State& state) {
    state.counters["peak_MiB"] = double(peakMemoryKiB()) / 1024.0;
}

inline void openTable(benchmark::State& state, SiteConnection& sites) {
    auto& data = sites.mainDataSet();
    for (auto _ : state) {
        data.openTable(ProductBaseTable);
        benchmark::DoNotOptimize(data.rowCount());
    }
    countPeakMemory(state);
}

// state.range(0): 1 sorts by an indexed text column ("Улица"), 0 by one without an index
// ("Монтажник").
inline void sortByText(benchmark::State& state, SiteConnection& sites) {
    auto& data = sites.mainDataSet();
    data.openTable(ProductBaseTable);
    const QString column = state.range(0) ? QStringLiteral("Улица") : QStringLiteral("Монтажник");
    bool descending = false;
    for (auto _ : state) {
        data.setSortKeys({{column, descending}});
        descending = !descending;
        benchmark::DoNotOptimize(data.rowCount());
    }
    countPeakMemory(state);
}

// Every record in the grid's cache: memory for the whole table without its images.
inline void readAllRows(benchmark::State& state, SiteConnection& sites) {
    auto& data = sites.mainDataSet();
    for (auto _ : state) {
        data.openTable(ProductBaseTable);
        while (data.canFetchMore({}))
            data.fetchMore({});
        benchmark::DoNotOptimize(data.rowCount());
    }
    state.counters["rows"] = data.rowCount();
    countPeakMemory(state);
}

} // namespace tkm::bench
