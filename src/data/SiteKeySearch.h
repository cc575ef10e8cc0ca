#pragma once
// Which sites hold a key: every image of "База изделий" searched by the image layer's
// KeyMatcher, one record at a time.

#include "image/FormatRecognition.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <vector>

namespace tkm {

class SiteConnection;

struct SiteKeyMatch {
    qint64 recordKey = 0;
    QVariant number;     // "№", null when the record has none
    QStringList address; // siteAddressColumns()
    ImageFormat format = ImageFormat::Unknown;
    QString model;           // the call panel's model; empty for the other layouts
    int row = 0;             // 1-based row of the image's keys table
    std::optional<int> flat; // the row's [№]; none for the door controller
};

struct SiteKeySearchResult {
    std::vector<SiteKeyMatch> matches; // by record key, then row
    int searched = 0;                  // images searched
    int skipped = 0;                   // images the editor could not load
};

// Searches every site's image for `key` (a ROM id or a key as a keys table holds it). A record
// without an image holds no key and counts as neither searched nor skipped. Raises what the
// database raises.
SiteKeySearchResult findKeyInSites(SiteConnection& data, const QString& key);

} // namespace tkm
