#pragma once
// What the printed card of a site holds: where the site is, the device's model, program version
// and main settings, and the table of flats with their keys (the door controller, which has no
// flats, lists its keys). Built from a record of "База изделий" and its configuration image;
// passwords are left out, as the card goes to people outside the service.

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace tkm {

struct SiteImage;

using CardLine = std::pair<QString, QString>; // caption, value

struct SiteCard {
    QString title;
    std::vector<CardLine> address; // the address columns of the record
    QString model;
    QString programVersion; // empty when the layout has none
    std::vector<CardLine> settings;
    QString tableTitle;
    QStringList columns;
    std::vector<QStringList> rows;
};

// Raises AppError with the editor's text when the record's image cannot be loaded, and
// "Нет данных о конфигурации" when it holds none.
SiteCard siteCardOf(const SiteImage& site);

} // namespace tkm
