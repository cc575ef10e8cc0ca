/*
 * Adapts the reader port control and the progress dialog to the DeviceWriteHost interface. The
 * network, key presence and polling calls go straight to the reader. The progress calls drive the
 * dialog, its bar and its timer, together with a wake-up timer. showProgress reopens the dialog
 * with the bar's current maximum, which runProgress may change later. closeProgress stops both
 * timers before it closes the dialog.
 */
#include "app/EditorDeviceHost.h"

#include "app/ProgressDialog.h"
#include "app/ReaderPortControl.h"

#include <QCoreApplication>
#include <QProgressBar>

namespace tkm {

namespace {

constexpr int WakeUpMs = 100;

} // namespace

EditorDeviceHost::EditorDeviceHost(ReaderPortControl& reader, ProgressDialog& progress)
    : reader_(reader), progress_(progress) {
    // The wake-up timer is started only in showProgress and stopped only in closeProgress; while
    // it runs, a blocking processMessages gets a timer event at least every 100 ms.
    wakeUp_.setInterval(WakeUpMs);
}

std::shared_ptr<OneWireNetwork> EditorDeviceHost::currentNetwork() {
    return reader_.currentNetwork();
}

bool EditorDeviceHost::keyOnReader() const {
    return reader_.keyOnReader();
}

void EditorDeviceHost::resumePolling() {
    reader_.resumePolling();
}

void EditorDeviceHost::pausePolling() {
    reader_.pausePolling();
}

void EditorDeviceHost::showProgress() {
    progress_.start(progress_.progressBar().maximum(), false);
    wakeUp_.start();
}

bool EditorDeviceHost::progressShown() const {
    return progress_.isVisible();
}

void EditorDeviceHost::runProgress(int maximum) {
    progress_.progressBar().setMaximum(maximum);
    progress_.timer().start();
}

void EditorDeviceHost::closeProgress() {
    wakeUp_.stop();
    progress_.timer().stop();
    progress_.close();
}

void EditorDeviceHost::processMessages(bool waitForOne) {
    // With WaitForMoreEvents the call blocks until at least one event arrives and then handles
    // what is pending; without it, the call returns at once after handling what is already queued.
    if (waitForOne)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    else
        QCoreApplication::processEvents();
}

} // namespace tkm
