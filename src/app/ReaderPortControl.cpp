#include "app/ReaderPortControl.h"

#include "core/Errors.h"
#include "links/KeyPolling.h"
#include "links/ReaderPorts.h"

namespace tkm {

namespace {

constexpr const char* MainWindowModule = "MainFormUnit";

} // namespace

ReaderPortControl::ReaderPortControl(DriverResolver resolver, QObject* parent)
    : QObject(parent), resolver_(std::move(resolver)) {
    timer_.setObjectName(QStringLiteral("Timer"));
    timer_.setInterval(DefaultPollingIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &ReaderPortControl::poll);
}

ReaderPortControl::~ReaderPortControl() = default;

QStringList ReaderPortControl::portNames() {
    QStringList names;
    for (const auto& text : readerPortList())
        names << QString::fromStdString(text);
    return names;
}

void ReaderPortControl::choosePort(int index) {
    timer_.stop();
    network_.reset();
    setReaderText({});
    auto settle = [this](int opened) {
        portIndex_ = network_ ? opened : 0;
        if (network_)
            timer_.start();
        emit portChanged(portIndex_);
    };
    try {
        require(isReaderPortIndex(index), MainWindowModule);
        if (const auto port = readerPortAt(index))
            network_ = std::make_shared<OneWireNetwork>(port->number, port->type,
                                                        ReaderSessionOption, resolver_);
    } catch (...) {
        settle(0);
        throw;
    }
    settle(index);
}

void ReaderPortControl::closePort() {
    timer_.stop();
    network_.reset();
}

bool ReaderPortControl::keyOnReader() const {
    return readerText_.size() == qsizetype(RomIdTextLength);
}

bool ReaderPortControl::deviceOnReader(QStringView family) const {
    return keyOnReader() || readerText_.endsWith(family);
}

void ReaderPortControl::refuseTouchedKey(const QString& reason) {
    readerText_ = QString::fromStdString(pollErrorText(reason.toStdString()));
}

void ReaderPortControl::pausePolling() {
    timer_.stop();
    emit pollingPaused();
}

void ReaderPortControl::resumePolling() {
    if (!network_)
        return;
    timer_.start();
    emit pollingResumed();
}

void ReaderPortControl::poll() {
    timer_.stop();
    const auto network = network_;
    if (!network)
        return;
    QString text;
    try {
        text = QString::fromStdString(pollReader(*network));
    } catch (const std::exception& error) {
        text = QString::fromStdString(pollErrorText(error.what()));
    }
    const bool newKey = text != readerText_ && text.size() == qsizetype(RomIdTextLength);
    readerText_ = text;
    if (newKey)
        emit keyTouched(text);
    timer_.start();
    emit readerTextChanged(readerText_);
}

void ReaderPortControl::setReaderText(const QString& text) {
    readerText_ = text;
    emit readerTextChanged(text);
}

} // namespace tkm
