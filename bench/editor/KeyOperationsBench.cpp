// The editor's key operations on the largest call panel, an MK513 with 300 flats and 2100 key
// slots, offscreen, on a real site database: a copy and paste of all 2100 keys into an empty
// panel, and the recomputation of every call code after a change of the first flat.

#include "AppException.h"
#include "DeviceInfoUnit.h"
#include "ImageFactory.h"
#include "MainDataModuleUnit.h"
#include "ScriptedDialogs.h"
#include "WorkTable.h"
#include "Workspace.h"

#include <QSpinBox>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace tkm;

constexpr int Mk513KeySlots = 2100;

struct Editor {
    QTemporaryDir folder;
    TMainDataModule data;
    ScriptedDialogs dialogs;
    ConfigurationState state;
    std::unique_ptr<TDeviceInfoForm> form;

    Editor() {
        data.Open(CreateWorkspace(folder.path(), false).udlPath);
        form = std::make_unique<TDeviceInfoForm>(data, dialogs, state);
        state.image = NewCallPanelImage(4, "HU332");
    }
    // Loads the empty panel, with every key slot filled when `fullKeys`.
    void load(bool fullKeys) {
        form->Load();
        if (!fullKeys)
            return;
        data.ExecuteSql(
            QStringLiteral("UPDATE \"__Ключи\" SET \"Ключ\" = printf('%06X', rowid + 1048576)"));
        form->TableKeys().open();
    }
    int usedKeys() {
        int used = 0;
        for (int row = 0; row < form->TableKeys().rowCount(); ++row)
            used += form->TableKeys().value(row, 0).toString().isEmpty() ? 0 : 1;
        return used;
    }
};

void BM_CopyAndPasteAllKeys(benchmark::State& run) {
    Editor editor;
    for (auto _ : run) {
        run.PauseTiming();
        editor.load(true);
        run.ResumeTiming();
        editor.form->ExportCommand(nullptr);
        run.PauseTiming();
        editor.load(false);
        run.ResumeTiming();
        editor.form->ImportCommand(nullptr);
    }
    if (editor.usedKeys() != Mk513KeySlots)
        run.SkipWithError("not every key was pasted");
}

void BM_RecomputeCallCodes(benchmark::State& run) {
    Editor editor;
    editor.load(true);
    auto* firstFlat = editor.form->findChild<QSpinBox*>(QStringLiteral("FirstFlat"));
    int value = 1;
    for (auto _ : run)
        firstFlat->setValue(value = value == 1 ? 11 : 1);
}

BENCHMARK(BM_CopyAndPasteAllKeys)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();
BENCHMARK(BM_RecomputeCallCodes)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
