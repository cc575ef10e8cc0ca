#pragma once
// What the commands on the site database share. The database a command works on: "--udl U"
// names its data-link file, by default ZemkoARM.udl in the working folder, as the window uses it.

#include <QCoreApplication>
#include <QJsonValue>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tkm::cli {

struct SiteArguments {
    std::string udl;
    std::vector<std::string> words; // everything else, in order
};

// Takes "--udl U" out of `args`; throws std::invalid_argument when U is missing.
SiteArguments takeUdlOption(const std::vector<std::string>& args);

// The application object the database driver wants, for as long as the command runs.
std::unique_ptr<QCoreApplication> makeCoreApplication();

// A site's "№" (or another number of the database) in JSON: a number, null when empty, and as
// text what is no whole number.
QJsonValue siteNumberJson(const QVariant& number);
// A text in JSON, null when empty.
QJsonValue textOrNull(const QString& text);
// The text lines of the site commands: "№ N" ("№ -" without one), and the address columns
// that are filled, joined by commas.
QString siteNumberText(const QVariant& number);
QString addressText(const QStringList& columns);

} // namespace tkm::cli
