// Load and store of a full MK513 image: 300 flats, every one of the 2100 key slots in use; and
// the comparison of two such images as the history and armctl image diff make it.
// Run with --benchmark_repetitions=10 to read the median.

#include "image/ImageCodec.h"
#include "image/ImageDiff.h"
#include "image/ImageFactory.h"
#include "image/TextNumbers.h"

#include <benchmark/benchmark.h>

namespace {

using namespace tkm;

ByteImage fullMk513Image() {
    const ByteImage fresh = newCallPanelImage(4, "HU333");
    EditorContents contents = loadImage(fresh, 0);
    auto& edit = std::get<CallPanelEdit>(contents.edit);
    for (std::size_t i = 0; i < edit.keys.size(); ++i)
        edit.keys[i].key = hexText(static_cast<uint32_t>(0x100000 + 7 * i), 6);
    for (auto& flat : edit.flats)
        flat.PF010 = decimalText(100 + flat.number, 4);
    return storeImage(fresh, contents);
}

void loadAndStoreFullMk513(benchmark::State& state) {
    const ByteImage image = fullMk513Image();
    if (loadImage(image, 0).keyCount != 2100)
        state.SkipWithError("the image does not hold 2100 keys");
    for (auto _ : state) {
        EditorContents contents = loadImage(image, 0);
        ByteImage stored = storeImage(image, contents);
        benchmark::DoNotOptimize(stored.data());
    }
}
BENCHMARK(loadAndStoreFullMk513)->Unit(benchmark::kMicrosecond);

void loadFullMk513(benchmark::State& state) {
    const ByteImage image = fullMk513Image();
    for (auto _ : state) {
        EditorContents contents = loadImage(image, 0);
        benchmark::DoNotOptimize(&contents);
    }
}
BENCHMARK(loadFullMk513)->Unit(benchmark::kMicrosecond);

void storeFullMk513(benchmark::State& state) {
    const ByteImage image = fullMk513Image();
    const EditorContents contents = loadImage(image, 0);
    for (auto _ : state) {
        ByteImage stored = storeImage(image, contents);
        benchmark::DoNotOptimize(stored.data());
    }
}
BENCHMARK(storeFullMk513)->Unit(benchmark::kMicrosecond);

// The full image after an engineer's visit: a setting, a flag on every tenth flat, every
// hundredth key replaced and a few removed.
ByteImage visitedMk513Image(const ByteImage& image) {
    EditorContents contents = loadImage(image, 0);
    auto& edit = std::get<CallPanelEdit>(contents.edit);
    edit.settings.lockTime = 5;
    for (std::size_t i = 0; i < edit.flats.size(); i += 10)
        edit.flats[i].PF020 = !edit.flats[i].PF020;
    for (std::size_t i = 0; i < edit.keys.size(); i += 100)
        edit.keys[i].key = i % 300 == 0 ? "" : hexText(static_cast<uint32_t>(0xA00000 + i), 6);
    return storeImage(image, contents);
}

// Two loaded images compared: the comparison alone.
void diffFullMk513Contents(benchmark::State& state) {
    const ByteImage before = fullMk513Image();
    const EditorContents older = loadImage(before, 0);
    const EditorContents newer = loadImage(visitedMk513Image(before), 0);
    std::size_t changes = 0;
    for (auto _ : state) {
        ImageComparison comparison = compareContents(older, newer);
        changes = comparison.differences.size();
        benchmark::DoNotOptimize(comparison.differences.data());
    }
    state.counters["changes"] = double(changes);
}
BENCHMARK(diffFullMk513Contents)->Unit(benchmark::kMicrosecond);

// Two images compared from their bytes: both loads and the comparison, as image diff runs.
void diffFullMk513Images(benchmark::State& state) {
    const ByteImage before = fullMk513Image();
    const ByteImage after = visitedMk513Image(before);
    for (auto _ : state) {
        ImageComparison comparison = compareImages(before, after);
        benchmark::DoNotOptimize(comparison.differences.data());
    }
}
BENCHMARK(diffFullMk513Images)->Unit(benchmark::kMicrosecond);

} // namespace
