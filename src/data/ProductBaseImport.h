#pragma once
// Import of the older product's bases ("*.ptr"): the site records of the base's table
// Configuration, with the texts of its six lookup tables, appended to "База изделий".
//
// The base is a Jet file or a SQLite file with the same tables. Each site becomes one record
// of 18 columns; a lookup column holds the text of the lookup row whose Key, as text, equals
// the site's code as text, or null when there is none. Columns that "База изделий" lacks are
// added first. A hexadecimal image memo is stored into "КФ" as its 8192 bytes; any other memo
// as the memo's own storage (UTF-16LE, two bytes per character). Hexadecimal images that
// earlier imports left in the table are then turned into binary images too.
//
// The whole import is one transaction: when anything fails, a read error of the base included,
// the site database is left as it was.

#include "data/ColumnKind.h"

#include <QString>

#include <functional>

namespace tkm {

class SiteConnection;
class SiteEngine;

struct ImportResult {
    qint64 appended = 0;  // records appended to "База изделий"
    qint64 converted = 0; // hexadecimal images turned into binary images
};

// Imports the product base at `basePath` into the site database. `idle` is called every few
// records and while the reader of a Jet base is waited for. Raises AppError when the base lacks
// a table or column the import reads or cannot be read to the end, DatabaseError when the site
// database refuses a change. Each appended record whose image was turned from text into bytes
// gets its first history entry ("Импорт", the base's path; the record held no image before).
ImportResult importProductBase(SiteEngine& engine, const QString& basePath,
                               const std::function<void()>& idle = {});
// The same into the program's connection.
ImportResult importProductBase(SiteConnection& data, const QString& basePath,
                               const std::function<void()>& idle = {});

// Turns every 32768-byte hexadecimal image of `table` into its 8192 bytes; the image column is
// the table's last long-binary column. Other records are left alone. Each converted record
// keeps its hexadecimal text in the image history ("Импорт", `source` the base it came from).
// Returns how many were converted. Runs in the caller's transaction, if any.
qint64 convertHexImages(SiteEngine& engine, const QString& table,
                        const std::function<void()>& idle = {}, const QString& source = {});

// The column type "База изделий" gets for a column of the base the import adds: memos become
// long binary, autonumbers plain integers; every other type is kept.
ColumnType importedColumnType(ColumnType sourceType);

// The bytes a memo's text is stored as: UTF-16LE, two bytes per character.
QByteArray memoStorageBytes(const QString& text);

} // namespace tkm
