// armctl image: what the configuration editor would show for an image file, edits stored back
// into an image by the editor's rules, and what changed between two images.

#include "cli/CommandGroups.h"
#include "cli/ImageFiles.h"
#include "cli/ImageJson.h"

#ifdef TKM_CLI_HAS_JSON
#include <QJsonArray>
#include <QJsonDocument>
#endif

#include "image/ImageCodec.h"
#include "image/ImageDiff.h"
#include "image/ImageFactory.h"
#include "image/StoreError.h"

#include <iostream>

namespace tkm::cli {

namespace {

// Prints the message to stderr after the "armctl image: " prefix and returns the usage status,
// which callers pass on unchanged.
int usageError(const std::string& message) {
    std::cerr << "armctl image: " << message << '\n';
    return ExitUsage;
}

// Prints the message with no prefix. It is used for failures that do not come from how the command
// was called.
int failed(const std::string& message) {
    std::cerr << message << '\n';
    return ExitFailed;
}

// The arguments of a command that writes a file: "-o OUT" and the positional ones.
struct WritingArguments {
    std::vector<std::string> positional;
    std::string output;
    // The first option not understood; reading stops there.
    std::string unknownOption;
};

// Scans the arguments left to right. "-o" takes the next word as the output, and a repeated "-o"
// keeps the last one. Any other word starting with "-" ends the scan, so later words are never
// looked at. A trailing "-o" has no value, so it falls to the unknown-option branch: "a -o" gives
// positional {"a"} and unknownOption "-o".
WritingArguments splitArguments(const std::vector<std::string>& args) {
    WritingArguments split;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-o" && i + 1 < args.size()) {
            split.output = args[++i];
        } else if (args[i].starts_with("-")) {
            split.unknownOption = args[i];
            break;
        } else {
            split.positional.push_back(args[i]);
        }
    }
    return split;
}

#ifdef TKM_CLI_HAS_JSON

// Loads the single image into editor contents and prints them as one indented JSON object. A
// dash-prefixed argument counts as a usage error, not as a file name.
int info(const std::vector<std::string>& args) {
    if (args.size() != 1 || args[0].starts_with("-"))
        return usageError("usage: armctl image info FILE");
    const auto image = readWholeFile(args[0]);
    if (!image)
        return usageError("cannot read " + args[0]);
    EditorContents contents;
    try {
        contents = loadImage(*image, 0);
    } catch (const AppError& error) {
        return failed(error.what());
    }
    printJson(QJsonDocument(editorContentsToJson(contents)));
    return ExitOk;
}

// Runs the edit cycle in order: load the image, apply the JSON edits, store the contents back into
// the original bytes, then reread the stored bytes and compare them with the edits. OUT is written
// only after every step succeeds, so a refused edit leaves OUT untouched.
int store(const std::vector<std::string>& args) {
    auto [positional, output, unknownOption] = splitArguments(args);
    if (!unknownOption.empty())
        return usageError("unknown option " + unknownOption);
    if (positional.size() != 2 || output.empty())
        return usageError("usage: armctl image store FILE EDITS.json -o OUT");
    const auto image = readWholeFile(positional[0]);
    if (!image)
        return usageError("cannot read " + positional[0]);
    const auto editsText = readWholeFile(positional[1]);
    if (!editsText)
        return usageError("cannot read " + positional[1]);
    QJsonParseError parseError;
    const QJsonDocument edits =
        QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char*>(editsText->data()),
                                           static_cast<qsizetype>(editsText->size())),
                                &parseError);
    // Valid JSON that is not an object, such as an array, is refused too. In that case the reason
    // shown is Qt's text for "no error".
    if (parseError.error != QJsonParseError::NoError || !edits.isObject())
        return usageError(positional[1] +
                          " is not a JSON object: " + parseError.errorString().toStdString());

    ByteImage stored;
    try {
        EditorContents contents = loadImage(*image, 0);
        applyEdits(contents, edits.object());
        stored = storeImage(*image, contents);
        verifyStoredAsGiven(contents, stored, edits.object());
    } catch (const EditsError& error) {
        if (error.status() == ExitUsage)
            return usageError(error.what());
        return failed(error.what());
    } catch (const StoreError& error) {
        const std::string where = error.target().describe();
        return failed(std::string(error.what()) + (where.empty() ? "" : " (at " + where + ")"));
    } catch (const AppError& error) {
        return failed(error.what());
    }
    if (!writeWholeFile(output, stored))
        return failed("cannot write " + output);
    return ExitOk;
}

