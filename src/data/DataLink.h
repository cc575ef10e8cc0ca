#pragma once
// The data-link file ("ZemkoARM.udl") that names the site database. Windows writes it as
// UTF-16LE with a byte-order mark: a comment line, an "[oledb]" section and one line of
// "Key=Value;" pairs, e.g.
//   Provider=Microsoft.Jet.OLEDB.4.0;Data Source=sites.db;Persist Security Info=False
// Plain UTF-8 files are read too.
//
// A site database on a PostgreSQL server is named as
//   Provider=PostgreSQL;Data Source=HOST[:PORT];Initial Catalog=DATABASE;User ID=USER
// where HOST may be the directory of the server's Unix socket ("/..."). The password comes
// from libpq's own sources (~/.pgpass, PGPASSWORD, a service file) or a "Password=" item;
// a file holding one is kept readable by its owner only.

#include <QString>

namespace tkm {

inline constexpr char DataLinkFileName[] = "ZemkoARM.udl";

struct DataLink {
    QString provider;     // e.g. "Microsoft.Jet.OLEDB.4.0", "SQLite" or "PostgreSQL"
    QString dataSource;   // as written in the file
    QString databasePath; // dataSource resolved against the folder of the udl file (SQLite)

    // A server database ("Provider=PostgreSQL"): where it is and who logs in.
    QString host;     // a host name or a socket directory
    int port = 0;     // 0: the client library's default
    QString database; // "Initial Catalog"
    QString user;     // "User ID"; empty: the client library's default
    QString password; // "Password"; never shown: empty when the client library finds it

    bool isServer() const;
    // Where the database is, for messages: the file, or "HOST:PORT/DATABASE" (no password).
    QString location() const;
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

inline const QString PostgresProvider = QStringLiteral("PostgreSQL");

// Writes a data-link file naming a database on a PostgreSQL server. With a password the file
// is made readable by its owner only before the password is written into it.
void writeServerDataLink(const QString& udlPath, const DataLink& link);

// Makes the file readable by its owner only when the link holds a password.
void protectDataLinkFile(const QString& udlPath, const DataLink& link);

} // namespace tkm
