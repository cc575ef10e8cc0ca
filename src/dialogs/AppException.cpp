/*
 * Keeps the one installed error handler and builds the caption of the error box.
 * reportAppException passes an error to the handler. It falls back to writing the caption and
 * message to stderr when no handler is installed or when the handler itself raises a
 * std::exception. guarded() reports any error from a slot body together with its sender, and a
 * throw of a non-std type becomes an AppError.
 */
#include "dialogs/AppException.h"

#include "core/Errors.h"

#include <QMetaClassInfo>

#include <iostream>
#include <new>

namespace tkm {

namespace {

// A function-local static, so the handler exists from the first call whatever the order of static
// initialisation; it starts empty.
AppExceptionHandler& handler() {
    static AppExceptionHandler installed;
    return installed;
}

} // namespace

void setAppExceptionHandler(AppExceptionHandler newHandler) {
    handler() = std::move(newHandler);
}

bool hasAppExceptionHandler() {
    return bool(handler());
}

void reportAppException(QObject* sender, const std::exception& error) {
    if (handler()) {
        // The handler may show a modal box; a second failure inside it must not escape.
        try {
            handler()(sender, error);
            return;
        } catch (const std::exception& nested) {
            std::cerr << "error while reporting an error: " << nested.what() << '\n';
        }
    }
    // Reached without a handler or after the handler failed; the line reads like "[MainWindow]
    // {Exception} message".
    std::cerr << errorBoxCaption(sender, error).toStdString() << ' ' << error.what() << '\n';
}

QString senderClassName(const QObject* sender) {
    // With no sender the caption names "TApplication".
    if (!sender)
        return QStringLiteral("TApplication");
    const QMetaObject* meta = sender->metaObject();
    // An "ErrorBoxName" class info on the sender's class replaces its own name in the caption.
    if (const int alias = meta->indexOfClassInfo("ErrorBoxName"); alias >= 0)
        return QString::fromLatin1(meta->classInfo(alias).value());
    QString name = QString::fromLatin1(meta->className());
    const auto scope = name.lastIndexOf(QLatin1String("::"));
    // "tkm::MainWindow" gives "MainWindow"; a name without a scope stays as it is.
    return scope < 0 ? name : name.mid(scope + 2);
}

QString errorClassName(const std::exception& error) {
    // An AppError names its own class, an out-of-memory error is reported as "EOutOfMemory", and
    // every other error as "Exception".
    if (const auto* appError = dynamic_cast<const AppError*>(&error))
        return QString::fromLatin1(appError->className());
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return QStringLiteral("EOutOfMemory");
    return QStringLiteral("Exception");
}

QString errorBoxCaption(const QObject* sender, const std::exception& error) {
    return QStringLiteral("[") + senderClassName(sender) + QStringLiteral("] {") +
           errorClassName(error) + QStringLiteral("}");
}

void guarded(QObject* sender, const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& error) {
        reportAppException(sender, error);
    } catch (...) {
        reportAppException(sender, AppError("Неизвестная ошибка"));
    }
}

} // namespace tkm
