#pragma once
// The editor's values of an image as one JSON object, and edits of the same shape applied back.
// Needs QtCore's JSON classes; armctl builds these commands only when QtCore is there.

#if __has_include(<QJsonObject>)
#define TKM_CLI_HAS_JSON 1

#include "image/EditorContents.h"
#include "image/EditorValues.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <span>
#include <stdexcept>

namespace tkm::cli {

// An edit that cannot be applied. `status` is the armctl exit status it calls for: a malformed
// edit (unknown member, wrong type, wrong row count) is a usage error, a change the editor would
// not allow (a read-only or disabled control) a failed operation.
class EditsError : public std::runtime_error {
  public:
    EditsError(const std::string& message, int status)
        : std::runtime_error(message), status_(status) {}
    int status() const noexcept { return status_; }

  private:
    int status_;
};

QJsonObject editorContentsToJson(const EditorContents& contents);

// One value as image info shows it: null, true or false, a number, a string.
QJsonValue editorValueJson(const EditorValue& value);

// The layout's name in armctl's JSON: "kbx", "call-panel", "ks700" ("unknown" otherwise).
const char* formatJsonName(ImageFormat format);

// Writes `document` to standard output, indented, as every --json of armctl does.
void printJson(const QJsonDocument& document);

// Applies `edits` to `contents`; members left out keep their values. Members that only
// describe the image ("format", "caption", "warnings", ...) are accepted and ignored, so the
// output of `image info` can be edited and fed back.
void applyEdits(EditorContents& contents, const QJsonObject& edits);

// Loads the image a store made from `edited` and checks that every value `edits` gave comes
// back as given: only the case of letters and leading zeros may differ. Refuses (EditsError,
// exit status 1) naming the first control or table cell the image holds otherwise.
void verifyStoredAsGiven(const EditorContents& edited, std::span<const uint8_t> stored,
                         const QJsonObject& edits);

} // namespace tkm::cli

#endif