// Shapes one difference for the JSON output. Settings changes carry the control name, flat and key
// changes carry the row index and column name, and every change carries old and new values.
QJsonObject differenceJson(const ImageDifference& difference) {
    QJsonObject change;
    switch (difference.page) {
    case ImageDifference::Page::Settings:
        change["page"] = "settings";
        change["control"] = QString::fromStdString(difference.control);
        break;
    case ImageDifference::Page::Flats:
    case ImageDifference::Page::Keys:
        change["page"] = difference.page == ImageDifference::Page::Flats ? "flats" : "keys";
        change["row"] = difference.row;
        change["column"] = QString::fromStdString(difference.column);
        break;
    }
    change["old"] = editorValueJson(difference.before);
    change["new"] = editorValueJson(difference.after);
    return change;
}

// What changed from OLD to NEW, in the editor's terms.
int diff(const std::vector<std::string>& args) {
    // "--json" may appear anywhere among the words. The two other words are taken as OLD then NEW.
    bool json = false;
    std::vector<std::string> files;
    for (const auto& word : args) {
        if (word == "--json")
            json = true;
        else if (word.starts_with("-"))
            return usageError("unknown option " + word);
        else
            files.push_back(word);
    }
    if (files.size() != 2)
        return usageError("usage: armctl image diff OLD NEW [--json]");
    std::vector<ByteImage> images;
    for (const auto& file : files) {
        auto image = readWholeFile(file);
        if (!image)
            return usageError("cannot read " + file);
        images.push_back(std::move(*image));
    }
    ImageComparison comparison;
    try {
        // The first file named is the old image, so swapping the arguments swaps "old" and "new"
        // in every reported change.
        comparison = compareImages(images[0], images[1]);
    } catch (const AppError& error) {
        return failed(error.what());
    }
    if (json) {
        QJsonArray changes;
        for (const auto& difference : comparison.differences)
            changes.append(differenceJson(difference));
        printJson(QJsonDocument(
            QJsonObject{{"format", formatJsonName(comparison.format)}, {"changes", changes}}));
        return ExitOk;
    }
    // In text mode each difference is one line from describeDifference. An empty comparison prints
    // a single fixed line instead of nothing and still exits with ExitOk.
    for (const auto& difference : comparison.differences)
        std::cout << describeDifference(difference) << '\n';
    if (comparison.differences.empty())
        std::cout << "Изменений нет\n";
    return ExitOk;
}

#endif

// A fresh image of a layout, as a newly set-up device holds it.
int create(const std::vector<std::string>& args) {
    // Uses the same "-o" parsing as store. The layout is either the single word kbx or ks700, or a
    // panel model name followed by a program code.
    auto [positional, output, unknownOption] = splitArguments(args);
    if (!unknownOption.empty())
        return usageError("unknown option " + unknownOption);
    if (positional.empty() || positional.size() > 2 || output.empty())
        return usageError("usage: armctl image new kbx|ks700|MODEL PROGRAM_CODE -o OUT");
    ByteImage image;
    // The comparison is with a whole vector, so "kbx" followed by a second word does not select
    // KBX. It falls through to the model search and is refused there.
    if (positional == std::vector<std::string>{"kbx"}) {
        image = newKbxImage();
    } else if (positional == std::vector<std::string>{"ks700"}) {
        image = newKs700Image();
    } else {
        const PanelModel* model = nullptr;
        for (const auto& candidate : PanelModels)
            if (positional[0] == candidate.name)
                model = &candidate;
        // The code length is counted in bytes of the string: "AB123" passes with size 5. A model
        // with no code, or with a code of another length, gets the same refusal as an unknown
        // name.
        if (!model || positional.size() != 2 || positional[1].size() != 5)
            return usageError("unknown layout; give kbx, ks700, or MK510, MK610, MK620 or MK513 "
                              "and a 5-character program code");
        image = newCallPanelImage(model->productCode, positional[1]);
    }
    if (!writeWholeFile(output, image))
        return failed("cannot write " + output);
    return ExitOk;
}

} // namespace

// Dispatches on the first word and passes the remaining words on. "new" works in every build,
// while info, store and diff exist only when JSON support is compiled in.
int runImage(const std::vector<std::string>& args) {
    if (!args.empty() && args[0] == "new")
        return create({args.begin() + 1, args.end()});
#ifdef TKM_CLI_HAS_JSON
    if (!args.empty() && args[0] == "info")
        return info({args.begin() + 1, args.end()});
    if (!args.empty() && args[0] == "store")
        return store({args.begin() + 1, args.end()});
    if (!args.empty() && args[0] == "diff")
        return diff({args.begin() + 1, args.end()});
    return usageError(args.empty() ? "missing subcommand (see armctl --help)"
                                   : "unknown subcommand " + args[0] + " (see armctl --help)");
#else
    // Without JSON support, every subcommand other than new, including no subcommand at all, ends
    // here with a failure status rather than a usage error.
    return failed("armctl image: this armctl was built without QtCore, which the JSON needs");
#endif
}

} // namespace tkm::cli
