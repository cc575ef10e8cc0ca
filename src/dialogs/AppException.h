#pragma once
// Errors that no code catches end in one place: the handler the main window installs
// (MainWindow::showError). Slots run their bodies through guarded(); Application's
// notify() is the last resort for anything else raised inside the event loop.

#include <QObject>
#include <QString>

#include <exception>
#include <functional>

namespace tkm {

using AppExceptionHandler = std::function<void(QObject* sender, const std::exception& error)>;

// Installs the handler (an empty one removes it).
void setAppExceptionHandler(AppExceptionHandler handler);
bool hasAppExceptionHandler();
// Hands an error to the handler; without one the error is written to stderr.
void reportAppException(QObject* sender, const std::exception& error);

// Class names for the error box caption: the sender's class (without namespace) and the
// error's class ("Exception" for the general error).
QString senderClassName(const QObject* sender);
QString errorClassName(const std::exception& error);
// "[" + sender class + "] {" + error class + "}"
QString errorBoxCaption(const QObject* sender, const std::exception& error);

// Runs `body`, reporting whatever it raises as an error of `sender`.
void guarded(QObject* sender, const std::function<void()>& body);

} // namespace tkm
