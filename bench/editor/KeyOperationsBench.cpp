// The editor's key operations on the largest call panel, an MK513 with 300 flats and 2100 key
// slots, offscreen, on a real site database: a copy and paste of all 2100 keys into an empty
// panel, and the recomputation of every call code after a change of the first flat.

#include "data/SiteConnection.h"
#include "data/Workspace.h"
#include "dialogs/Application.h"
#include "dialogs/ScriptedDialogs.h"
#include "editor/DeviceEditor.h"
#include "editor/WorkTable.h"
#include "image/ImageFactory.h"

#include <QAction>
#include <QSpinBox>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace tkm;

constexpr int Mk513KeySlots = 2100;

struct Editor {
    QTemporaryDir folder;
    SiteConnection data;
    ScriptedDialogs dialogs;
    ConfigurationState state;
    std::unique_ptr<DeviceEditor> form;

    Editor() {
        data.setWorkstationFolder(folder.filePath("workstation"));
        data.open(createWorkspace(folder.path(), false).udlPath);
        form = std::make_unique<DeviceEditor>(data, dialogs, state);
        state.image = newCallPanelImage(4, "HU332");
    }
    // Loads the empty panel, with every key slot filled when `fullKeys`.
    void load(bool fullKeys) {
        form->load();
        if (!fullKeys)
            return;
        data.executeSql(
            QStringLiteral("UPDATE \"__Ключи\" SET \"Ключ\" = printf('%06X', rowid + 1048576)"));
        form->keysTable().open();
    }
    int usedKeys() {
        int used = 0;
        for (int row = 0; row < form->keysTable().rowCount(); ++row)
            used += form->keysTable().value(row, 0).toString().isEmpty() ? 0 : 1;
        return used;
    }
};

void BM_CopyAndPasteAllKeys(benchmark::State& run) {
    Editor editor;
    for (auto _ : run) {
        run.PauseTiming();
        editor.load(true);
        run.ResumeTiming();
        editor.form->findChild<QAction*>("dxBarButtonCopy")->trigger();
        run.PauseTiming();
        editor.load(false);
        run.ResumeTiming();
        editor.form->findChild<QAction*>("dxBarButtonPaste")->trigger();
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
    Application app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
