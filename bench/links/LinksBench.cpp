// The four whole-memory transfers on the simulated bus: the CPU time each costs here, and the
// bus time the same traffic takes on a real line at standard speed (the "bus_ms" counter).

#include "links/DriverResolver.h"
#include "links/Ds1977Transfer.h"
#include "links/Ds1996Transfer.h"
#include "links/sim/Ds1977Device.h"
#include "links/sim/Ds1996Device.h"
#include "links/sim/SimulatedBus.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace tkm;

std::vector<uint8_t> pattern(std::size_t size) {
    std::vector<uint8_t> image(size);
    for (std::size_t i = 0; i < size; ++i)
        image[i] = static_cast<uint8_t>(i * 13 + (i >> 9));
    return image;
}

struct Reader {
    std::shared_ptr<sim::SimulatedBus> bus = std::make_shared<sim::SimulatedBus>();
    std::unique_ptr<OneWireNetwork> network;

    explicit Reader(std::shared_ptr<sim::SimulatedDevice> device) {
        bus->line().attach(std::move(device));
        network = std::make_unique<OneWireNetwork>(0, PortTypeUsb, 3, singleDriverResolver(bus));
    }
    SleepFor sleep() {
        return [b = bus](std::chrono::microseconds d) { b->sleep(d); };
    }
};

template <typename Transfer>
void measure(benchmark::State& state, Reader& reader, std::size_t bytes, Transfer transfer) {
    double busMs = 0;
    for (auto _ : state) {
        const auto before = reader.bus->busTime();
        transfer();
        busMs = std::chrono::duration<double, std::milli>(reader.bus->busTime() - before).count();
    }
    state.counters["bus_ms"] = busMs;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void readDs1996Image(benchmark::State& state) {
    Reader reader(std::make_shared<sim::Ds1996Device>(sim::makeRomId(0x0C, 1), pattern(8192)));
    std::vector<uint8_t> image;
    measure(state, reader, DS1996ImageSize,
            [&] { readDs1996(reader.network.get(), 512, image, [] {}); });
}

void writeDs1996Image(benchmark::State& state) {
    Reader reader(std::make_shared<sim::Ds1996Device>(sim::makeRomId(0x0C, 1)));
    const auto image = pattern(DS1996ImageSize);
    measure(state, reader, DS1996ImageSize,
            [&] { writeDs1996(reader.network.get(), image, [] {}); });
}

void readDs1977Image(benchmark::State& state) {
    Reader reader(
        std::make_shared<sim::Ds1977Device>(sim::makeRomId(0x37, 1), pattern(DS1977ImageSize)));
    std::vector<uint8_t> image;
    const auto sleep = reader.sleep();
    measure(state, reader, DS1977ImageSize,
            [&] { readDs1977(reader.network.get(), image, AccessPassword{}, sleep); });
}

void writeDs1977Image(benchmark::State& state) {
    Reader reader(std::make_shared<sim::Ds1977Device>(sim::makeRomId(0x37, 1)));
    const auto image = pattern(DS1977ImageSize);
    const auto sleep = reader.sleep();
    measure(state, reader, DS1977ImageSize,
            [&] { writeDs1977(reader.network.get(), image, AccessPassword{}, sleep); });
}

} // namespace

BENCHMARK(readDs1996Image)->Unit(benchmark::kMillisecond);
BENCHMARK(writeDs1996Image)->Unit(benchmark::kMillisecond);
BENCHMARK(readDs1977Image)->Unit(benchmark::kMillisecond);
BENCHMARK(writeDs1977Image)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
