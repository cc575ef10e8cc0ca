#pragma once
// The editor's DS1996 writes served by the main window: its reader session and key polling,
// status panel 1, and the progress form.

#include "editor/DeviceWriteHost.h"

#include <QTimer>

namespace tkm {

class ReaderPortControl;
class ProgressDialog;
class MainWindow;

class EditorDeviceHost final : public DeviceWriteHost {
  public:
    EditorDeviceHost(MainWindow& form, ReaderPortControl& reader, ProgressDialog& progress);

    std::shared_ptr<OneWireNetwork> currentNetwork() override;
    QString readerStatusText() const override;
    void startPolling() override;
    void stopPolling() override;
    void showProgress() override;
    bool progressShown() const override;
    void runProgress(int maximum) override;
    void closeProgress() override;
    void processMessages(bool waitForOne) override;

  private:
    MainWindow& form_;
    ReaderPortControl& reader_;
    ProgressDialog& progress_;
    // Wakes the wait for a key now and then even when no port polls and nothing else happens.
    QTimer wakeUp_;
};

} // namespace tkm
