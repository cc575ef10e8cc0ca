#include "app/ProgressDialog.h"

#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace tkm {

ProgressDialog::ProgressDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Ожидание"));
    setModal(false);
    setFixedSize(369, 55);

    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName(QStringLiteral("cxProgressBar"));
    progressBar_->setFixedSize(300, 21);
    progressBar_->setRange(0, InitialMaximum);
    progressBar_->setValue(0);
    progressBar_->setTextVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(progressBar_, 0, Qt::AlignCenter);

    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("Timer1"));
    timer_->setInterval(TimerIntervalMs);
    connect(timer_, &QTimer::timeout, this, &ProgressDialog::advance);
}

void ProgressDialog::start(int maximum, bool timerRunning) {
    progressBar_->setRange(0, maximum);
    progressBar_->setValue(0);
    if (timerRunning)
        timer_->start();
    else
        timer_->stop();
    show();
}

void ProgressDialog::advance() {
    progressBar_->setValue(std::min(progressBar_->value() + 1, progressBar_->maximum()));
}

} // namespace tkm
