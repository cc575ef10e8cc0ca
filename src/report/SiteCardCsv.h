#pragma once
// The flats-and-keys table of a site card as CSV for spreadsheet programs: UTF-8 with a byte
// order mark (so that they read the Cyrillic right), ';' between fields as Russian-language
// spreadsheets expect, CRLF line ends, and fields quoted when they hold a separator, a quote
// or a line break.

#include <QByteArray>
#include <QString>

namespace tkm {

struct SiteCard;

QByteArray siteCardCsv(const SiteCard& card);

// Writes siteCardCsv to `path`, whole or not at all. Raises AppError naming the file when it
// cannot be written.
void writeSiteCardCsv(const SiteCard& card, const QString& path);

} // namespace tkm
