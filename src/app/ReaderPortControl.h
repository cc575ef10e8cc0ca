#pragma once
// The reader port of the main window and the polling of the reader.
//
// portSelector offers "Выкл.", "USB0".."USB15" and "COM0".."COM15"; a choice closes the old
// session and opens currentNetwork on the new port. The window's Timer (200 ms) runs
// poll while a session is open: status panel 1 shows the touched key's ROM id or the
// reader's state, and while the editor is visible a newly touched key goes to its addKey.
// The window saves the port's index with its settings, so the port is opened again at start.

#include "links/DriverResolver.h"
#include "links/OneWireNetwork.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace tkm {

class MainWindow;

class ReaderPortControl : public QObject {
    Q_OBJECT
  public:
    struct KeyHandOff {
        std::function<bool()> editorVisible;
        std::function<void(const QString& romId)> addKey;
    };

    // Fills the window's port list and attaches to its show, Timer and close.
    ReaderPortControl(MainWindow& form, DriverResolver resolver, QObject* parent = nullptr);
    ~ReaderPortControl() override;

    void setKeyHandOff(KeyHandOff handOff) { handOff_ = std::move(handOff); }

    // Opens the session of the chosen port; an error reaches the caller after the port list
    // has returned to "Выкл.".
    void openChosenPort();
    // One poll of the reader.
    void poll();

    // A transfer holds on to the session it runs on: choosing another port meanwhile only
    // lets go of the window's reference, and the session closes when the transfer ends.
    std::shared_ptr<OneWireNetwork> currentNetwork() const { return network_; }

  private:
    void closeSession();

    MainWindow& form_;
    DriverResolver resolver_;
    std::shared_ptr<OneWireNetwork> network_;
    KeyHandOff handOff_;
    bool changeBound_ = false;
};

} // namespace tkm
