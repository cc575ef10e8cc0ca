/*
 * Helpers shared by the site commands. They take "--udl U" out of the words, create the core
 * application object, and turn a site's number and address into JSON or text. The only state they
 * keep is the static argv handed to the application.
 */
#include "cli/SiteArguments.h"

namespace tkm::cli {

SiteArguments takeUdlOption(const std::vector<std::string>& args) {
    // Starts from the default data-link file. A repeated --udl keeps the last one, and every other
    // word stays in order.
    SiteArguments split{"ZemkoARM.udl", {}};
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--udl") {
            split.words.push_back(args[i]);
            continue;
        }
        if (i + 1 >= args.size())
            throw std::invalid_argument("--udl needs a file");
        split.udl = args[++i];
    }
    return split;
}

std::unique_ptr<QCoreApplication> makeCoreApplication() {
    // The application keeps referring to these.
    static int argc = 1;
    static char name[] = "armctl";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QCoreApplication>(argc, argv);
}

QJsonValue siteNumberJson(const QVariant& number) {
    if (number.isNull())
        return QJsonValue(QJsonValue::Null);
    bool integer = false;
    // toLongLong reports whether the conversion worked. For example, 12 or "12" become the JSON
    // number 12, while "12A" stays as text.
    const qlonglong value = number.toLongLong(&integer);
    return integer ? QJsonValue(value) : QJsonValue(number.toString());
}

QJsonValue textOrNull(const QString& text) {
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

QString siteNumberText(const QVariant& number) {
    return QStringLiteral("№ %1").arg(number.isNull() ? QStringLiteral("-") : number.toString());
}

QString addressText(const QStringList& columns) {
    // Empty columns are dropped so that no doubled ", " appears; when every column is empty the
    // result is an empty string.
    QStringList filled;
    for (const auto& part : columns)
        if (!part.isEmpty())
            filled << part;
    return filled.join(QLatin1String(", "));
}

} // namespace tkm::cli
