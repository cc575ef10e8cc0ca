#include "AppException.h"

#include "Errors.h"

#include <iostream>
#include <new>

namespace tkm {

namespace {

AppExceptionHandler& handler() {
    static AppExceptionHandler installed;
    return installed;
}

} // namespace

void SetAppExceptionHandler(AppExceptionHandler newHandler) {
    handler() = std::move(newHandler);
}

bool HasAppExceptionHandler() {
    return bool(handler());
}

void ReportAppException(QObject* sender, const std::exception& error) {
    if (handler()) {
        // The handler may show a modal box; a second failure inside it must not escape.
        try {
            handler()(sender, error);
            return;
        } catch (const std::exception& nested) {
            std::cerr << "error while reporting an error: " << nested.what() << '\n';
        }
    }
    std::cerr << ErrorBoxCaption(sender, error).toStdString() << ' ' << error.what() << '\n';
}

QString SenderClassName(const QObject* sender) {
    if (!sender)
        return QStringLiteral("TApplication");
    QString name = QString::fromLatin1(sender->metaObject()->className());
    const auto scope = name.lastIndexOf(QLatin1String("::"));
    return scope < 0 ? name : name.mid(scope + 2);
}

QString ErrorClassName(const std::exception& error) {
    if (const auto* appError = dynamic_cast<const AppError*>(&error))
        return QString::fromLatin1(appError->className());
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return QStringLiteral("EOutOfMemory");
    return QStringLiteral("Exception");
}

QString ErrorBoxCaption(const QObject* sender, const std::exception& error) {
    return QStringLiteral("[") + SenderClassName(sender) + QStringLiteral("] {") +
           ErrorClassName(error) + QStringLiteral("}");
}

void Guarded(QObject* sender, const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& error) {
        ReportAppException(sender, error);
    } catch (...) {
        ReportAppException(sender, AppError("Неизвестная ошибка"));
    }
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ReportAppException(receiver, error);
    } catch (...) {
        ReportAppException(receiver, AppError("Неизвестная ошибка"));
    }
    return false;
}

} // namespace tkm
