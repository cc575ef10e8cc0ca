#include "EditorDeviceHost.h"

#include "MainFormUnit.h"
#include "ProgressUnit.h"
#include "ReaderPortControl.h"

#include <QCoreApplication>
#include <QProgressBar>

namespace tkm {

namespace {

constexpr int ReaderPanel = 1;
constexpr int WakeUpMs = 100;

} // namespace

EditorDeviceHost::EditorDeviceHost(TMainForm& form, ReaderPortControl& reader, TForm1& progress)
    : form_(form), reader_(reader), progress_(progress) {
    wakeUp_.setInterval(WakeUpMs);
}

std::shared_ptr<OneWireNetwork> EditorDeviceHost::CurrentNetwork() {
    return reader_.CurrentNetwork();
}

QString EditorDeviceHost::ReaderStatusText() const {
    return form_.StatusPanelText(ReaderPanel);
}

void EditorDeviceHost::StartPolling() {
    // Without a session there is nothing to poll.
    if (reader_.CurrentNetwork())
        form_.Timer().start();
}

void EditorDeviceHost::StopPolling() {
    form_.Timer().stop();
}

void EditorDeviceHost::ShowProgress() {
    progress_.Start(progress_.cxProgressBar().maximum(), false);
    wakeUp_.start();
}

bool EditorDeviceHost::ProgressShown() const {
    return progress_.isVisible();
}

void EditorDeviceHost::RunProgress(int maximum) {
    progress_.cxProgressBar().setMaximum(maximum);
    progress_.Timer1().start();
}

void EditorDeviceHost::CloseProgress() {
    wakeUp_.stop();
    progress_.Timer1().stop();
    progress_.close();
}

void EditorDeviceHost::ProcessMessages(bool waitForOne) {
    if (waitForOne)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    else
        QCoreApplication::processEvents();
}

} // namespace tkm
