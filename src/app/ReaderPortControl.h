#pragma once
// The reader: which port is open, the polling of the reader and what it last saw.
//
// The port list offers "Выкл.", "USB0".."USB15" and "COM0".."COM15"; choosing a port closes the
// old session and opens one on the new port. While a session is open the polling timer looks
// at the reader every interval: readerText() is the touched key's ROM id or the reader's state,
// and a key newly touched to the reader is announced by keyTouched(). Transfers that pump
// window messages pause the polling for their time (pausePolling/resumePolling), so no poll
// touches the line in the middle of them.

#include "links/DriverResolver.h"
#include "links/OneWireNetwork.h"
#include "links/ReaderPorts.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

namespace tkm {

class ReaderPortControl : public QObject {
    Q_OBJECT
  public:
    static constexpr int DefaultPollingIntervalMs = 200;

    // What a port is on this machine, for the message of a port that cannot be opened: the
    // device file of a COM port ("/dev/ttyUSB0"), or how a USB port is found.
    using PortDevice = std::function<QString(const ReaderPort& port)>;

    explicit ReaderPortControl(DriverResolver resolver, QObject* parent = nullptr);
    ~ReaderPortControl() override;

    void setPortDevice(PortDevice device) { portDevice_ = std::move(device); }

    // The texts of the port list; index 0 is "Выкл.".
    static QStringList portNames();
    int portIndex() const { return portIndex_; }
    // Opens the session of the port at `index` in portNames() (0 closes the port). A failure
    // leaves the port off and, once portChanged(0) has been sent, raises an error naming the
    // port and its device beside the session's own text.
    void choosePort(int index);
    // The session on the open port, or null. A transfer holds on to the session it runs on:
    // choosing another port meanwhile only lets go of this reference.
    std::shared_ptr<OneWireNetwork> currentNetwork() const { return network_; }

    // What the last poll saw: a 16-digit ROM id, "нет ключа", a fault of the line, or the
    // refusal of the last touched key. Empty while the port is off.
    QString readerText() const { return readerText_; }
    // A key (a ROM id, clean or not) lies on the reader.
    bool keyOnReader() const;
    // A key of `family` (two hexadecimal digits, e.g. "0C" for a DS1996) lies on the reader.
    bool deviceOnReader(QStringView family) const;
    // Looks at the reader now (one poll, as the timer's) and returns the reader's text.
    QString lookAtReader();
    // Shows why the key just announced by keyTouched() was not taken. It stays the reader's
    // text until the next poll, which announces the same key again.
    void refuseTouchedKey(const QString& reason);

    bool isPolling() const { return timer_.isActive(); }
    int pollingInterval() const { return timer_.interval(); }
    void setPollingInterval(int milliseconds) { timer_.setInterval(milliseconds); }

  public slots:
    // Transfers that pump messages stop the polling first and start it again afterwards;
    // resuming without an open port does nothing.
    void pausePolling();
    void resumePolling();
    // One look at the reader.
    void poll();
    // Closes the session and stops the polling (the window is closing).
    void closePort();

  signals:
    void portChanged(int index);
    void readerTextChanged(const QString& text);
    // A key (its 16-digit ROM id) that was not on the reader at the poll before.
    void keyTouched(const QString& romId);
    void pollingPaused();
    void pollingResumed();

  private:
    void setReaderText(const QString& text);

    DriverResolver resolver_;
    PortDevice portDevice_;
    std::shared_ptr<OneWireNetwork> network_;
    QTimer timer_;
    QString readerText_;
    int portIndex_ = 0;
};

} // namespace tkm
