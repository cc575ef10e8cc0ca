// The window's start on a large site database: from creating the main window to its first
// paint, with 100,000 and 200,000 sites of 8192-byte images, and the memory that took. Each
// start runs in a child process of its own, so that its peak memory is its own.
//   bench_window [--image=BYTES] [--folder=DIR] [benchmark options]
// The databases are made once in DIR (default: the system's temporary folder) and kept.
// Runs offscreen unless QT_QPA_PLATFORM says otherwise.

#include "app/GridView.h"
#include "app/MainWindow.h"
#include "app/SchemaCommands.h"
#include "app/TableBrowser.h"
#include "app/Workstation.h"
#include "data/Schema.h"
#include "data/SiteConnection.h"
#include "data/SiteDatabase.h"
#include "data/Workspace.h"
#include "dialogs/Application.h"
#include "dialogs/QtDialogs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QSqlQuery>

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

using namespace tkm;

namespace {

int imageSize = 8192;
QString baseFolder = QDir::tempPath();

// The workspace with `sites` records, made once.
QString workspaceOf(int sites) {
    const QString folder =
        QDir(baseFolder).filePath(QStringLiteral("bench-window-%1-%2").arg(sites).arg(imageSize));
    const QString ready = QDir(folder).filePath(QStringLiteral("ready"));
    if (QFile::exists(ready))
        return folder;
    QDir(folder).removeRecursively();
    const auto files = createWorkspace(folder, false);
    {
        ScopedDatabase database(files.databasePath, false);
        auto db = database.db();
        const QByteArray image(imageSize, char(0x3C));
        db.transaction();
        QSqlQuery insert(db);
        insert.prepare("INSERT INTO \"База изделий\" (\"Дата\", \"КФ\", \"Улица\", \"Дом\", "
                       "\"Модель\", \"Монтажник\") VALUES (?, ?, ?, ?, ?, ?)");
        for (int i = 0; i < sites; ++i) {
            insert.addBindValue(QStringLiteral("2024-01-01"));
            insert.addBindValue(imageSize > 0 ? QVariant(image) : QVariant());
            insert.addBindValue(QStringLiteral("Улица %1").arg((i * 7919) % sites));
            insert.addBindValue(QString::number(i % 300));
            insert.addBindValue(QStringLiteral("MK610"));
            insert.addBindValue(QStringLiteral("Монтажник %1").arg(i % 97));
            insert.exec();
        }
        db.commit();
    }
    QFile marker(ready);
    marker.open(QIODevice::WriteOnly);
    return folder;
}

struct StartFigures {
    double seconds = 0;
    double peakMiB = 0;
    double rowsRead = 0;
};

// Reports the first paint of a widget.
class PaintWatch : public QObject {
  public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

// In the child: starts the window as armservice does, on `udl`, until the grid is painted.
StartFigures startWindow(const QString& udl, const QString& settingsFile) {
    int argc = 1;
    char name[] = "bench_window";
    char* argv[] = {name, nullptr};
    Application app(argc, argv);
    QElapsedTimer timer;
    timer.start();
    SiteConnection database;
    QSettings settings(settingsFile, QSettings::IniFormat);
    QtDialogs dialogs;
    MainWindow window(database, settings, dialogs, udl);
    Workstation workstation(window, database, settings, dialogs);
    SchemaCommands schemaCommands(window, database, dialogs, settings);
    PaintWatch watch;
    window.browser().tableView().viewport()->installEventFilter(&watch);
    window.show();
    while (!watch.painted)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    StartFigures figures;
    figures.seconds = double(timer.nsecsElapsed()) / 1e9;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    figures.peakMiB = double(usage.ru_maxrss) / 1024.0;
    figures.rowsRead = window.browser().dataSet().rowCount();
    return figures;
}

// state.range(0): sites; state.range(1): the record focused when the window was last closed,
// as its place in the table in per cent (0: none was focused).
void BM_WindowFirstPaint(benchmark::State& state) {
    const int sites = int(state.range(0));
    const QString folder = workspaceOf(sites);
    const QString settingsFile = QDir(folder).filePath(QStringLiteral("settings.ini"));
    StartFigures last;
    for (auto _ : state) {
        QFile::remove(settingsFile);
        if (state.range(1) > 0) {
            QSettings settings(settingsFile, QSettings::IniFormat);
            settings.setValue(TableBrowser::layoutGroupOf(ProductBaseTable) +
                                  QStringLiteral("/TableView/Tag"),
                              qlonglong(std::max<int64_t>(1, sites * state.range(1) / 100)));
        }
        int pipe[2];
        if (::pipe(pipe) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipe[0]);
            const StartFigures figures =
                startWindow(QDir(folder).filePath(QStringLiteral("ZemkoARM.udl")), settingsFile);
            [[maybe_unused]] const auto written = ::write(pipe[1], &figures, sizeof figures);
            ::_exit(0);
        }
        ::close(pipe[1]);
        StartFigures figures;
        const bool got = ::read(pipe[0], &figures, sizeof figures) == sizeof figures;
        ::close(pipe[0]);
        ::waitpid(child, nullptr, 0);
        if (!got) {
            state.SkipWithError("the window did not start");
            return;
        }
        state.SetIterationTime(figures.seconds);
        last = figures;
    }
    state.counters["peak_MiB"] = last.peakMiB;
    state.counters["rows_read"] = last.rowsRead;
}

} // namespace

BENCHMARK(BM_WindowFirstPaint)
    ->ArgNames({"sites", "focused_pct"})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Args({100000, 50})
    ->Args({200000, 0})
    ->Args({200000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--image=", 8) == 0)
            imageSize = std::stoi(argv[i] + 8);
        else if (std::strncmp(argv[i], "--folder=", 9) == 0)
            baseFolder = QString::fromLocal8Bit(argv[i] + 9);
    }
    benchmark::Initialize(&argc, argv);
    {
        // The databases are made before any start is timed.
        int one = 1;
        char name[] = "bench_window";
        char* args[] = {name, nullptr};
        QCoreApplication app(one, args);
        for (const int sites : {100000, 200000})
            workspaceOf(sites);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
