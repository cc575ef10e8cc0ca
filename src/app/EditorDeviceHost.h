#pragma once
// The editor's DS1996 writes served by the workstation: the reader with its key polling, and
// the progress form.

#include "editor/DeviceWriteHost.h"

#include <QTimer>

namespace tkm {

class ProgressDialog;
class ReaderPortControl;

class EditorDeviceHost final : public DeviceWriteHost {
  public:
    EditorDeviceHost(ReaderPortControl& reader, ProgressDialog& progress);

    std::shared_ptr<OneWireNetwork> currentNetwork() override;
    bool keyOnReader() const override;
    void resumePolling() override;
    void pausePolling() override;
    void showProgress() override;
    bool progressShown() const override;
    void runProgress(int maximum) override;
    void closeProgress() override;
    void processMessages(bool waitForOne) override;

  private:
    ReaderPortControl& reader_;
    ProgressDialog& progress_;
    // Wakes the wait for a key now and then even when no port polls and nothing else happens.
    QTimer wakeUp_;
};

} // namespace tkm
