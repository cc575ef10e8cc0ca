#pragma once
// The filter's "похоже на": what the user types becomes a pattern for the engine's LIKE, and
// both sides are compared with their letters folded to one case. The engine's own LIKE folds
// only Latin letters; folding both sides first makes Cyrillic compare the same way.

#include <QSqlDatabase>
#include <QString>

namespace tkm {

// The LIKE pattern for a typed one: the old workstation's "*" (any run of characters) and "?"
// (one character) become "%" and "_", which may be typed as well; letters are case-folded.
QString likePattern(const QString& typed);

// The SQL function, registered on every connection (registerCaseFold), that folds a text the
// way likePattern folds the pattern; a null stays null.
inline const QString CaseFoldFunction = QStringLiteral("casefold");
void registerCaseFold(const QSqlDatabase& db);

} // namespace tkm
