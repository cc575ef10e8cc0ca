#pragma once
// The filter's "похоже на": what the user types becomes a pattern for the engine's LIKE. The
// embedded engine's own LIKE folds only Latin letters; its dialect folds both sides with
// casefold first, so that Cyrillic compares the same way (a server folds by its database's
// locale in ILIKE).

#include <QSqlDatabase>
#include <QString>

namespace tkm {

// The LIKE pattern for a typed one: the old workstation's "*" (any run of characters) and "?"
// (one character) become "%" and "_", which may be typed as well.
QString likePattern(const QString& typed);

// The SQL function, registered on every embedded connection (registerCaseFold), that folds a
// text to one case (QString::toCaseFolded); a null stays null.
inline const QString CaseFoldFunction = QStringLiteral("casefold");
void registerCaseFold(const QSqlDatabase& db);

} // namespace tkm
