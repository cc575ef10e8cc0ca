#pragma once
// A write refused because the record changed or went since this workstation read it: another
// workstation (or another program on the same file) saved it in between. Nothing was written;
// the window offers to read the record again, or takes a deleted record off the grid. The
// texts the user sees are here and nowhere else.

#include "core/Errors.h"

#include <QString>

namespace tkm {

class SiteEngine;

class RecordConflict : public AppError {
  public:
    enum class Kind { Changed, Deleted };

    RecordConflict(Kind kind, QString table, qint64 key);
    Kind kind() const noexcept { return kind_; }
    const QString& table() const noexcept { return table_; }
    qint64 key() const noexcept { return key_; }
    const char* className() const noexcept override { return "ERecordConflict"; }

  private:
    Kind kind_;
    QString table_;
    qint64 key_;
};

// "Запись изменена на другом рабочем месте. Перечитать запись?"
QString recordChangedQuestion();
// "Запись удалена на другом рабочем месте"
QString recordDeletedMessage();

// Raises the conflict that explains why a guarded write of record `key` changed nothing: the
// record is gone, or one of its fields no longer holds what was read.
[[noreturn]] void raiseRecordConflict(SiteEngine& engine, const QString& table, qint64 key);

} // namespace tkm
