// A whole DS1996 read and write through the serial adapter driver and the emulated adapter,
// which holds every reply until the 1-Wire slots it needs would have passed at standard
// speed and then adds a USB-serial converter's 2 ms turn-around. Reported per transfer:
//   wall_s     the time the transfer took
//   bus_s      the time its resets, slots and pull-ups need on the line (the physical limit)
//   ratio      wall_s / bus_s
//   serial_per_byte  serial bytes (both directions) per byte carried on the 1-Wire

#include "PtyAdapter.h"
#include "links/Ds1996Transfer.h"
#include "links/OneWireNetwork.h"
#include "links/drivers/HardwareDrivers.h"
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
    std::shared_ptr<sim::Ds1996Device> device;
    emu::PtyAdapter adapter;
    std::thread serving;
    std::unique_ptr<OneWireNetwork> network;

    EmulatedReader()
        : device(std::make_shared<sim::Ds1996Device>(sim::makeRomId(0x0C, 0x1996))),
          adapter(line, {true, Turnaround}), serving([this] { adapter.run(); }) {
        adapter.call([this] { line.attach(device); });
        DriverResolver resolver;
        resolver.add(PortTypeSerial, serialAdapterFactory([this](const std::string&) {
                         return std::optional(adapter.path());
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
void measure(benchmark::State& state, EmulatedReader& reader, Transfer transfer) {
    for (auto _ : state) {
        const emu::AdapterCounters before = reader.counters();
        const auto start = Clock::now();
        transfer();
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        const emu::AdapterCounters after = reader.counters();
        const double bus = std::chrono::duration<double>(after.busTime - before.busTime).count();
        const double lineBytes = static_cast<double>(after.slots - before.slots) / 8.0;
        const double serial =
            static_cast<double>(after.bytesIn - before.bytesIn + after.bytesOut - before.bytesOut);
        state.counters["wall_s"] = wall;
        state.counters["bus_s"] = bus;
        state.counters["ratio"] = wall / bus;
        state.counters["serial_per_byte"] = serial / lineBytes;
    }
}

std::vector<uint8_t> pattern() {
    std::vector<uint8_t> image(DS1996ImageSize);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 13 + (i >> 9));
    return image;
}

void serialReadDs1996(benchmark::State& state) {
    EmulatedReader reader;
    std::vector<uint8_t> image;
    measure(state, reader, [&] { readDs1996(reader.network.get(), 512, image); });
}

void serialWriteDs1996(benchmark::State& state) {
    EmulatedReader reader;
    const std::vector<uint8_t> image = pattern();
    measure(state, reader, [&] { writeDs1996(reader.network.get(), image); });
}

BENCHMARK(serialReadDs1996)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(serialWriteDs1996)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
