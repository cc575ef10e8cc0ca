#include "ReaderPortControl.h"

#include "AppException.h"
#include "KeyPolling.h"
#include "MainFormUnit.h"
#include "ReaderPorts.h"

#include <QComboBox>
#include <QPointer>
#include <QTimer>

namespace tkm {

namespace {

constexpr int StatusPanelReader = 1;
constexpr const char* MainFormModule = "MainFormUnit";

} // namespace

ReaderPortControl::ReaderPortControl(TMainForm& form, DriverResolver resolver, QObject* parent)
    : QObject(parent), form_(form), resolver_(std::move(resolver)) {
    QComboBox& selector = form_.PortSelector();
    {
        const QSignalBlocker blocker(selector);
        selector.clear();
        for (const auto& text : ReaderPortList())
            selector.addItem(QString::fromStdString(text));
        selector.setCurrentIndex(0);
    }
    selector.setEnabled(true);
    connect(&form_.Timer(), &QTimer::timeout, this, [this] { TimerExecute(); });
    form_.SetPortSelectorChange([this] { PortSelectorChange(); });
    // The window may outlive this object; the hook then has nothing left to close.
    form_.AddCloseHook([&form, self = QPointer<ReaderPortControl>(this)] {
        form.Timer().stop();
        if (self)
            self->closeSession();
    });
}

ReaderPortControl::~ReaderPortControl() {
    form_.SetPortSelectorChange({});
}

void ReaderPortControl::closeSession() {
    network_.reset();
}

void ReaderPortControl::PortSelectorChange() {
    QTimer& timer = form_.Timer();
    QComboBox& selector = form_.PortSelector();
    timer.stop();
    closeSession();
    form_.SetStatusPanelText(StatusPanelReader, {});
    if (!changeBound_) {
        // Bound at the first run (the window's show), so restoring the saved index opens
        // nothing by itself.
        changeBound_ = true;
        connect(&selector, &QComboBox::currentIndexChanged, this,
                [this, &selector] { Guarded(&selector, [this] { PortSelectorChange(); }); });
    }
    auto settle = [&] {
        if (network_) {
            timer.start();
        } else {
            const QSignalBlocker blocker(selector);
            selector.setCurrentIndex(0);
        }
    };
    try {
        const int index = selector.currentIndex();
        Require(IsReaderPortIndex(index), MainFormModule);
        if (const auto port = ReaderPortAt(index))
            network_ = std::make_shared<OneWireNetwork>(port->number, port->type,
                                                        ReaderSessionOption, resolver_);
    } catch (...) {
        settle();
        throw;
    }
    settle();
}

void ReaderPortControl::TimerExecute() {
    QTimer& timer = form_.Timer();
    timer.stop();
    const auto network = network_;
    if (!network)
        return;
    QString text;
    try {
        text = QString::fromStdString(PollReader(*network));
        const bool newKey = text != form_.StatusPanelText(StatusPanelReader) &&
                            text.size() == qsizetype(RomIdTextLength);
        if (newKey && handOff_.editorVisible && handOff_.editorVisible() && handOff_.addKey)
            handOff_.addKey(text);
    } catch (const std::exception& error) {
        text = QString::fromStdString(PollErrorText(error.what()));
    }
    timer.start();
    form_.SetStatusPanelText(StatusPanelReader, text);
}

} // namespace tkm
