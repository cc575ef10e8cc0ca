#pragma once
// ProgressDialog ("Ожидание"): the progress form of long transfers. It is shown without blocking
// the main window and stays on top; its close button only hides it, which is how the engineer gives
// up waiting for an iButton. Its timer moves the bar one step every 25 ms up to its maximum.

#include <QDialog>

class QProgressBar;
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

    // Shows the form at position 0 with the given maximum; the timer runs only when asked.
    void start(int maximum, bool timerRunning);

  private slots:
    // One step of the bar, up to its maximum.
    void advance();

  private:
    QProgressBar* progressBar_ = nullptr;
    QTimer* timer_ = nullptr;
};

} // namespace tkm
