#pragma once
// The program's QApplication: an error that escapes an event handler still reaches the error
// box (reportAppException) instead of ending the program.

#include <QApplication>

namespace tkm {

class Application : public QApplication {
    Q_OBJECT
  public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace tkm
