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
    } catch (...) {
        settle(0);
        throw;
    }
    const auto port = readerPortAt(index);
    try {
        if (port)
            network_ = std::make_shared<OneWireNetwork>(port->number, port->type,
                                                        ReaderSessionOption, resolver_);
    } catch (const std::exception& error) {
        settle(0);
        const QString device = portDevice_ ? portDevice_(*port) : QString();
        throw AppError(QStringLiteral("Не удалось открыть порт %1%2: %3")
                           .arg(portNames().value(index),
                                device.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(device),
                                QString::fromUtf8(error.what()))
                           .toStdString());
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

QString ReaderPortControl::lookAtReader() {
    const bool polling = timer_.isActive();
    poll();
    if (!polling)
        timer_.stop();
    return readerText_;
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
