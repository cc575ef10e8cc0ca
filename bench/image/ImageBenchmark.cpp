// Load and store of a full MK513 image: 300 flats, every one of the 2100 key slots in use.
// Run with --benchmark_repetitions=10 to read the median.

#include "image/ImageCodec.h"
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

} // namespace
