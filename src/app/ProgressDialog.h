#pragma once
// ProgressDialog ("Ожидание"): the progress form of long transfers. It is shown without blocking
// the main window and stays on top; its close button and its "Отмена" button only hide it, which
// is how the engineer gives up waiting for an iButton. Its text says what the transfer waits for
// or which page it writes. Its timer moves the bar one step every 25 ms up to its maximum.

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace tkm {

class ProgressDialog : public QDialog {
    Q_OBJECT
    // The name the error box shows for errors raised here.
    Q_CLASSINFO("ErrorBoxName", "TForm1")
  public:
    static constexpr int TimerIntervalMs = 25;
    static constexpr int InitialMaximum = 270;

    explicit ProgressDialog(QWidget* parent = nullptr);

    QProgressBar& progressBar() { return *progressBar_; }
    QTimer& timer() { return *timer_; }
    QPushButton& cancelButton() { return *cancel_; }

    // Shows the form at position 0 with the given maximum and text; the timer runs only when
    // asked; "Отмена" is enabled (waiting may always be given up).
    void start(int maximum, bool timerRunning, const QString& text = {});
    void setText(const QString& text);
    QString text() const;
    // While bytes move nothing can be given up: "Отмена" is disabled.
    void setCancellable(bool cancellable);

  private slots:
    // One step of the bar, up to its maximum.
    void advance();

  private:
    QLabel* text_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QTimer* timer_ = nullptr;
};

} // namespace tkm
