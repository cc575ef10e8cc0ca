/*
 * Writes the card's column headers and rows, without the settings, as one semicolon-separated line
 * each. A field is quoted only when it holds a semicolon, quote or line break, and its inner
 * quotes are doubled: a"b;c becomes "a""b;c".
 */
#include "report/SiteCardCsv.h"

#include "core/Errors.h"
#include "report/SiteCard.h"

#include <QSaveFile>

namespace tkm {

namespace {

QString field(const QString& text) {
    if (!text.contains(QLatin1Char(';')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString line(const QStringList& fields) {
    QStringList quoted;
    for (const auto& text : fields)
        quoted << field(text);
    return quoted.join(QLatin1Char(';')) + QLatin1String("\r\n");
}

} // namespace

QByteArray siteCardCsv(const SiteCard& card) {
    QString text = line(card.columns);
    for (const auto& row : card.rows)
        text += line(row);
    // The byte order mark the header describes goes before the UTF-8 text.
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

void writeSiteCardCsv(const SiteCard& card, const QString& path) {
    QSaveFile file(path);
    const QByteArray bytes = siteCardCsv(card);
    // QSaveFile writes to a temporary file and replaces the file at path only on commit, so a
    // failed write leaves any old file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw AppError(QStringLiteral("Не удалось записать файл \"%1\": %2")
                           .arg(path, file.errorString())
                           .toStdString());
}

} // namespace tkm
