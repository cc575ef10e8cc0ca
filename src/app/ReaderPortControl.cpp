#include "app/ReaderPortControl.h"

#include "app/MainWindow.h"
#include "dialogs/AppException.h"
#include "links/KeyPolling.h"
#include "links/ReaderPorts.h"

#include <algorithm>

#include <QComboBox>
#include <QPointer>
#include <QTimer>

namespace tkm {

namespace {

constexpr int StatusPanelReader = 1;
constexpr const char* MainFormModule = "MainFormUnit";

} // namespace

ReaderPortControl::ReaderPortControl(MainWindow& form, DriverResolver resolver, QObject* parent)
    : QObject(parent), form_(form), resolver_(std::move(resolver)) {
    QComboBox& selector = form_.portSelector();
    {
        const QSignalBlocker blocker(selector);
        selector.clear();
        for (const auto& text : readerPortList())
            selector.addItem(QString::fromStdString(text));
        selector.setCurrentIndex(0);
    }
    selector.setEnabled(true);
    // The list's own width leaves no room for "COM15" beside the arrow in this style.
    selector.setSizeAdjustPolicy(QComboBox::AdjustToContents);
    selector.setFixedWidth(std::max(selector.width(), selector.sizeHint().width()));
    connect(&form_.pollingTimer(), &QTimer::timeout, this, [this] { poll(); });
    form_.setPortSelectorChange([this] { openChosenPort(); });
    // The window may outlive this object; the hook then has nothing left to close.
    form_.addCloseHook([&form, self = QPointer<ReaderPortControl>(this)] {
        form.pollingTimer().stop();
        if (self)
            self->closeSession();
    });
}

ReaderPortControl::~ReaderPortControl() {
    form_.setPortSelectorChange({});
}

void ReaderPortControl::closeSession() {
    network_.reset();
}

void ReaderPortControl::openChosenPort() {
    QTimer& timer = form_.pollingTimer();
    QComboBox& selector = form_.portSelector();
    timer.stop();
    closeSession();
    form_.setStatusPanelText(StatusPanelReader, {});
    if (!changeBound_) {
        // Bound at the first run (the window's show), so restoring the saved index opens
        // nothing by itself.
        changeBound_ = true;
        connect(&selector, &QComboBox::currentIndexChanged, this,
                [this, &selector] { guarded(&selector, [this] { openChosenPort(); }); });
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
        require(isReaderPortIndex(index), MainFormModule);
        if (const auto port = readerPortAt(index))
            network_ = std::make_shared<OneWireNetwork>(port->number, port->type,
                                                        ReaderSessionOption, resolver_);
    } catch (...) {
        settle();
        throw;
    }
    settle();
}

void ReaderPortControl::poll() {
    QTimer& timer = form_.pollingTimer();
    timer.stop();
    const auto network = network_;
    if (!network)
        return;
    QString text;
    try {
        text = QString::fromStdString(pollReader(*network));
        const bool newKey = text != form_.statusPanelText(StatusPanelReader) &&
                            text.size() == qsizetype(RomIdTextLength);
        if (newKey && handOff_.editorVisible && handOff_.editorVisible() && handOff_.addKey)
            handOff_.addKey(text);
    } catch (const std::exception& error) {
        text = QString::fromStdString(pollErrorText(error.what()));
    }
    timer.start();
    form_.setStatusPanelText(StatusPanelReader, text);
}

} // namespace tkm
