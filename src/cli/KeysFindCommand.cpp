/*
 * Searches the site database for one key and prints what it finds, either as text lines with a
 * closing summary or as one JSON object. runKeysFind takes "--udl U" out of the words, accepts
 * --json and exactly one key, and opens the database while an application object is alive. It then
 * runs findKeyInSites and hands the result to one of the two printers. A build without the data
 * layer keeps the command but makes it fail.
 */
#include "cli/KeysFindCommand.h"

#include "cli/CommandGroups.h"

#include <iostream>

#ifdef TKM_HAS_DATA_LAYER

#include "cli/ImageJson.h"
#include "cli/SiteArguments.h"
#include "data/SiteConnection.h"
#include "data/SiteKeySearch.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tkm::cli {

namespace {

constexpr const char* Usage = "usage: armctl keys find KEY [--udl U] [--json]";

// Members with no value become JSON null: an empty model through textOrNull, and a missing flat
// here. Every match object therefore carries the same six members.
QJsonObject matchJson(const SiteKeyMatch& match) {
    return QJsonObject{
        {"record", match.recordKey},
        {QStringLiteral("№"), siteNumberJson(match.number)},
        {"layout", formatJsonName(match.format)},
        {"model", textOrNull(match.model)},
        {"row", match.row},
        {"flat", match.flat ? QJsonValue(*match.flat) : QJsonValue(QJsonValue::Null)},
    };
}

// The key is echoed as it was given. `skipped` is the same count the text summary gives as the
// images that could not be read.
void printMatchesJson(const QString& key, const SiteKeySearchResult& result) {
    QJsonArray matches;
    for (const auto& match : result.matches)
        matches.append(matchJson(match));
    printJson(QJsonDocument(
        QJsonObject{{"key", key}, {"skipped", result.skipped}, {"matches", matches}}));
}

// One line per match: "№", the address, the model (or layout), the row and the flat.
void printText(const QString& key, const SiteKeySearchResult& result) {
    for (const auto& match : result.matches) {
        // A match with an empty model shows its layout's JSON name in the third column instead, so
        // that column is not left blank.
        QStringList fields{siteNumberText(match.number), addressText(match.address),
                           match.model.isEmpty() ? QString::fromLatin1(formatJsonName(match.format))
                                                 : match.model,
                           QStringLiteral("строка %1").arg(match.row)};
        if (match.flat)
            fields << QStringLiteral("квартира %1").arg(*match.flat);
        std::cout << fields.join(QLatin1Char('\t')).toStdString() << '\n';
    }
    // The summary line is printed even when nothing matched. It gives the key, the match count,
    // the sites searched and the images not read.
    std::cout << QStringLiteral("Ключ %1: совпадений %2, объектов просмотрено %3, образов не "
                                "прочитано %4")
                     .arg(key)
                     .arg(result.matches.size())
                     .arg(result.searched)
                     .arg(result.skipped)
                     .toStdString()
              << '\n';
}

} // namespace

// `site.words` keeps its order, so options and the key may come in any order around "--udl U".
int runKeysFind(const std::vector<std::string>& args) {
    SiteArguments site;
    try {
        site = takeUdlOption(args);
    } catch (const std::invalid_argument& error) {
        std::cerr << "armctl keys find: " << error.what() << '\n';
        return ExitUsage;
    }
    bool json = false;
    std::vector<std::string> keys;
    for (const auto& word : site.words) {
        if (word == "--json") {
            json = true;
        } else if (word.starts_with("-") && word.size() > 1) {
            std::cerr << "armctl keys find: unknown option " << word << '\n' << Usage << '\n';
            return ExitUsage;
        } else {
            keys.push_back(word);
        }
    }
    // Both no key and several keys are usage errors.
    if (keys.size() != 1) {
        std::cerr << Usage << '\n';
        return ExitUsage;
    }
    // `app` is held until the function returns, so the application object outlives the connection
    // opened below.
    const auto app = makeCoreApplication();
    SiteConnection data;
    data.open(QString::fromStdString(site.udl));
    const QString key = QString::fromStdString(keys[0]);
    const SiteKeySearchResult result = findKeyInSites(data, key);
    if (json)
        printMatchesJson(key, result);
    else
        printText(key, result);
    return ExitOk;
}

} // namespace tkm::cli

#else

namespace tkm::cli {

// In a build without the data layer the command still exists, but it gives ExitFailed rather than
// a usage error.
int runKeysFind(const std::vector<std::string>&) {
    std::cerr << "armctl keys find: this armctl was built without the site database\n";
    return ExitFailed;
}

} // namespace tkm::cli

#endif
