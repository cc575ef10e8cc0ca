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
    const auto encoding = QStringConverter::encodingForData(bytes);
    QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8));
    QString text = decoder.decode(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

DataLink parseDataLink(const QString& text, const QString& udlFolder) {
    // The connection line is the first line after "[oledb]" that is neither blank nor a
    // comment; a file without the section is taken as the connection line alone.
    const auto lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    bool inSection = !text.contains(QLatin1String("[oledb]"), Qt::CaseInsensitive);
    QString connection;
    for (const auto& raw : lines) {
        const auto line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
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
    auto source = link.dataSource;
    source.replace(QLatin1Char('\\'), QLatin1Char('/'));
    link.databasePath = QDir::cleanPath(QDir(udlFolder).absoluteFilePath(source));
    return link;
}

DataLink readDataLink(const QString& udlPath) {
    QFile file(udlPath);
    if (!file.exists())
        raiseAppError(QStringLiteral("Не найден файл связи с данными \"%1\"").arg(udlPath));
    if (!file.open(QIODevice::ReadOnly))
        raiseAppError(QStringLiteral("Не удалось прочитать файл связи с данными \"%1\": %2")
                          .arg(udlPath, file.errorString()));
    return parseDataLink(decodeDataLinkBytes(file.readAll()), QFileInfo(udlPath).absolutePath());
}

void writeDataLink(const QString& udlPath, const QString& dataSource, const QString& provider) {
    // A value holding ';' or a quote must be quoted, or the line would read differently.
    auto quoted = [](QString value) {
        if (!value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('"')) &&
            !value.contains(QLatin1Char('\'')))
            return value;
        value.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        return QLatin1Char('"') + value + QLatin1Char('"');
    };
    const QString text = QStringLiteral("[oledb]\r\n; Everything after this line is an OLE DB "
                                        "initstring\r\nProvider=%1;Data Source=%2;Persist "
                                        "Security Info=False\r\n")
                             .arg(quoted(provider), quoted(dataSource));
    QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    const QByteArray bytes = encoder.encode(text);
    QFile file(udlPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        raiseAppError(QStringLiteral("Не удалось записать файл связи с данными \"%1\": %2")
                          .arg(udlPath, file.errorString()));
}

} // namespace tkm
