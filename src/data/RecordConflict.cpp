/*
 * Builds the error for a guarded write that changed nothing, checking again whether the record
 * still exists.
 */
#include "data/RecordConflict.h"

#include "data/SiteEngine.h"

namespace tkm {

QString recordChangedQuestion() {
    return QStringLiteral("Запись изменена на другом рабочем месте. Перечитать запись?");
}

QString recordDeletedMessage() {
    return QStringLiteral("Запись удалена на другом рабочем месте");
}

// The message is the user-facing text for the kind, so what() already holds the question or
// notice.
RecordConflict::RecordConflict(Kind kind, QString table, qint64 key)
    : AppError(
          (kind == Kind::Changed ? recordChangedQuestion() : recordDeletedMessage()).toStdString()),
      kind_(kind), table_(std::move(table)), key_(key) {}

void raiseRecordConflict(SiteEngine& engine, const QString& table, qint64 key) {
    // Existence is checked at the moment the error is raised.
    throw RecordConflict(engine.recordExists(table, key) ? RecordConflict::Kind::Changed
                                                         : RecordConflict::Kind::Deleted,
                         table, key);
}

} // namespace tkm
