#pragma once
// The data-link file ("ZemkoARM.udl") that names the site database. Windows writes it as
// UTF-16LE with a byte-order mark: a comment line, an "[oledb]" section and one line of
// "Key=Value;" pairs, e.g.
//   Provider=Microsoft.Jet.OLEDB.4.0;Data Source=sites.db;Persist Security Info=False
// Plain UTF-8 files are read too.

#include <QString>

namespace tkm {

inline constexpr char DataLinkFileName[] = "ZemkoARM.udl";

struct DataLink {
    QString provider;     // e.g. "Microsoft.Jet.OLEDB.4.0" or "SQLite"
    QString dataSource;   // as written in the file
    QString databasePath; // dataSource resolved against the folder of the udl file
};

// Reads and parses a data-link file. Raises AppError when the file is missing or unreadable,
// has no connection line, or names no data source.
DataLink readDataLink(const QString& udlPath);

// Parses the text of a data-link file (already decoded). `udlFolder` resolves a relative
// data source.
DataLink parseDataLink(const QString& text, const QString& udlFolder);

// Decodes the bytes of a data-link file: UTF-16LE/BE with a byte-order mark, else UTF-8.
QString decodeDataLinkBytes(const QByteArray& bytes);

// Writes a data-link file as Windows does (UTF-16LE with BOM), naming `dataSource` (kept as
// given; a relative path is relative to the udl's folder) and `provider`.
void writeDataLink(const QString& udlPath, const QString& dataSource,
                   const QString& provider = QStringLiteral("SQLite"));

} // namespace tkm
