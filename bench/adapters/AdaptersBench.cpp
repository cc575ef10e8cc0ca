// Whole DS1996 and DS1977 transfers through the serial adapter driver and the emulated adapter,
// which holds every reply until the serial bytes and 1-Wire slots it needs would have passed
// (at the chip's serial rate and the line's speed) and then adds a USB-serial converter's 2 ms
// turn-around. Each transfer runs at standard speed (the setting "standard") and at overdrive
// (the setting "auto"). Reported per transfer:
//   wall_s        the time the transfer took
//   bus_s         the time its resets, slots and pull-ups need on the line (the physical limit)
//   serial_bytes  serial bytes, both directions
//   answers       replies from the adapter (one per exchange)
//   answers_per_page  for the writes: answers per page written

#include "PtyAdapter.h"
#include "links/Ds1977Transfer.h"
#include "links/Ds1996Transfer.h"
#include "links/OneWireNetwork.h"
#include "links/drivers/HardwareDrivers.h"
#include "links/sim/Ds1977Device.h"
#include "links/sim/Ds1996Device.h"
#include "links/sim/SimulatedLine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace tkm;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::microseconds Turnaround{2000};

struct EmulatedReader {
    sim::SimulatedLine line;
    std::shared_ptr<sim::SimulatedDevice> device;
    emu::PtyAdapter adapter;
    std::thread serving;
    std::unique_ptr<OneWireNetwork> network;

    EmulatedReader(std::shared_ptr<sim::SimulatedDevice> onReader, bool overdrive)
        : device(std::move(onReader)), adapter(line, {true, Turnaround}),
          serving([this] { adapter.run(); }) {
        adapter.call([this] { line.attach(device); });
        DriverResolver resolver;
        resolver.add(PortTypeSerial,
                     serialAdapterFactory([this, overdrive](const std::string& key) {
                         return key == ReaderSpeedSetting
                                    ? std::optional<std::string>(overdrive ? "auto" : "standard")
                                    : std::optional(adapter.path());
                     }));
        network = std::make_unique<OneWireNetwork>(0, PortTypeSerial, 3, resolver);
    }
    ~EmulatedReader() {
        network.reset();
        adapter.stop();
        serving.join();
    }
    emu::AdapterCounters counters() {
        emu::AdapterCounters now;
        adapter.call([&] { now = adapter.counters(); });
        return now;
    }
};

template <typename Transfer>
void measure(benchmark::State& state, EmulatedReader& reader, int pagesWritten, Transfer transfer) {
    for (auto _ : state) {
        const emu::AdapterCounters before = reader.counters();
        const auto start = Clock::now();
        transfer();
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        const emu::AdapterCounters after = reader.counters();
        const auto answers = static_cast<double>(after.answers - before.answers);
        state.counters["wall_s"] = wall;
        state.counters["bus_s"] =
            std::chrono::duration<double>(after.busTime - before.busTime).count();
        state.counters["serial_bytes"] =
            static_cast<double>(after.bytesIn - before.bytesIn + after.bytesOut - before.bytesOut);
        state.counters["answers"] = answers;
        if (pagesWritten > 0)
            state.counters["answers_per_page"] = answers / pagesWritten;
    }
}

std::vector<uint8_t> pattern(std::size_t size) {
    std::vector<uint8_t> image(size);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 13 + (i >> 9));
    return image;
}

std::shared_ptr<sim::SimulatedDevice> ds1996() {
    return std::make_shared<sim::Ds1996Device>(sim::makeRomId(0x0C, 0x1996), pattern(8192));
}

std::shared_ptr<sim::SimulatedDevice> ds1977() {
    auto memory = pattern(sim::Ds1977Device::UserSize);
    return std::make_shared<sim::Ds1977Device>(sim::makeRomId(0x37, 0x1977), memory);
}

void readDs1996Image(benchmark::State& state, bool overdrive) {
    EmulatedReader reader(ds1996(), overdrive);
    std::vector<uint8_t> image;
    measure(state, reader, 0, [&] { readDs1996(reader.network.get(), 512, image); });
}

void writeDs1996Image(benchmark::State& state, bool overdrive) {
    EmulatedReader reader(ds1996(), overdrive);
    const std::vector<uint8_t> image = pattern(DS1996ImageSize);
    measure(state, reader, DS1996ImageSize / 32, [&] { writeDs1996(reader.network.get(), image); });
}

// Real sleeps: the emulated adapter times each strong pull-up by the clock.
void readDs1977Image(benchmark::State& state, bool overdrive) {
    EmulatedReader reader(ds1977(), overdrive);
    std::vector<uint8_t> image;
    measure(state, reader, 0, [&] { readDs1977(reader.network.get(), image, AccessPassword{}); });
}

void writeDs1977Image(benchmark::State& state, bool overdrive) {
    EmulatedReader reader(ds1977(), overdrive);
    const std::vector<uint8_t> image = pattern(DS1977ImageSize);
    measure(state, reader, DS1977ImageSize / 64,
            [&] { writeDs1977(reader.network.get(), image, AccessPassword{}); });
}

BENCHMARK_CAPTURE(readDs1996Image, standard, false)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(readDs1996Image, overdrive, true)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(writeDs1996Image, standard, false)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(writeDs1996Image, overdrive, true)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(readDs1977Image, standard, false)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(readDs1977Image, overdrive, true)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(writeDs1977Image, standard, false)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(writeDs1977Image, overdrive, true)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
