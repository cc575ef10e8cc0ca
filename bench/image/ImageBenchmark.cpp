// Load and store of a full MK513 image: 300 flats, every one of the 2100 key slots in use.
// Run with --benchmark_repetitions=10 to read the median.

#include "ImageCodec.h"
#include "ImageFactory.h"
#include "TextNumbers.h"

#include <benchmark/benchmark.h>

namespace {

using namespace tkm;

ByteImage fullMk513Image() {
    const ByteImage fresh = NewCallPanelImage(4, "HU333");
    EditorContents contents = LoadImage(fresh, 0);
    auto& edit = std::get<CallPanelEdit>(contents.edit);
    for (std::size_t i = 0; i < edit.keys.size(); ++i)
        edit.keys[i].key = HexText(static_cast<uint32_t>(0x100000 + 7 * i), 6);
    for (auto& flat : edit.flats)
        flat.PF010 = DecimalText(100 + flat.number, 4);
    return StoreImage(fresh, contents);
}

void LoadAndStoreFullMk513(benchmark::State& state) {
    const ByteImage image = fullMk513Image();
    if (LoadImage(image, 0).keyCount != 2100)
        state.SkipWithError("the image does not hold 2100 keys");
    for (auto _ : state) {
        EditorContents contents = LoadImage(image, 0);
        ByteImage stored = StoreImage(image, contents);
        benchmark::DoNotOptimize(stored.data());
    }
}
BENCHMARK(LoadAndStoreFullMk513)->Unit(benchmark::kMicrosecond);

void LoadFullMk513(benchmark::State& state) {
    const ByteImage image = fullMk513Image();
    for (auto _ : state) {
        EditorContents contents = LoadImage(image, 0);
        benchmark::DoNotOptimize(&contents);
    }
}
BENCHMARK(LoadFullMk513)->Unit(benchmark::kMicrosecond);

void StoreFullMk513(benchmark::State& state) {
    const ByteImage image = fullMk513Image();
    const EditorContents contents = LoadImage(image, 0);
    for (auto _ : state) {
        ByteImage stored = StoreImage(image, contents);
        benchmark::DoNotOptimize(stored.data());
    }
}
BENCHMARK(StoreFullMk513)->Unit(benchmark::kMicrosecond);

} // namespace
