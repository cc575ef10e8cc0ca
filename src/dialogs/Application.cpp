/*
 * Wraps the event dispatch of QApplication so that an exception from a receiver goes to
 * reportAppException with that receiver as sender; the event then counts as unhandled.
 */
#include "dialogs/Application.h"

#include "core/Errors.h"
#include "dialogs/AppException.h"

namespace tkm {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        reportAppException(receiver, error);
    } catch (...) {
        reportAppException(receiver, AppError("Неизвестная ошибка"));
    }
    return false;
}

} // namespace tkm
