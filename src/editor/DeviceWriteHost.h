#pragma once
// What the editor's writes to a DS1996 need from the rest of the program: the reader session
// and the key polling of the main window, and the progress form. The window supplies it; tests
// supply a scripted one.

#include <memory>

namespace tkm {

class OneWireNetwork;

class DeviceWriteHost {
  public:
    virtual ~DeviceWriteHost() = default;

    // The session on the reader port in use; null when no port is open. The write holds on to
    // it, so choosing another port meanwhile cannot pull it away.
    virtual std::shared_ptr<OneWireNetwork> currentNetwork() = 0;
    // A key lies on the reader (its 16-digit id is what the polling saw last).
    virtual bool keyOnReader() const = 0;
    // The key polling of the reader. While it runs it hands every newly touched key to the
    // editor (which ends a wait for a DS1996 by enabling the firmware button).
    virtual void resumePolling() = 0;
    virtual void pausePolling() = 0;

    // The progress form: shown with its bar at 0; still shown (the engineer closes it to
    // cancel); its bar running up to `maximum`; its bar stopped and the form closed.
    virtual void showProgress() = 0;
    virtual bool progressShown() const = 0;
    virtual void runProgress(int maximum) = 0;
    virtual void closeProgress() = 0;

    // One round of pending window messages. `waitForOne`: sleep until at least one arrives
    // (the wait for a key); otherwise return at once (between the pages of a write).
    virtual void processMessages(bool waitForOne) = 0;
};

} // namespace tkm
