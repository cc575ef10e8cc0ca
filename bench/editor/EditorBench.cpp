// The editor's load (everything but the modal loop) and store of the largest call panel: an
// MK513 with 300 flats and all 2100 key slots filled, offscreen, on a real site database.

#include "data/SiteConnection.h"
#include "data/Workspace.h"
#include "dialogs/Application.h"
#include "dialogs/ScriptedDialogs.h"
#include "editor/DeviceEditor.h"
#include "image/ImageFactory.h"
#include "image/Pages.h"

#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace tkm;

ByteImage fullMk513Image() {
    ByteImage image = newCallPanelImage(4, "HU333");
    payloadFromPages(image);
    for (int n = 1; n <= 300; ++n) {
        uint8_t* record = image.data() + geometry::CallPanelFlatBase +
                          geometry::CallPanelFlatSize * static_cast<std::size_t>(n - 1);
        record[0] = static_cast<uint8_t>(n), record[1] = static_cast<uint8_t>(n >> 8);
        for (int slot = 0; slot < 7; ++slot) {
            const uint32_t key = 0x100000u + static_cast<uint32_t>(n * 7 + slot);
            for (int b = 0; b < 3; ++b)
                record[5 + 3 * slot + b] = static_cast<uint8_t>(key >> (8 * b));
        }
    }
    pagesFromPayload(image);
    return image;
}

struct Editor {
    QTemporaryDir folder;
    SiteConnection data;
    ScriptedDialogs dialogs;
    ConfigurationState state;
    std::unique_ptr<DeviceEditor> form;

    // `writeAheadLog`: the database journals ahead and syncs only at checkpoints, which is
    // what the wall time of a load on a busy disk mostly depends on.
    explicit Editor(bool writeAheadLog) {
        data.open(createWorkspace(folder.path(), false).udlPath);
        if (writeAheadLog) {
            data.executeSql(QStringLiteral("PRAGMA journal_mode = WAL"));
            data.executeSql(QStringLiteral("PRAGMA synchronous = NORMAL"));
        }
        form = std::make_unique<DeviceEditor>(data, dialogs, state);
        state.image = fullMk513Image();
    }
};

void BM_LoadMk513(benchmark::State& run) {
    Editor editor(run.range(0) != 0);
    for (auto _ : run) {
        editor.form->load();
        benchmark::DoNotOptimize(editor.form->keyCount());
    }
    if (editor.form->keyCount() != 2100)
        run.SkipWithError("the image did not load with 2100 keys");
}

void BM_StoreMk513(benchmark::State& run) {
    Editor editor(false);
    editor.form->load();
    for (auto _ : run) {
        editor.form->store();
        benchmark::DoNotOptimize(editor.state.image.data());
    }
}

BENCHMARK(BM_LoadMk513)
    ->ArgName("wal")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly();
BENCHMARK(BM_StoreMk513)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly();

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
