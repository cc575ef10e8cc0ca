// armctl site: the records of "База изделий", each named by its "№".

#include "cli/CommandGroups.h"

#if defined(TKM_HAS_DATA_LAYER) && defined(TKM_HAS_REPORT)

#include "cli/SiteArguments.h"
#include "data/SiteConnection.h"
#include "data/SiteImages.h"
#include "report/SiteCard.h"
#include "report/SiteCardCsv.h"
#include "report/SiteCardDocument.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <charconv>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace tkm::cli {

namespace {

int usageError(const std::string& message) {
    std::cerr << "armctl site: " << message << '\n';
    return ExitUsage;
}

std::optional<qint64> siteNumber(const std::string& text) {
    qint64 value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The application object a subcommand needs: the database driver wants one, and laying out a
// document wants a GUI one for its fonts, here on the offscreen platform so that no display
// is needed.
std::unique_ptr<QCoreApplication> makeApplication(bool forDocuments) {
    // The application keeps referring to these.
    static int argc = 0;
    static char name[] = "armctl", platform[] = "-platform", offscreen[] = "offscreen";
    static char* argv[] = {name, platform, offscreen, nullptr};
    argc = forDocuments ? 3 : 1;
    if (forDocuments)
        return std::make_unique<QGuiApplication>(argc, argv);
    return std::make_unique<QCoreApplication>(argc, argv);
}

struct ReportArguments {
    qint64 number = 0;
    std::string output;
    bool csv = false;
};

std::variant<ReportArguments, std::string> parseReport(const std::vector<std::string>& words) {
    ReportArguments parsed;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] == "-o") {
            if (i + 1 >= words.size())
                return std::string("-o needs a file");
            parsed.output = words[++i];
        } else if (words[i] == "--csv") {
            parsed.csv = true;
        } else if (words[i].starts_with("-")) {
            return "unknown option " + words[i];
        } else {
            positional.push_back(words[i]);
        }
    }
    if (positional.size() != 1 || parsed.output.empty())
        return std::string("usage: armctl site report N [--udl U] [--csv] -o FILE");
    const auto number = siteNumber(positional[0]);
    if (!number)
        return "not a site number: " + positional[0];
    parsed.number = *number;
    return parsed;
}

int report(const SiteArguments& site) {
    const auto parsed = parseReport(site.words);
    if (const auto* error = std::get_if<std::string>(&parsed))
        return usageError(*error);
    const auto& arguments = std::get<ReportArguments>(parsed);
    const auto app = makeApplication(!arguments.csv);
    SiteConnection data;
    data.open(QString::fromStdString(site.udl));
    const auto record = findSiteByNumber(data, arguments.number);
    if (!record) {
        std::cerr << "armctl site report: no site with № " << arguments.number << '\n';
        return ExitFailed;
    }
    const SiteCard card = siteCardOf(*record);
    const QString output = QString::fromStdString(arguments.output);
    if (arguments.csv)
        writeSiteCardCsv(card, output);
    else
        writeSiteCardPdf(card, output);
    return ExitOk;
}

// The subcommands, each given the words after its name with "--udl U" taken out.
struct SiteSubcommand {
    const char* name;
    int (*run)(const SiteArguments& site);
};

constexpr SiteSubcommand Subcommands[] = {
    {"report", report},
};

} // namespace

int runSite(const std::vector<std::string>& args) {
    if (args.empty())
        return usageError("missing subcommand (see armctl --help)");
    for (const auto& subcommand : Subcommands) {
        if (args[0] != subcommand.name)
            continue;
        SiteArguments site;
        try {
            site = takeUdlOption({args.begin() + 1, args.end()});
        } catch (const std::invalid_argument& error) {
            return usageError(error.what());
        }
        return subcommand.run(site);
    }
    return usageError("unknown subcommand " + args[0] + " (see armctl --help)");
}

} // namespace tkm::cli

#endif
