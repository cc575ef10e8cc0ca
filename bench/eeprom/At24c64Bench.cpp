// Whole-image AT24C64 transfers against the simulated EEPROM with real sleeps, as the
// workstation runs them: the write pauses 50 ms after every 32 bytes.

#include "eeprom/At24c64Transfer.h"
#include "eeprom/SimulatedEeprom.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <thread>
#include <vector>

namespace {

std::string chipFile() {
    return (std::filesystem::temp_directory_path() / "bench-at24c64.bin").string();
}

tkm::At24c64Hooks realHooks() {
    return {nullptr, nullptr, [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }};
}

void writeWholeImage(benchmark::State& state) {
    std::vector<uint8_t> image(tkm::At24c64Size, 0x5A);
    tkm::SimulatedEeprom eeprom(chipFile());
    for (auto _ : state)
        tkm::writeAt24c64(eeprom, image, realHooks());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * image.size()));
}

void readWholeImage(benchmark::State& state) {
    std::vector<uint8_t> image(tkm::At24c64Size);
    tkm::SimulatedEeprom eeprom(chipFile());
    for (auto _ : state)
        tkm::readAt24c64(eeprom, image, realHooks());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * image.size()));
}

} // namespace

BENCHMARK(writeWholeImage)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(readWholeImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
