#pragma once
// The editor's DS1996 writes served by the main window: its reader session and key polling,
// status panel 1, and the progress form.

#include "DeviceWriteHost.h"

#include <QTimer>

namespace tkm {

class ReaderPortControl;
class TForm1;
class TMainForm;

class EditorDeviceHost final : public DeviceWriteHost {
  public:
    EditorDeviceHost(TMainForm& form, ReaderPortControl& reader, TForm1& progress);

    std::shared_ptr<OneWireNetwork> CurrentNetwork() override;
    QString ReaderStatusText() const override;
    void StartPolling() override;
    void StopPolling() override;
    void ShowProgress() override;
    bool ProgressShown() const override;
    void RunProgress(int maximum) override;
    void CloseProgress() override;
    void ProcessMessages(bool waitForOne) override;

  private:
    TMainForm& form_;
    ReaderPortControl& reader_;
    TForm1& progress_;
    // Wakes the wait for a key now and then even when no port polls and nothing else happens.
    QTimer wakeUp_;
};

} // namespace tkm
