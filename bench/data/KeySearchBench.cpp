// Searching every site for a key: 10,000 records of "База изделий", each with a full image of
// one of the layouts (MK513 panels with 2100 keys, KBX controllers with 1785, KS700 panels with
// 768, and some memories that are no editable image), searched through the data layer as
// armctl keys find and the search window do. Also one image matched, beside the editor's load
// of the same image, and the process's peak memory, which must not grow with the records.
//   bench_key_search [--records=N] [benchmark options]

#include "GridBenchmarks.h"
#include "checksums/Checksums.h"
#include "data/Schema.h"
#include "data/SiteConnection.h"
#include "data/SiteKeySearch.h"
#include "data/Workspace.h"
#include "image/ImageCodec.h"
#include "image/ImageFactory.h"
#include "image/KeyMatcher.h"
#include "image/RomIdKey.h"
#include "image/TextNumbers.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

using namespace tkm;

namespace {

int records = 10000;

// A ROM id with a right CRC, as a KS700 keeps it: family 01 and the serial number given.
std::string romId(uint64_t serial) {
    uint8_t rom[7] = {0x01};
    for (int i = 1; i < 7; ++i)
        rom[i] = uint8_t(serial >> (8 * (i - 1)));
    std::string text = hexText(oneWireCrc(std::span(rom, 7), 0, Crc8), 2);
    for (int i = 6; i >= 1; --i)
        text += hexText(rom[i], 2);
    return text + "01";
}

// The key looked for, touched to the reader: found in three sites out of a hundred, one of
// each layout.
const std::string& wantedKey() {
    static const std::string key = romId(0xA1ABCDEF);
    return key;
}
bool holdsWantedKey(int record) {
    const int place = record % 100;
    return place == 0 || place == 5 || place == 7;
}

// A layout's fresh image with every key slot in use; `wanted` puts the key looked for into one.
QByteArray fullImage(int layout, bool wanted) {
    const ByteImage fresh = layout == 0   ? newCallPanelImage(4, "HU333")
                            : layout == 1 ? newKbxImage()
                                          : newKs700Image();
    EditorContents contents = loadImage(fresh, 0);
    std::visit(
        [&](auto& edit) {
            using E = std::decay_t<decltype(edit)>;
            for (std::size_t i = 0; i < edit.keys.size(); ++i) {
                const auto serial = static_cast<uint32_t>(0x100000 + 7 * i);
                if constexpr (std::is_same_v<E, CallPanelEdit>)
                    edit.keys[i].key = hexText(serial, 6);
                else if constexpr (std::is_same_v<E, KbxEdit>)
                    edit.keys[i].key = hexText(serial, 8);
                else {
                    edit.keys[i].key = romId(0x445566000000 | serial);
                    edit.keys[i].flat = int(i % 100) + 1;
                }
            }
            if (wanted)
                edit.keys[edit.keys.size() / 2].key = keyFromRomId(contents.format(), wantedKey());
        },
        contents.edit);
    const ByteImage stored = storeImage(fresh, contents);
    return QByteArray(reinterpret_cast<const char*>(stored.data()), qsizetype(stored.size()));
}

struct SiteTable {
    QTemporaryDir folder;
    SiteConnection module;

    SiteTable() {
        const auto files = createWorkspace(folder.path(), false);
        module.open(files.udlPath);
        QByteArray images[3][2];
        for (int layout = 0; layout < 3; ++layout)
            for (int wanted = 0; wanted < 2; ++wanted)
                images[layout][wanted] = fullImage(layout, wanted);
        const QByteArray memory(32704, char(0xFF)); // a DS1977 memory: skipped
        runInTransaction(module.database(), [&] {
            for (int i = 0; i < records; ++i) {
                // 40 % call panels, 30 % door controllers, 20 % KS700, 10 % other memories.
                const int kind = i % 10;
                const int layout = kind < 4 ? 0 : kind < 7 ? 1 : kind < 9 ? 2 : -1;
                runStatement(module.database(),
                             "INSERT INTO \"База изделий\" (\"КФ\", \"Улица\", \"Дом\", "
                             "\"Подъезд\") VALUES (?, ?, ?, ?)",
                             {layout < 0 ? memory : images[layout][holdsWantedKey(i)],
                              QStringLiteral("Улица %1").arg(i % 97), QString::number(i % 300),
                              QString::number(i % 4 + 1)});
            }
        });
    }
};

SiteTable& table() {
    static SiteTable instance;
    return instance;
}

void BM_FindKeyInSites(benchmark::State& state) {
    auto& module = table().module;
    SiteKeySearchResult result;
    for (auto _ : state) {
        result = findKeyInSites(module, QString::fromStdString(wantedKey()));
        benchmark::DoNotOptimize(result.matches.data());
    }
    state.counters["sites"] = result.searched + result.skipped;
    state.counters["matches"] = double(result.matches.size());
    state.counters["skipped"] = result.skipped;
    bench::countPeakMemory(state);
}

// One image: the matcher against the editor's full load, per layout (0 MK513, 1 KBX, 2 KS700).
void BM_MatchOneImage(benchmark::State& state) {
    const QByteArray image = fullImage(int(state.range(0)), true);
    const std::span bytes(reinterpret_cast<const uint8_t*>(image.constData()),
                          std::size_t(image.size()));
    const KeyMatcher matcher(wantedKey());
    for (auto _ : state) {
        auto found = matcher.find(bytes);
        benchmark::DoNotOptimize(&found);
    }
}

void BM_LoadOneImage(benchmark::State& state) {
    const QByteArray image = fullImage(int(state.range(0)), true);
    const std::span bytes(reinterpret_cast<const uint8_t*>(image.constData()),
                          std::size_t(image.size()));
    for (auto _ : state) {
        auto contents = loadImage(bytes, 0);
        benchmark::DoNotOptimize(&contents);
    }
}

} // namespace

BENCHMARK(BM_FindKeyInSites)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_MatchOneImage)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadOneImage)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--records=", 10) == 0)
            records = std::stoi(argv[i] + 10);
    benchmark::Initialize(&argc, argv);
    table();
    std::printf("table ready: %d records, peak %ld MiB after filling\n", records,
                bench::peakMemoryKiB() / 1024);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
