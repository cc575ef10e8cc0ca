#pragma once
// TForm1 ("Ожидание"): the progress form of long transfers. It is shown without blocking the
// main window and stays on top; its close button only hides it, which is how the engineer
// gives up waiting for an iButton. Timer1 moves the bar one step every 25 ms up to its maximum.

#include <QDialog>

class QProgressBar;
class QTimer;

namespace tkm {

class TForm1 : public QDialog {
    Q_OBJECT
  public:
    static constexpr int TimerIntervalMs = 25;
    static constexpr int InitialMaximum = 270;

    explicit TForm1(QWidget* parent = nullptr);

    QProgressBar& cxProgressBar() { return *progressBar_; }
    QTimer& Timer1() { return *timer1_; }

    // Shows the form at position 0 with the given maximum; Timer1 runs only when asked.
    void Start(int maximum, bool timerRunning);
    void Timer1Timer();

  private:
    QProgressBar* progressBar_ = nullptr;
    QTimer* timer1_ = nullptr;
};

} // namespace tkm
