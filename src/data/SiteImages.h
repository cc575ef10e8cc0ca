#pragma once
// The sites of "База изделий" with their configuration images, read one record at a time, so
// that walking every site never holds more than one image.

#include "data/ImageHistory.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

namespace tkm {

class SiteConnection;

// The field of a site's configuration image.
inline const QString SiteImageField = QStringLiteral("КФ");

// The text columns that say where a site is, in the order they are shown.
QStringList siteAddressColumns();

// Where the image of the site `recordKey` lives, for its history.
ImageLocation siteImageLocation(qint64 recordKey);

struct SiteImage {
    qint64 recordKey = 0;
    QVariant number;     // "№"; null when the record has none
    QStringList address; // siteAddressColumns(), "" for a null value or a missing column
    QByteArray image;    // "КФ"; empty when the record holds none
};

// Calls `visit` for every record of "База изделий", in record-key order, until it returns
// false. Raises DatabaseError, or AppError when the connection is busy or closed.
void forEachSiteImage(SiteConnection& data, const std::function<bool(const SiteImage&)>& visit);

// The record whose "№" is `number`, or nothing when there is none.
std::optional<SiteImage> findSiteByNumber(SiteConnection& data, qint64 number);
// The record of `recordKey`, or nothing when there is none.
std::optional<SiteImage> findSiteByKey(SiteConnection& data, qint64 recordKey);

} // namespace tkm
