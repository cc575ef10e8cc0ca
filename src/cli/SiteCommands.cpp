// armctl site: the records of "База изделий", each named by its "№": their card, their images
// for scripts and backups, and each image's history.

#include "cli/CommandGroups.h"

#if defined(TKM_HAS_DATA_LAYER) && defined(TKM_HAS_REPORT)

#include "cli/ImageFiles.h"
#include "cli/ImageJson.h"
#include "cli/SiteArguments.h"
#include "core/Errors.h"
#include "data/ImageHistory.h"
#include "data/SiteConnection.h"
#include "data/SiteImages.h"
#include "image/FormatRecognition.h"
#include "report/SiteCard.h"
#include "report/SiteCardCsv.h"
#include "report/SiteCardDocument.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <charconv>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <variant>

namespace tkm::cli {

namespace {

// Prints under the command's name and returns the usage status, so callers can return its result
// directly.
int usageError(const std::string& message) {
    std::cerr << "armctl site: " << message << '\n';
    return ExitUsage;
}

// The whole word must be a decimal integer: "12" gives 12, while "", "12a", "+3" or a value beyond
// qint64 give nullopt. from_chars accepts a leading minus, so "-4" gives -4.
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
    // Only the PDF report needs a GUI application; CSV and every data subcommand get the plain
    // core one.
    if (!forDocuments)
        return makeCoreApplication();
    // The application keeps referring to these.
    static int argc = 3;
    // The offscreen platform is chosen through argv, the way Qt reads its command-line options.
    static char name[] = "armctl", platform[] = "-platform", offscreen[] = "offscreen";
    static char* argv[] = {name, platform, offscreen, nullptr};
    return std::make_unique<QGuiApplication>(argc, argv);
}

// What `site report` was given: the site's №, the output file, and whether CSV replaces PDF.
struct ReportArguments {
    qint64 number = 0;
    std::string output;
    bool csv = false;
};

// Returns either the arguments or the message to print, and options may stand anywhere among the
// words. Unlike splitWords, a lone "-" counts as an unknown option here. -o is required, exactly
// one positional word must remain, and it must be a number.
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
    // The application object is created only after the words have been checked, and a GUI one only
    // when a PDF will be laid out.
    const auto app = makeApplication(!arguments.csv);
    SiteConnection data;
    data.open(QString::fromStdString(site.udl));
    const auto record = findSiteByNumber(data, arguments.number);
    // A well-formed number with no matching site is a failed operation, not a usage error.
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

// The words of a subcommand: the positional ones, and which of its flags were given.
struct Words {
    std::vector<std::string> positional;
    std::set<std::string> flags;
};

// Splits `words`; an option that is not one of `flags` is refused.
std::variant<Words, std::string> splitWords(const std::vector<std::string>& words,
                                            std::initializer_list<const char*> flags) {
    // A lone "-" stays positional so that it can stand for a file name. A repeated flag is
    // harmless, because `flags` is a set.
    Words split;
    for (const auto& word : words) {
        if (!word.starts_with("-") || word.size() == 1) {
            split.positional.push_back(word);
            continue;
        }
        bool known = false;
        for (const char* flag : flags)
            known = known || word == flag;
        if (!known)
            return "unknown option " + word;
        split.flags.insert(word);
    }
    return split;
}

// The site database of `site`, with the application object its driver needs.
struct OpenSites {
    // Members are built in declaration order, so the application exists before the constructor
    // body opens the connection. Being declared first, it is also destroyed after the connection.
    std::unique_ptr<QCoreApplication> app = makeApplication(false);
    SiteConnection data;
    explicit OpenSites(const SiteArguments& site) { data.open(QString::fromStdString(site.udl)); }
};

// Reports a missing site under the subcommand's name; callers turn the empty result into
// ExitFailed.
std::optional<SiteImage> findSite(SiteConnection& data, qint64 number, const char* command) {
    auto record = findSiteByNumber(data, number);
    if (!record)
        std::cerr << "armctl site " << command << ": no site with № " << number << '\n';
    return record;
}

// A view over the array's own bytes. It stays valid only while `bytes` lives and is not changed.
std::span<const uint8_t> bytesOf(const QByteArray& bytes) {
    return {reinterpret_cast<const uint8_t*>(bytes.constData()), std::size_t(bytes.size())};
}

// Every site: "№", the address columns, the model its image is for and the image's size.
int list(const SiteArguments& site) {
    // `site list` accepts only --json and no positional words.
    const auto parsed = splitWords(site.words, {"--json"});
    if (const auto* error = std::get_if<std::string>(&parsed))
        return usageError(*error);
    const auto& words = std::get<Words>(parsed);
    if (!words.positional.empty())
        return usageError("usage: armctl site list [--udl U] [--json]");
    const bool json = words.flags.count("--json") > 0;
    OpenSites sites(site);
    const QStringList addressColumns = siteAddressColumns();
    QJsonArray rows;
    forEachSiteImage(sites.data, [&](const SiteImage& record) {
        // The model is recognised from the image bytes themselves. An empty result shows as "-" in
        // text and as null in JSON.
        const QString model = QString::fromStdString(imageModel(bytesOf(record.image)));
        if (json) {
            QJsonObject row{{QStringLiteral("№"), siteNumberJson(record.number)},
                            {"model", textOrNull(model)},
                            {"size", qint64(record.image.size())}};
            // Address members are named after the database's columns. value(i) gives an empty
            // string for a column the record does not have.
            for (qsizetype i = 0; i < addressColumns.size(); ++i)
                row[addressColumns[i]] = record.address.value(i);
            rows.append(row);
            return true;
        }
        const QStringList fields{siteNumberText(record.number), addressText(record.address),
                                 model.isEmpty() ? QStringLiteral("-") : model,
                                 QStringLiteral("%1 байт").arg(record.image.size())};
        std::cout << fields.join(QLatin1Char('\t')).toStdString() << '\n';
        return true;
    });
    // The rows are collected first and printed once at the end, so --json writes a single JSON
    // array.
    if (json)
        printJson(QJsonDocument(rows));
    return ExitOk;
}

// The words of a subcommand about one site: its "№" N, then `more` other positional words.
struct SiteCall {
    Words words;
    qint64 number = 0;
};

// Splits the words of a subcommand about one site; reports a usage error (`usage` when the
// words do not fit) and gives nothing when they are not such words.
std::optional<SiteCall> siteCall(const SiteArguments& site,
                                 std::initializer_list<const char*> flags, std::size_t more,
                                 const char* usage) {
    // Usage errors are printed here, so callers only return ExitUsage. Exactly `more` words must
    // follow N, and a wrong count gets the same `usage` message as an N that is not a number.
    // Example: "get 5 out.bin" gives number 5 and positional[1] "out.bin".
    auto parsed = splitWords(site.words, flags);
    if (const auto* error = std::get_if<std::string>(&parsed)) {
        usageError(*error);
        return std::nullopt;
    }
    auto& words = std::get<Words>(parsed);
    const auto number =
        words.positional.size() == more + 1 ? siteNumber(words.positional[0]) : std::nullopt;
    if (!number) {
        usageError(usage);
        return std::nullopt;
    }
    return SiteCall{std::move(words), *number};
}

// The site's image into FILE.
int get(const SiteArguments& site) {
    const auto call = siteCall(site, {}, 1, "usage: armctl site get N FILE [--udl U]");
    if (!call)
        return ExitUsage;
    const auto& [words, number] = *call;
    OpenSites sites(site);
    const auto record = findSite(sites.data, number, "get");
    if (!record)
        return ExitFailed;
    // An empty image is refused rather than written out as an empty file.
    if (record->image.isEmpty()) {
        std::cerr << "armctl site get: site № " << number << " holds no image\n";
        return ExitFailed;
    }
    if (!writeWholeFile(words.positional[1], bytesOf(record->image))) {
        std::cerr << "armctl site get: cannot write " << words.positional[1] << '\n';
        return ExitFailed;
    }
    return ExitOk;
}

// FILE into the site's image, kept in its history as a read from a file.
int put(const SiteArguments& site) {
    const auto call = siteCall(site, {}, 1, "usage: armctl site put N FILE [--udl U]");
    if (!call)
        return ExitUsage;
    const auto& [words, number] = *call;
    const std::string& path = words.positional[1];
    // The file is read before the database is opened, so an unreadable file is a usage error and
    // the database is not opened at all.
    const auto image = readWholeFile(path);
    if (!image)
        return usageError("cannot read " + path);
    OpenSites sites(site);
    const auto record = findSite(sites.data, number, "put");
    if (!record)
        return ExitFailed;
    const QByteArray bytes(reinterpret_cast<const char*>(image->data()), qsizetype(image->size()));
    // The history entry records the action, the source kind and the file's absolute, cleaned path.
    storeImageWithHistory(
        sites.data, siteImageLocation(record->recordKey), bytes,
        {QStringLiteral("Прочитать"), QStringLiteral("Файл"),
         QDir::cleanPath(QDir::current().absoluteFilePath(QString::fromStdString(path)))});
    return ExitOk;
}

// The versions of the site's image, oldest first.
int history(const SiteArguments& site) {
    const auto call =
        siteCall(site, {"--json"}, 0, "usage: armctl site history N [--udl U] [--json]");
    if (!call)
        return ExitUsage;
    const auto& [words, number] = *call;
    OpenSites sites(site);
    const auto record = findSite(sites.data, number, "history");
    if (!record)
        return ExitFailed;
    const auto entries = imageHistory(sites.data, siteImageLocation(record->recordKey));
    // JSON keeps the time to the millisecond and adds the sha256; the text line shows the time in
    // whole seconds and the size in bytes instead.
    if (words.flags.count("--json")) {
        QJsonArray rows;
        for (const auto& entry : entries)
            rows.append(QJsonObject{{"version", entry.version},
                                    {"time", entry.stamp.time.toString(Qt::ISODateWithMs)},
                                    {"workstation", entry.stamp.workstation},
                                    {"user", entry.stamp.user},
                                    {"action", describeChange(entry.change)},
                                    {"size", entry.size},
                                    {"sha256", entry.sha256}});
        printJson(QJsonDocument(rows));
        return ExitOk;
    }
    for (const auto& entry : entries)
        std::cout << QStringList{QString::number(entry.version),
                                 entry.stamp.time.toString(Qt::ISODate),
                                 entry.stamp.workstation,
                                 entry.stamp.user,
                                 describeChange(entry.change),
                                 QStringLiteral("%1 байт").arg(entry.size)}
                         .join(QLatin1Char('\t'))
                         .toStdString()
                  << '\n';
    return ExitOk;
}

// The image of version V back into the site, itself kept in the history.
int restore(const SiteArguments& site) {
    constexpr const char* Usage = "usage: armctl site restore N V [--udl U]";
    const auto call = siteCall(site, {}, 1, Usage);
    if (!call)
        return ExitUsage;
    const auto& [words, number] = *call;
    // V follows the same rules as a site's №. The second positional word is guaranteed by
    // siteCall's count of one more word.
    const auto version = siteNumber(words.positional[1]);
    if (!version)
        return usageError(Usage);
    OpenSites sites(site);
    const auto record = findSite(sites.data, number, "restore");
    if (!record)
        return ExitFailed;
    try {
        // Only AppError becomes a failed status here; any other exception passes on to the caller.
        restoreImageVersion(sites.data, siteImageLocation(record->recordKey), *version);
    } catch (const AppError& error) {
        std::cerr << "armctl site restore: " << error.what() << '\n';
        return ExitFailed;
    }
    return ExitOk;
}

// The subcommands, each given the words after its name with "--udl U" taken out.
struct SiteSubcommand {
    const char* name;
    int (*run)(const SiteArguments& site);
};

// runSite scans this table for the subcommand's exact name.
constexpr SiteSubcommand Subcommands[] = {
    {"report", report}, {"list", list},       {"get", get},
    {"put", put},       {"history", history}, {"restore", restore},
};

} // namespace

int runSite(const std::vector<std::string>& args) {
    if (args.empty())
        return usageError("missing subcommand (see armctl --help)");
    // The subcommand's name must be the first word, and --udl is taken only from the words after
    // it. So "site --udl U list" is reported as the unknown subcommand "--udl".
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
