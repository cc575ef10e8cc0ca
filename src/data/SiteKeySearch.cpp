/*
 * Walks every site record through forEachSiteImage and runs one KeyMatcher, built once from the
 * key, over each image's bytes. Each matched row becomes a SiteKeyMatch carrying the site's record
 * key, number and address. Records arrive one at a time, so only the current image is held while
 * its matches are copied out.
 */
#include "data/SiteKeySearch.h"

#include "data/SiteImages.h"
#include "image/KeyMatcher.h"

namespace tkm {

SiteKeySearchResult findKeyInSites(SiteConnection& data, const QString& key) {
    const KeyMatcher matcher(key.toStdString());
    SiteKeySearchResult result;
    forEachSiteImage(data, [&](const SiteImage& site) {
        // An empty image returns before the matcher runs, so it counts neither as searched nor as
        // skipped.
        if (site.image.isEmpty())
            return true;
        const auto found =
            matcher.find(std::span(reinterpret_cast<const uint8_t*>(site.image.constData()),
                                   static_cast<std::size_t>(site.image.size())));
        // With no result from the matcher the image counts as skipped, and the walk goes on to the
        // next record.
        if (!found) {
            ++result.skipped;
            return true;
        }
        ++result.searched;
        for (const auto& row : found->rows) {
            SiteKeyMatch match;
            match.recordKey = site.recordKey;
            match.number = site.number;
            match.address = site.address;
            match.format = found->format;
            if (found->model)
                match.model = QString::fromUtf8(found->model->name.data(),
                                                qsizetype(found->model->name.size()));
            match.row = row.row;
            match.flat = row.flat;
            result.matches.push_back(std::move(match));
        }
        return true;
    });
    return result;
}

} // namespace tkm
