#include "app/ProgressDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tkm {

namespace {

constexpr int FormWidth = 369;

} // namespace

ProgressDialog::ProgressDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Ожидание"));
    setModal(false);

    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("ProgressText"));
    text_->setWordWrap(true);
    text_->setAlignment(Qt::AlignCenter);
    // Room for two lines, so that a longer text never changes the form's size.
    text_->setMinimumHeight(2 * text_->fontMetrics().lineSpacing());
    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName(QStringLiteral("cxProgressBar"));
    progressBar_->setFixedSize(300, 21);
    progressBar_->setRange(0, InitialMaximum);
    progressBar_->setValue(0);
    progressBar_->setTextVisible(false);
    cancel_ = new QPushButton(QStringLiteral("Отмена"), this);
    cancel_->setObjectName(QStringLiteral("cxButtonCancel"));
    cancel_->setToolTip(QStringLiteral("Не ждать устройство"));
    connect(cancel_, &QPushButton::clicked, this, &QDialog::close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(progressBar_, 0, Qt::AlignCenter);
    layout->addWidget(cancel_, 0, Qt::AlignRight);
    // Wide as it always was; as high as the text and the button need.
    setFixedSize(FormWidth, sizeHint().height());

    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("Timer1"));
    timer_->setInterval(TimerIntervalMs);
    connect(timer_, &QTimer::timeout, this, &ProgressDialog::advance);
}

void ProgressDialog::start(int maximum, bool timerRunning, const QString& text) {
    progressBar_->setRange(0, maximum);
    progressBar_->setValue(0);
    setText(text);
    setCancellable(true);
    if (timerRunning)
        timer_->start();
    else
        timer_->stop();
    show();
}

void ProgressDialog::setText(const QString& text) {
    text_->setText(text);
}

QString ProgressDialog::text() const {
    return text_->text();
}

void ProgressDialog::setCancellable(bool cancellable) {
    cancel_->setEnabled(cancellable);
}

void ProgressDialog::advance() {
    progressBar_->setValue(std::min(progressBar_->value() + 1, progressBar_->maximum()));
}

} // namespace tkm
