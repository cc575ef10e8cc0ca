/*
 * Reads and writes the data-link file naming the site database. Reading decodes the bytes, picks
 * the connection line from the "[oledb]" section, splits it into keys with valueOf, and fills a
 * DataLink either for a server (host, port, database, login) or for a file path resolved against
 * the udl's folder. Writing quotes values the way valueOf reads them back and stores the text as
 * UTF-16LE with a byte-order mark; a file holding a password is limited to its owner, both when
 * written and when read.
 */
#include "data/DataLink.h"

#include "data/DataErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

namespace tkm {

namespace {

// Splits "Key=Value;Key2="quoted;value";..." into pairs; keys compare case-insensitively.
// Values may be wrapped in double or single quotes, with the quote doubled inside.
QString valueOf(const QString& line, QStringView wanted) {
    // Returns the first pair whose key matches, or an empty string when none does, so a missing
    // key and an empty value look the same to callers.
    qsizetype pos = 0;
    const auto length = line.size();
    while (pos < length) {
        const auto equals = line.indexOf(QLatin1Char('='), pos);
        if (equals < 0)
            break;
        const auto key = line.mid(pos, equals - pos).trimmed();
        pos = equals + 1;
        while (pos < length && line[pos] == QLatin1Char(' '))
            ++pos;
        QString value;
        // A quoted value is kept exactly, blanks included; a doubled quote inside stands for one
        // quote, so Password="a;""b" gives a;"b. Anything after the closing quote up to the next
        // ';' is skipped.
        if (pos < length && (line[pos] == QLatin1Char('"') || line[pos] == QLatin1Char('\''))) {
            const auto quote = line[pos++];
            while (pos < length) {
                if (line[pos] == quote) {
                    if (pos + 1 < length && line[pos + 1] == quote) {
                        value += quote;
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                value += line[pos++];
            }
            const auto semicolon = line.indexOf(QLatin1Char(';'), pos);
            pos = semicolon < 0 ? length : semicolon + 1;
        } else {
            // An unquoted value runs to the next ';' or the end of the line and is trimmed.
            const auto semicolon = line.indexOf(QLatin1Char(';'), pos);
            const auto end = semicolon < 0 ? length : semicolon;
            value = line.mid(pos, end - pos).trimmed();
            pos = end + 1;
        }
        if (key.compare(wanted, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

} // namespace

QString decodeDataLinkBytes(const QByteArray& bytes) {
    // The encoding comes from a byte-order mark; bytes without one are read as UTF-8.
    const auto encoding = QStringConverter::encodingForData(bytes);
    QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8));
    QString text = decoder.decode(bytes);
    // A leading U+FEFF left in the text is removed so the first line compares as written.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

DataLink parseDataLink(const QString& text, const QString& udlFolder) {
    // The connection line is the first line after "[oledb]" that is neither blank nor a
    // comment; a file without the section is taken as the connection line alone.
    const auto lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    // The "[oledb]" test is over the whole text, so a file lacking it takes its first non-blank,
    // non-comment line that is not a section header.
    bool inSection = !text.contains(QLatin1String("[oledb]"), Qt::CaseInsensitive);
    QString connection;
    for (const auto& raw : lines) {
        const auto line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        // Any other section header ends the "[oledb]" section; only the first qualifying line
        // inside it is used.
        if (line.startsWith(QLatin1Char('['))) {
            inSection = line.compare(QLatin1String("[oledb]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        if (inSection) {
            connection = line;
            break;
        }
    }
    if (connection.isEmpty())
        raiseAppError(QStringLiteral("Файл связи с данными не содержит строки подключения"));

    DataLink link;
    link.provider = valueOf(connection, u"Provider");
    link.dataSource = valueOf(connection, u"Data Source");
    if (link.dataSource.isEmpty())
        raiseAppError(QStringLiteral("Файл связи с данными не называет базу данных (Data Source)"));
    if (link.isServer()) {
        link.host = link.dataSource;
        // A trailing ":digits" splits off the port: "db.local:5433" gives host "db.local" and port
        // 5433. A socket directory such as "/var/run/postgresql" has no such ending and stays the
        // whole host.
        static const QRegularExpression withPort(QStringLiteral(R"(^(.*):(\d{1,5})$)"));
        if (const auto match = withPort.match(link.dataSource); match.hasMatch()) {
            link.host = match.captured(1);
            link.port = match.captured(2).toInt();
        }
        link.database = valueOf(connection, u"Initial Catalog");
        link.user = valueOf(connection, u"User ID");
        link.password = valueOf(connection, u"Password");
        if (link.database.isEmpty())
            raiseAppError(QStringLiteral(
                "Файл связи с данными не называет базу данных на сервере (Initial Catalog)"));
        return link;
    }
    // Backslashes become slashes before resolving, so "data\sites.db" in folder "/home/u" gives
    // "/home/u/data/sites.db"; an absolute source is kept as it is.
    auto source = link.dataSource;
    source.replace(QLatin1Char('\\'), QLatin1Char('/'));
    link.databasePath = QDir::cleanPath(QDir(udlFolder).absoluteFilePath(source));
    return link;
}

DataLink readDataLink(const QString& udlPath) {
    QFile file(udlPath);
    // Tested before opening so a missing file gets its own message instead of the open error.
    if (!file.exists())
        raiseAppError(QStringLiteral("Не найден файл связи с данными \"%1\"").arg(udlPath));
    if (!file.open(QIODevice::ReadOnly))
        raiseAppError(QStringLiteral("Не удалось прочитать файл связи с данными \"%1\": %2")
                          .arg(udlPath, file.errorString()));
    const auto link =
        parseDataLink(decodeDataLinkBytes(file.readAll()), QFileInfo(udlPath).absolutePath());
    protectDataLinkFile(udlPath, link);
    return link;
}

bool DataLink::isServer() const {
    return provider.compare(PostgresProvider, Qt::CaseInsensitive) == 0;
}

QString DataLink::location() const {
    if (!isServer())
        return databasePath;
    return QStringLiteral("%1%2/%3").arg(
        host, port > 0 ? QStringLiteral(":%1").arg(port) : QString(), database);
}

void protectDataLinkFile(const QString& udlPath, const DataLink& link) {
    if (link.password.isEmpty())
        return;
    constexpr auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    // Only when a group or other bit is set are the permissions reset, to owner read and write
    // alone.
    const auto current = QFile::permissions(udlPath);
    const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther |
                        QFile::WriteOther | QFile::ExeGroup | QFile::ExeOther;
    if (current & others)
        QFile::setPermissions(udlPath, ownerOnly);
}

namespace {

// A value holding ';' or a quote must be quoted, or the line would read differently.
QString quoted(QString value) {
    // A value with ';' or either quote is wrapped in double quotes with inner double quotes
    // doubled: a;b becomes "a;b" and say "hi" becomes "say ""hi""".
    if (!value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('"')) &&
        !value.contains(QLatin1Char('\'')))
        return value;
    value.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + value + QLatin1Char('"');
}

void writeConnectionLine(const QString& udlPath, const QString& line, bool ownerOnly) {
    const QString text = QStringLiteral("[oledb]\r\n; Everything after this line is an OLE DB "
                                        "initstring\r\n") +
                         line + QStringLiteral("\r\n");
    QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    const QByteArray bytes = encoder.encode(text);
    QFile file(udlPath);
    // A secret goes only into a file that nobody else may read any more.
    const bool opened = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                        (!ownerOnly || file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    // A short write also raises, so a partly written file is reported.
    if (!opened || file.write(bytes) != bytes.size())
        raiseAppError(QStringLiteral("Не удалось записать файл связи с данными \"%1\": %2")
                          .arg(udlPath, file.errorString()));
}

} // namespace

void writeDataLink(const QString& udlPath, const QString& dataSource, const QString& provider) {
    writeConnectionLine(udlPath,
                        QStringLiteral("Provider=%1;Data Source=%2;Persist Security Info=False")
                            .arg(quoted(provider), quoted(dataSource)),
                        false);
}

void writeServerDataLink(const QString& udlPath, const DataLink& link) {
    QString source = link.host;
    if (link.port > 0)
        source += QStringLiteral(":%1").arg(link.port);
    // The provider constant is written unquoted; user and password are added only when set, and
    // the password decides whether the file is kept owner-only.
    QString line = QStringLiteral("Provider=%1;Data Source=%2;Initial Catalog=%3")
                       .arg(PostgresProvider, quoted(source), quoted(link.database));
    if (!link.user.isEmpty())
        line += QStringLiteral(";User ID=") + quoted(link.user);
    if (!link.password.isEmpty())
        line += QStringLiteral(";Password=") + quoted(link.password);
    writeConnectionLine(udlPath, line, !link.password.isEmpty());
}

} // namespace tkm
